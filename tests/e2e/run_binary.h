// Runs the built program in a fresh temporary directory and reads the files
// it leaves there.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace talvor::e2e {

// The program under test, from the test binary's first argument.
const std::string& TalvorBinary();
void SetTalvorBinary(std::string path);

struct RunOutcome {
  int status = -1;     // exit status, or -1 when killed by a signal
  std::string output;  // standard output
};

// A fresh directory, removed with everything in it when the object dies.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string PathOf(const std::string& name) const;
  void Write(const std::string& name, const std::string& bytes) const;
  void Append(const std::string& name, const std::string& bytes) const;
  void MakeDirectory(const std::string& name) const;
  bool Has(const std::string& name) const;
  // The file's bytes; the test fails when it is missing.
  std::string Read(const std::string& name) const;
  // Names of the entries, sorted, "." and ".." left out.
  std::vector<std::string> Names() const;

  // Runs the program here with `arguments`, standard output to a file and
  // standard input from /dev/null. With `date` ("YYYY-MM-DD"), the clock is
  // set to noon of that day.
  RunOutcome Run(const std::vector<std::string>& arguments,
                 const std::optional<std::string>& date = std::nullopt) const;
  // The same with standard output a pipe that nobody reads any more.
  int RunIntoClosedPipe(const std::vector<std::string>& arguments) const;

 private:
  std::string path_;
};

// Reads a file of tests/e2e/expected.
std::string Expected(const std::string& name);

}  // namespace talvor::e2e
