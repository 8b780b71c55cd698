/*
 * Computes SHA-256 fingerprints with Nettle, of bytes in memory or of a file as it is read. Both
 * ways end in Fingerprinter, so the same bytes give the same text however they were split into
 * pieces.
 */
#include "stats/fingerprint.h"

#include <nettle/sha2.h>

#include <array>
#include <memory>

#include "textio/hex_text.h"

namespace talvor {

struct Fingerprinter::Context {
  sha256_ctx sha;
};

Fingerprinter::Fingerprinter() : context_(std::make_unique<Context>()) {
  sha256_init(&context_->sha);
}

// Defined here because unique_ptr can delete a Context only where that type is complete.
Fingerprinter::~Fingerprinter() = default;

void Fingerprinter::Add(std::string_view bytes) {
  sha256_update(&context_->sha, bytes.size(),
                reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

std::string Fingerprinter::Hex() const {
  // The digest ends a context: a copy of it, so that more can follow.
  sha256_ctx copy = context_->sha;
  std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest;
  sha256_digest(&copy, digest.size(), digest.data());
  return HexText(std::string_view(reinterpret_cast<const char*>(digest.data()),
                                  digest.size()),
                 HexCase::kLower);
}

std::string FingerprintOf(std::string_view bytes) {
  Fingerprinter hash;
  hash.Add(bytes);
  return hash.Hex();
}

std::string FingerprintOfFile(Platform& platform, std::string_view path) {
  return FingerprintedInput(platform.OpenRead(path)).FingerprintOfAll();
}

std::size_t FingerprintedInput::Read(char* buffer, std::size_t size) {
  const std::size_t n = file_->Read(buffer, size);
  // Only the n bytes delivered are hashed, as the rest of the buffer may hold old data.
  hash_.Add(std::string_view(buffer, n));
  return n;
}

std::string FingerprintedInput::FingerprintOfAll() {
  std::array<char, 4096> buffer;
  // Going through Read adds each piece to hash_, which already covers whatever a caller read
  // before.
  while (Read(buffer.data(), buffer.size()) != 0) {
  }
  return hash_.Hex();
}

}  // namespace talvor
