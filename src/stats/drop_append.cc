#include "stats/drop_append.h"

#include <algorithm>
#include <cstdio>

#include "stats/fingerprint.h"
#include "textio/line_writer.h"

namespace talvor {
namespace {

std::size_t LineEndsIn(std::string_view bytes) {
  std::size_t count = 0;
  for (std::size_t at = bytes.find(kLineEnd); at != std::string_view::npos;
       at = bytes.find(kLineEnd, at + kLineEnd.size())) {
    ++count;
  }
  return count;
}

// A line of the list holds at most the 63 bytes of a record from column 16
// on, and its line end.
constexpr std::size_t kLongestLine = 65;

// The short fingerprint of the bytes so far: FNV-1a of 32 bits, which a
// mark at each line end of a long append can afford, as eight hexadecimal
// digits.
class ShortFingerprint {
 public:
  void Add(std::string_view bytes) {
    for (const char c : bytes) {
      hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 16777619u;
    }
  }
  std::string Hex() const {
    char text[kMarkDigits + 1];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash_));
    return text;
  }

 private:
  std::uint32_t hash_ = 2166136261u;
};

// Calls mark(number, fingerprint) for each `every`th line end of `bytes`,
// numbered from 1, with the short fingerprint of the bytes up to it, while
// mark returns true. Returns where the bytes after the last mark begin, or
// npos when a call returned false.
template <typename Mark>
std::size_t ForEachMark(std::string_view bytes, std::int64_t every, Mark mark) {
  ShortFingerprint hash;
  std::size_t from = 0;
  std::int64_t line = 0;
  for (std::size_t at = bytes.find(kLineEnd); at != std::string_view::npos;
       at = bytes.find(kLineEnd, at + kLineEnd.size())) {
    if (++line % every != 0) continue;
    const std::size_t end = at + kLineEnd.size();
    hash.Add(bytes.substr(from, end - from));
    from = end;
    if (!mark(static_cast<std::size_t>(line / every), hash.Hex())) {
      return std::string_view::npos;
    }
  }
  return from;
}

// Whether `part` is what the append wrote, or the first part of it.
bool IsWhatItWrote(const DropAppend& append, std::string_view part) {
  if (append.wrote.empty() || append.every < 1) return false;
  if (FingerprintOf(part) == append.wrote) return true;
  const std::size_t marks = append.marks.size() / kMarkDigits;
  const std::size_t rest = ForEachMark(
      part, append.every, [&](std::size_t number, const std::string& mark) {
        return number <= marks &&
               append.marks.compare((number - 1) * kMarkDigits, kMarkDigits,
                                    mark) == 0;
      });
  // What follows the last mark is at most the lines up to the next one.
  return rest != std::string_view::npos &&
         part.size() - rest <
             static_cast<std::size_t>(append.every) * kLongestLine;
}

}  // namespace

DropAppend DropAppendOf(std::string file, std::int64_t start,
                        std::string_view overwritten, std::string_view lines) {
  DropAppend append;
  append.file = std::move(file);
  append.before = start + static_cast<std::int64_t>(overwritten.size());
  // An append never shortens the list: lines shorter than what follows its
  // end mark leave the rest.
  append.after =
      std::max(append.before, start + static_cast<std::int64_t>(lines.size()));
  append.overwritten = std::string(overwritten);
  append.wrote = FingerprintOf(lines);
  const auto lineEnds = static_cast<std::int64_t>(LineEndsIn(lines));
  const auto most = static_cast<std::int64_t>(kMostMarks);
  append.every = std::max<std::int64_t>(1, (lineEnds + most - 1) / most);
  ForEachMark(lines, append.every, [&](std::size_t, const std::string& mark) {
    append.marks += mark;
    return true;
  });
  return append;
}

bool HoldsAppend(const DropAppend& append, std::string_view bytes) {
  const std::string_view overwritten = append.overwritten;
  const auto start =
      append.before - static_cast<std::int64_t>(overwritten.size());
  const std::int64_t size = start + static_cast<std::int64_t>(bytes.size());
  if (start < 0 || size < append.before || size > append.after) return false;
  // What it wrote reaches past the bytes it overwrote, or it was cut short
  // where they still follow it.
  if (size > append.before) return IsWhatItWrote(append, bytes);
  for (std::size_t written = overwritten.size() + 1; written-- > 0;) {
    if (bytes.substr(written) == overwritten.substr(written) &&
        IsWhatItWrote(append, bytes.substr(0, written))) {
      return true;
    }
  }
  return false;
}

}  // namespace talvor
