// Fresh temporary directories for tests: one that is removed with all in it
// when it dies, and one that is also the current directory while it lives.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace talvor {

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "talvor-test-XXXXXX")
            .string();
    // mkdtemp writes the name it chose over the six X characters in place, so `pattern` holds the
    // real path only once the call has succeeded.
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::filesystem::filesystem_error(
          "mkdtemp", std::error_code(errno, std::generic_category()));
    }
    path_ = pattern;
  }
  ~TempDir() {
    // The overload that takes an error code does not throw when the removal fails, which would end
    // the process from within a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class ScopedTempDir {
 public:
  ScopedTempDir() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.Path());
  }
  // The body of a destructor runs before the members die, so the process has left the directory by
  // the time `dir_` removes it.
  ~ScopedTempDir() { std::filesystem::current_path(previous_); }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& Path() const { return dir_.Path(); }

  // A relative name lands in the temporary directory only while a ScopedTempDir lives; an older
  // file of that name is replaced.
  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path previous_;
  TempDir dir_;
};

}  // namespace talvor
