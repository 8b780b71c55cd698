// An append of dropped-carrier lines as the history records it: where it
// went, and a proof of what it wrote, so that an append whose commit never
// took place is taken back only from a list that still holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvor {

// The most short fingerprints an append's proof holds.
inline constexpr std::size_t kMostMarks = 512;
// The hexadecimal digits of a short fingerprint (32 bits).
inline constexpr std::size_t kMarkDigits = 8;

struct DropAppend {
  // The list's file on its disk (AppendFile::Identity), so that a list put
  // elsewhere since is never cut.
  std::string file;
  std::int64_t before = 0;  // the list's length before it
  std::int64_t after = 0;   // and after it
  // The bytes from the end mark that the append began at to the list's end
  // before it, which it overwrote; empty without an end mark.
  std::string overwritten;
  // The fingerprint of the bytes it wrote.
  std::string wrote;
  // The short fingerprints (FNV-1a, 32 bits) of what it wrote up to the
  // end of its lines: of the `every`th line end, the 2 * `every`th, and so
  // on, one after the other.
  std::string marks;
  std::int64_t every = 1;
  bool operator==(const DropAppend&) const = default;
};

// The append of `lines` to the list `file` at `start`, whose bytes from
// there to its end were `overwritten`.
DropAppend DropAppendOf(std::string file, std::int64_t start,
                        std::string_view overwritten, std::string_view lines);

// Whether `bytes`, a list's bytes from where `append` began to the list's
// end, are what the append left there: all it wrote, or a part of it cut
// short (proved up to the last of its marks that the part reaches; the
// rest, shorter than `every` lines, is the part's own), followed by what
// it would have overwritten.
bool HoldsAppend(const DropAppend& append, std::string_view bytes);

}  // namespace talvor
