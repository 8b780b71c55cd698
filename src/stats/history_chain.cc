#include "stats/history_chain.h"

#include <algorithm>
#include <functional>

#include "stats/history_file.h"
#include "textio/hex_text.h"
#include "textio/line_writer.h"

namespace talvor {
namespace {

// Look-ups of a state in the file before its states are kept instead.
constexpr int kMostLookUps = 16;
constexpr std::size_t kChunk = std::size_t{1} << 20;

// The first 64 bits of a fingerprint; of one that is no fingerprint, the
// bytes as they are.
std::uint64_t KeyOf(std::string_view fingerprint) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 16 && i < fingerprint.size(); ++i) {
    const int digit = HexDigitValue(fingerprint[i], HexCase::kLower);
    key = key << 4 |
          static_cast<std::uint64_t>(digit >= 0 ? digit : fingerprint[i] & 0xF);
  }
  return key;
}

// The first `size` bytes of a file, as a file of their own.
class FrontOf : public RecordFile {
 public:
  FrontOf(RecordFile& file, std::int64_t size) : file_(file), size_(size) {}
  Found HowFound() const override { return file_.HowFound(); }
  std::int64_t Size() override { return size_; }
  std::size_t ReadAt(std::int64_t offset, char* buffer,
                     std::size_t size) override {
    if (offset >= size_) return 0;
    const auto room = static_cast<std::size_t>(size_ - offset);
    return file_.ReadAt(offset, buffer, std::min(size, room));
  }

 private:
  RecordFile& file_;
  std::int64_t size_;
};

}  // namespace

void SeenStates::Add(std::string_view fingerprint) {
  seen_.push_back(KeyOf(fingerprint));
}

bool SeenStates::Has(std::string_view fingerprint) {
  if (sorted_ != seen_.size()) {
    std::sort(seen_.begin(), seen_.end());
    sorted_ = seen_.size();
  }
  return std::binary_search(seen_.begin(), seen_.end(), KeyOf(fingerprint));
}

Judgement CommitChain::Judge(const std::optional<HistoryLine>& line,
                             std::int64_t start) {
  Judgement judgement;
  if (!line) {
    // What follows a damaged line cannot be told to break the chain.
    last_.reset();
    beforeBreak_.reset();
    judgement.fault = LineFault::kDamaged;
    return judgement;
  }
  const auto startsFrom = [&](const std::optional<std::string>& state) {
    return state && line->from && !line->baseline && *line->from == *state;
  };
  bool broken = last_ && line->from && !line->baseline && !startsFrom(last_);
  if (broken && startsFrom(beforeBreak_)) {
    judgement.lastCameFromElsewhere = true;
    broken = false;
  }
  const bool suspect = broken || (line->baseline && anyLine_);
  anyLine_ = true;
  const bool copy = suspect && PutInPlaceBefore(line->state, start);
  if (kept_) kept_->Add(line->state);
  if (copy) {
    judgement.fault = LineFault::kRepeated;
    return judgement;
  }
  if (broken) judgement.fault = LineFault::kBroken;
  beforeBreak_ = broken ? last_ : std::nullopt;
  last_ = line->state;
  return judgement;
}

bool CommitChain::PutInPlaceBefore(const std::string& state,
                                   std::int64_t start) {
  if (!kept_ && ++lookUps_ > kMostLookUps) {
    kept_.emplace();
    FrontOf front(file_, start);
    HistoryLineReader reader;
    ForEachLineOf(front, [&](std::string_view text, std::int64_t) {
      const std::optional<HistoryLine> line = reader.Read(text);
      if (line) kept_->Add(line->state);
    });
  }
  if (kept_) return kept_->Has(state);
  // The fingerprint's text, wherever it stands in the lines before; each
  // line it stands in is read to tell whether it is that line's state.
  std::vector<char> buffer(kChunk + state.size());
  std::int64_t offset = 0;
  std::size_t kept = 0;
  while (offset < start) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(kChunk), start - offset));
    const std::size_t read = file_.ReadAt(offset, buffer.data() + kept, want);
    if (read == 0) break;
    const std::string_view bytes(buffer.data(), kept + read);
    const std::int64_t base = offset - static_cast<std::int64_t>(kept);
    for (std::size_t at = bytes.find(state); at != std::string_view::npos;
         at = bytes.find(state, at + 1)) {
      if (LineAtNames(base + static_cast<std::int64_t>(at), state)) return true;
    }
    offset += static_cast<std::int64_t>(read);
    kept = std::min(bytes.size(), state.size() - 1);
    std::copy(bytes.end() - static_cast<std::ptrdiff_t>(kept), bytes.end(),
              buffer.data());
  }
  return false;
}

bool CommitChain::LineAtNames(std::int64_t hit, const std::string& state) {
  const std::int64_t from = std::max<std::int64_t>(
      0, hit - static_cast<std::int64_t>(kLongestHistoryLine));
  std::string around(static_cast<std::size_t>(hit - from) + kLongestHistoryLine,
                     '\0');
  around.resize(file_.ReadAt(from, around.data(), around.size()));
  const auto at = static_cast<std::size_t>(hit - from);
  const std::size_t begin = around.rfind(kLineEnd, at);
  const std::size_t lineStart =
      begin == std::string::npos ? 0 : begin + kLineEnd.size();
  // A line longer than a history's lines starts beyond what was read, and
  // holds no state.
  if (begin == std::string::npos && from > 0) return false;
  const std::size_t end = around.find(kLineEnd, at);
  if (end == std::string::npos) return false;
  const std::optional<HistoryLine> line = ParseHistoryLine(
      std::string_view(around).substr(lineStart, end - lineStart));
  return line && line->state == state;
}

}  // namespace talvor
