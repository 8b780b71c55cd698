// Fingerprints of the state file's bytes, as the history names each state.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace talvor {

// SHA-256 of `bytes`, as 64 lower-case hexadecimal digits.
std::string FingerprintOf(std::string_view bytes);

// The fingerprint of bytes that come piece by piece, also of those so far.
class Fingerprinter {
 public:
  Fingerprinter();
  ~Fingerprinter();
  Fingerprinter(const Fingerprinter&) = delete;
  Fingerprinter& operator=(const Fingerprinter&) = delete;
  void Add(std::string_view bytes);
  // The fingerprint of what was added so far; more may be added after.
  std::string Hex() const;

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// The fingerprint of the whole of the file at `path`, read to its physical
// end. Fails as OpenRead does.
std::string FingerprintOfFile(Platform& platform, std::string_view path);

// A file read through, whose bytes are fingerprinted as they are read, so
// that what is read and what is fingerprinted are the same file.
class FingerprintedInput : public InputFile {
 public:
  explicit FingerprintedInput(std::unique_ptr<InputFile> file)
      : file_(std::move(file)) {}
  std::size_t Read(char* buffer, std::size_t size) override;
  std::string Where() const override { return file_->Where(); }
  // Reads the rest of the file: the fingerprint of all of it.
  std::string FingerprintOfAll();

 private:
  std::unique_ptr<InputFile> file_;
  Fingerprinter hash_;
};

}  // namespace talvor
