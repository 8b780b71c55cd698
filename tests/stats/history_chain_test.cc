// Which lines of a whole history count: copies, lines out of the chain and
// lines from elsewhere, told apart in the file itself and, once they are
// many, in the states kept.
#include "stats/history_chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "stats/fingerprint.h"
#include "stats/history_file.h"

namespace talvor {
namespace {

std::string State(int number) {
  return FingerprintOf("state " + std::to_string(number));
}

// The run that went from state `from` to state `to`.
std::string Commit(int from, int to) {
  HistoryLine line;
  line.time = {{2026, 12, 22}, 9, 5, 7};
  line.state = State(to);
  line.from = State(from);
  line.added.Of(&CounterSet::calls) = 1;
  return HistoryLineText(line);
}

// What the chain says of each line of `history`: "" for a line that
// follows the one before, else the fault, and "<" where the line said that
// the one before it came from elsewhere.
std::vector<std::string> Judged(const std::string& history) {
  FakePlatform platform;
  platform.SetFile("TALVOR.HST", history);
  const auto file = platform.OpenOwnRecords("TALVOR.HST");
  CommitChain chain(*file);
  HistoryLineReader reader;
  std::vector<std::string> said;
  ForEachLineOf(*file, [&](std::string_view text, std::int64_t start) {
    const Judgement judgement = chain.Judge(reader.Read(text), start);
    std::string words = judgement.lastCameFromElsewhere ? "<" : "";
    if (judgement.fault == LineFault::kDamaged) words += "damaged";
    if (judgement.fault == LineFault::kRepeated) words += "copy";
    if (judgement.fault == LineFault::kBroken) words += "broken";
    said.push_back(words);
  });
  return said;
}

TEST(CommitChain, TellsCopiesFromLinesOutOfTheChain) {
  // State 0 is named by the first line's `from` alone: no line put it in
  // place, so a line that puts it in place again is no copy.
  const struct {
    const char* what;
    std::string history;
    std::vector<std::string> said;
  } cases[] = {
      {"a chain", Commit(0, 1) + Commit(1, 2) + Commit(2, 3), {"", "", ""}},
      {"a copy",
       Commit(0, 1) + Commit(1, 2) + Commit(1, 2) + Commit(2, 3),
       {"", "", "copy", ""}},
      {"a line taken out",
       Commit(0, 1) + Commit(2, 3) + Commit(3, 4),
       {"", "broken", ""}},
      {"a line from elsewhere",
       Commit(0, 1) + Commit(7, 8) + Commit(1, 2),
       {"", "broken", "<"}},
      {"a state only a `from` named",
       Commit(0, 1) + Commit(1, 2) + Commit(5, 0),
       {"", "", "broken"}},
      {"a damaged line between",
       Commit(0, 1) + "{\r\n" + Commit(5, 6),
       {"", "damaged", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Judged(c.history), c.said) << c.what;
  }
}

TEST(CommitChain, ManyCopiesAreToldByTheStatesKept) {
  // Each line followed by its copy: more look-ups than the file is searched
  // for, so that the later ones are told by the states kept.
  std::string history;
  std::vector<std::string> said;
  for (int i = 1; i <= 40; ++i) {
    history += Commit(i - 1, i) + Commit(i - 1, i);
    said.insert(said.end(), {"", "copy"});
  }
  history += Commit(100, 0);
  said.push_back("broken");
  EXPECT_EQ(Judged(history), said);
}

}  // namespace
}  // namespace talvor
