// Which lines of a whole history are this board's commits, for the mending
// of a damaged history and for talvor-trends alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "stats/history_line.h"

namespace talvor {

// What is wrong with a line of a history.
enum class LineFault {
  kDamaged,    // no line of the history: counts nowhere
  kRepeated,   // a copy of a line before it: counts nowhere
  kBroken,     // does not follow the line before it (one taken out?): counts
  kElsewhere,  // broke the chain, and the line after it goes on from the
               // line before it: a line from elsewhere, counts nowhere
};

// What CommitChain says of a line.
struct Judgement {
  // Nothing for a line that follows the one before it.
  std::optional<LineFault> fault;
  // The line judged before, which broke the chain, came from elsewhere.
  bool lastCameFromElsewhere = false;
};

// The states that lines of a history put in place, to tell a copy of a line
// by: eight bytes each.
class SeenStates {
 public:
  void Add(std::string_view fingerprint);
  bool Has(std::string_view fingerprint);

 private:
  std::vector<std::uint64_t> seen_;
  std::size_t sorted_ = 0;  // how many at the front are in order
};

// Judges the lines of `file`, fed in order from its first. A line counts
// unless it is damaged, or a copy of a line before it: a line that breaks
// the chain after the last line that counted (when no damaged line came
// between: BreaksChain), or brings a baseline after the first line, and
// puts in place a state that a line before it put in place. A line that
// breaks the chain and is no copy counts, as a line after one taken out
// does, unless the line after it goes on from the line before it: then it
// came from elsewhere. Copies are looked for only where a line breaks the
// chain or brings a baseline, which is seldom, and in the file itself, so
// that a history of any length takes no memory for it; where they are
// looked for often (a damaged history), in the states kept of the lines
// read.
class CommitChain {
 public:
  explicit CommitChain(RecordFile& file) : file_(file) {}

  // Judges `line` (nothing when it is damaged), which starts at byte
  // `start` of the file.
  Judgement Judge(const std::optional<HistoryLine>& line, std::int64_t start);

 private:
  bool PutInPlaceBefore(const std::string& state, std::int64_t start);
  bool LineAtNames(std::int64_t hit, const std::string& state);

  RecordFile& file_;
  // The state of the last line that counted, unless a damaged line came
  // after it; when that line broke the chain, the state before it.
  std::optional<std::string> last_;
  std::optional<std::string> beforeBreak_;
  bool anyLine_ = false;
  int lookUps_ = 0;
  // The states of the lines before, once look-ups in the file are too
  // many.
  std::optional<SeenStates> kept_;
};

}  // namespace talvor
