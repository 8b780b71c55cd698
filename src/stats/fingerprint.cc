/*
 * Computes SHA-256 digests as lower-case hex, from bytes in memory or from a file read in pieces.
 * Both functions feed one local hash object, so equal content gives the same text either way.
 */
#include "stats/fingerprint.h"

#include <nettle/sha2.h>

#include <array>
#include <memory>

#include "textio/hex_text.h"

namespace talvor {
namespace {

class Sha256 {
 public:
  Sha256() { sha256_init(&context_); }
  void Add(std::string_view bytes) {
    sha256_update(&context_, bytes.size(),
                  reinterpret_cast<const std::uint8_t*>(bytes.data()));
  }
  std::string Hex() {
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest;
    // Nettle also resets the context here, so a later Add would begin a new hash.
    sha256_digest(&context_, digest.size(), digest.data());
    return HexText(
        std::string_view(reinterpret_cast<const char*>(digest.data()),
                         digest.size()),
        HexCase::kLower);
  }

 private:
  sha256_ctx context_;
};

}  // namespace

std::string FingerprintOf(std::string_view bytes) {
  Sha256 hash;
  hash.Add(bytes);
  return hash.Hex();
}

std::string FingerprintOfFile(Platform& platform, std::string_view path) {
  const std::unique_ptr<InputFile> file = platform.OpenRead(path);
  Sha256 hash;
  std::array<char, 4096> buffer;
  // A read of 0 bytes ends the loop; how the content is split into pieces does not affect the
  // digest.
  while (const std::size_t n = file->Read(buffer.data(), buffer.size())) {
    hash.Add(std::string_view(buffer.data(), n));
  }
  return hash.Hex();
}

}  // namespace talvor
