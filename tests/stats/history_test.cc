// The history's lines, the reading of its end, and the recovery at the start
// of a run from a commit that never took place.
#include "stats/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "platform/failure.h"
#include "refused_history_lines.h"
#include "stats/fingerprint.h"
#include "textio/hex_text.h"

namespace talvor {
namespace {

// Three different states: the tests mostly put A and B into history lines and keep C for a state
// that no line names.
const std::string kStateA = FingerprintOf("state A");
const std::string kStateB = FingerprintOf("state B");
const std::string kStateC = FingerprintOf("state C");

std::string Text(const HistoryLine& line) { return HistoryLineText(line); }

// A state loaded with this fingerprint (none: no state) and `calls`.
Baseline Loaded(const std::optional<std::string>& from,
                std::int16_t calls = 0) {
  Baseline loaded;
  loaded.from = from;
  loaded.allTime.Of(&CounterSet::calls) = calls;
  return loaded;
}

// The text is compared whole, so the order of the fields is fixed too. The place is 12 records of
// 79 bytes, hence 948. Fields that are unset, such as the baseline and the drops, do not appear at
// all.
TEST(HistoryLine, ZeroFieldsAreLeftOutAndEveryFieldReadsBack) {
  HistoryLine line = SampleRunLine(kStateA, 12);
  EXPECT_EQ(Text(line),
            "{\"date\":\"2026-12-22\",\"time\":\"09:05:07\","
            "\"kind\":\"run\",\"state\":\"" +
                kStateA +
                "\",\"add\":{\"calls\":2},\"hours\":{\"09\":2},"
                "\"examined\":4,\"log\":{\"records\":12,"
                "\"bytes\":948}}\r\n");
  // Every field, with figures past 16 and 32 bits, and below zero.
  line.kind = CommitKind::kNewDay;
  // Five thousand million does not fit in 32 bits, so a reader that narrows the figure would not
  // give it back.
  line.added.Of(&CounterSet::downloads) = 5'000'000'000;
  // A call whose record times make no sense has a negative length.
  line.added.Of(&CounterSet::minutesOnline) = -3922;
  line.added.Of(&CounterSet::longestCall) = 1438;
  line.missed = true;
  line.drops = DropAppend{};
  line.drops->file = "2049:1234";
  line.drops->before = 10;
  line.drops->after = 30;
  // The length is given because the text contains a zero byte, at which a plain literal would end.
  line.drops->overwritten = std::string("\x1a\0x", 3);
  line.drops->wrote = kStateC;
  line.drops->marks = "0123abcd89ef4567";
  line.drops->every = 3;
  line.baseline = Loaded(kStateB);
  line.baseline->allTime.Of(&CounterSet::calls) = -32768;
  line.baseline->allTime.Of(&CounterSet::minutesOnline) = 5'000'000'000;
  line.from = kStateA;
  line.baseline->today = CounterSet{};
  line.baseline->today->doorsOpened = 7;
  const std::string text = Text(line);
  ASSERT_TRUE(text.ends_with("\r\n"));
  // The parser takes a line without its CR LF, so the last two bytes are cut off first.
  EXPECT_EQ(ParseHistoryLine(text.substr(0, text.size() - 2)), line) << text;
}

TEST(HistoryLine, IsAsciiWhateverItsTextsHold) {
  HistoryLine line = SampleRunLine(kStateA, 12);
  line.drops = DropAppend{};
  // The literal is split because a hex escape takes in every hex digit that follows, and the E
  // would otherwise become part of it.
  line.drops->file =
      "NO\x9a"
      "E";
  const std::string text = Text(line);
  EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a byte such as 0x9a is negative and would pass the comparison without
    // the cast.
    return static_cast<unsigned char>(c) < 0x80;
  })) << text;
  EXPECT_TRUE(ParseHistoryLine(text.substr(0, text.size() - 2)));
}

TEST(HistoryLine, AnythingButALineOfTheHistoryIsRefused) {
  const RefusedHistoryLines lines = HistoryLinesToRefuse();
  // Shows first that the unspoiled line is accepted; otherwise the refusals below could all come
  // from one fault in the sample.
  ASSERT_TRUE(ParseHistoryLine(lines.good));
  HistoryLineReader reader;
  for (const std::string& text : lines.refused) {
    EXPECT_FALSE(ParseHistoryLine(text)) << text;
    // A reader that read other lines before refuses it all the same.
    EXPECT_TRUE(reader.Read(lines.good));
    EXPECT_FALSE(reader.Read(text)) << text;
  }
}

// SplitHistoryTail gets the size of the file and the bytes at its end. It tells apart a last line
// that was only cut short, which can be dropped, from contents that the history never wrote, which
// are damage.
TEST(HistoryTail, LinesCutShortAndDamage) {
  const std::string one = Text(SampleRunLine(kStateA, 1));
  const std::string two = Text(SampleRunLine(kStateB, 2));
  const auto size = [](const std::string& s) {
    return static_cast<std::int64_t>(s.size());
  };
  {
    const HistoryTail tail = SplitHistoryTail(0, "");
    EXPECT_EQ(tail.damage, "");
    EXPECT_FALSE(tail.last);
  }
  {
    const HistoryTail tail = SplitHistoryTail(size(one + two), one + two);
    EXPECT_EQ(tail.damage, "");
    EXPECT_EQ(tail.last->state, kStateB);
    EXPECT_EQ(tail.beforeLast->state, kStateA);
    // Offsets count from the start of the file. `whole` is the length up to the end of the last
    // complete line.
    EXPECT_EQ(tail.lastStart, size(one));
    EXPECT_EQ(tail.whole, size(one + two));
  }
  // Cut short by a power cut: part of a line, or the zeros of a block the
  // disk never wrote.
  for (const std::string& piece :
       {two.substr(0, 40), std::string(30, '\0'), two.substr(0, 1),
        two.substr(0, two.size() - 1)}) {
    // A piece counts as cut short if it is the beginning of a line, down to a single byte or
    // lacking only the final LF, or if it is all zeros. `whole` then stops before it, and the line
    // above becomes the last.
    const HistoryTail tail = SplitHistoryTail(size(one + piece), one + piece);
    EXPECT_EQ(tail.damage, "");
    EXPECT_EQ(tail.whole, size(one));
    EXPECT_EQ(tail.last->state, kStateA);
    EXPECT_FALSE(tail.beforeLast);
  }
  // Only the tail of a longer file was read.
  {
    // The bytes start at offset 1000 of the file. The first two end an earlier line, so the last
    // line starts at 1002 plus the length of the line before it.
    const std::string bytes = "\r\n" + one + two;
    const HistoryTail tail = SplitHistoryTail(1000 + size(bytes), bytes);
    EXPECT_EQ(tail.damage, "");
    EXPECT_EQ(tail.lastStart, 1002 + size(one));
  }
  // Text without a line end is damage when it is not the beginning of a line, as with "junk!". In
  // the last two cases the file is larger than the bytes given and the start of a line lies before
  // them, so that line is too long to be read.
  const struct {
    std::int64_t size;
    std::string bytes;
    std::string damage;
  } damaged[] = {
      {size(one) + 5, one + "junk!", "its last line has no line end"},
      {size(one + "\r\n"), one + "\r\n",
       "its last line is not a line of the history"},
      {size("x\r\n" + one), "x\r\n" + one,
       "the line before its last is not a line of the history"},
      {1000 + size(one), "xyz\r\n" + one,
       "the line before its last is too long"},
      {1000 + size(one), one.substr(5), "its last line is too long"},
  };
  for (const auto& c : damaged) {
    EXPECT_EQ(SplitHistoryTail(c.size, c.bytes).damage, c.damage) << c.bytes;
  }
}

// A board with a history, a state and a dropped-carrier list.
class HistoryRecovery : public ::testing::Test {
 protected:
  // Members are initialized before this body runs, so kList is ready although it is declared
  // further down.
  HistoryRecovery() { platform_.SetFile("DROPPED.TXT", kList); }

  // Recovers as a run that loaded the state `state` (none: no state).
  History Recover(const std::optional<std::string>& state) {
    History history(platform_, "DROPPED.TXT");
    history.Recover(Loaded(state));
    return history;
  }

  // A line whose run appended `lines` to the list, from an end mark on.
  HistoryLine AppendingLine(const std::string& state, std::string_view lines) {
    HistoryLine line = SampleRunLine(state, 20);
    const std::size_t mark = kList.find('\x1a');
    // The name must equal the one the fake platform gives this file, since recovery leaves a list
    // alone when the names differ.
    line.drops = DropAppendOf("fake:" + HexText("DROPPED.TXT", HexCase::kLower),
                              static_cast<std::int64_t>(mark),
                              kList.substr(mark), lines);
    return line;
  }

  // Nine bytes: one line of six, an end mark and two zeros. The length is given because the
  // literal would otherwise end at the first zero.
  const std::string kList = std::string("ANN \r\n\x1a\0\0", 9);
  FakePlatform platform_;
};

// The last line names the state that was loaded, so that run did commit. Nothing is cut, and its
// place of 9 records and 711 bytes is the one to go on from.
TEST_F(HistoryRecovery, LastLineNamingTheStateGivesTheRememberedPlace) {
  const std::string history =
      Text(SampleRunLine(kStateA, 7)) + Text(SampleRunLine(kStateB, 9));
  platform_.SetFile("TALVOR.HST", history);
  EXPECT_EQ(Recover(kStateB).RememberedPlace(),
            (LogPlace{.records = 9, .bytes = 9 * 79}));
  EXPECT_EQ(platform_.File("TALVOR.HST"), history);
  EXPECT_EQ(platform_.File("DROPPED.TXT"), kList);
}

// The loaded state is named by the line before the last, so the last line's run wrote its line and
// its drops but never its state. Both are undone, and the remembered place is that of the older
// line, 7 records.
TEST_F(HistoryRecovery,
       LineOfACommitThatNeverTookPlaceIsTakenBackWithItsDrops) {
  const std::string committed = Text(SampleRunLine(kStateA, 7));
  platform_.SetFile("TALVOR.HST",
                    committed + Text(AppendingLine(kStateB, "BO \r\nCY \r\n")));
  platform_.SetFile("DROPPED.TXT", "ANN \r\nBO \r\nCY \r\n");
  const History history = Recover(kStateA);
  EXPECT_EQ(platform_.File("TALVOR.HST"), committed);
  // The end mark and what followed it are back.
  EXPECT_EQ(platform_.File("DROPPED.TXT"), kList);
  EXPECT_EQ(history.RememberedPlace(),
            (LogPlace{.records = 7, .bytes = 7 * 79}));
}

TEST_F(HistoryRecovery, PartOfTheDropLinesIsTakenBackButNotAnotherList) {
  const std::string committed = Text(SampleRunLine(kStateA, 7));
  // Killed part way through its drop lines.
  platform_.SetFile("TALVOR.HST",
                    committed + Text(AppendingLine(kStateB, "BO \r\nCY \r\n")));
  // Only six of the ten appended bytes reached the list. They agree with the beginning of what was
  // to be written, which is enough to take them back.
  platform_.SetFile("DROPPED.TXT", "ANN \r\nBO \r\nC");
  Recover(kStateA);
  EXPECT_EQ(platform_.File("DROPPED.TXT"), kList);
  // A list that is not the one appended to (the configuration names
  // another file now) is never cut.
  HistoryLine elsewhere = AppendingLine(kStateB, "BO \r\nCY \r\n");
  // With another file named in the line, the history line still goes, but the list keeps its three
  // lines.
  elsewhere.drops->file = "OTHER.TXT";
  platform_.SetFile("TALVOR.HST", committed + Text(elsewhere));
  platform_.SetFile("DROPPED.TXT", "ANN \r\nBO \r\nCY \r\n");
  Recover(kStateA);
  EXPECT_EQ(platform_.File("DROPPED.TXT"), "ANN \r\nBO \r\nCY \r\n");
  EXPECT_EQ(platform_.File("TALVOR.HST"), committed);
}

// Two reasons to leave the list alone, with the same note for the operator. In the first case the
// contents do match and only the link stands in the way. The history line is taken out in both.
TEST_F(HistoryRecovery, ListThatIsALinkOrNoLongerHoldsTheAppendIsLeftAndSaid) {
  const std::string committed = Text(SampleRunLine(kStateA, 7));
  const std::string dead = Text(AppendingLine(kStateB, "BO \r\nCY \r\n"));
  const std::string note =
      "The dropped-carrier list DROPPED.TXT does not hold what a run that "
      "did not commit appended to it: left as it is, so that lines of that "
      "run may come again";
  struct {
    const char* what;
    std::string list;
    bool link;
  } const cases[] = {
      {"reached through a link", "ANN \r\nBO \r\nCY \r\n", true},
      {"changed since", "ANN \r\nBO \r\nCX \r\n", false},
  };
  for (const auto& c : cases) {
    platform_.screen.notes.clear();
    platform_.links.clear();
    if (c.link) platform_.links.insert("DROPPED.TXT");
    platform_.SetFile("TALVOR.HST", committed + dead);
    platform_.SetFile("DROPPED.TXT", c.list);
    Recover(kStateA);
    EXPECT_EQ(platform_.File("DROPPED.TXT"), c.list) << c.what;
    EXPECT_EQ(platform_.File("TALVOR.HST"), committed) << c.what;
    EXPECT_EQ(platform_.screen.notes, std::vector<std::string>{note}) << c.what;
  }
}

// The history line is written before the drop lines, so a run can end with the line in place and
// the list untouched. The list then still has its end mark at offset 6, and only the history is
// cut.
TEST_F(HistoryRecovery, ListOfAnotherLengthIsLeftAsItIs) {
  // Killed between the history line and the drop lines.
  const std::string committed = Text(SampleRunLine(kStateA, 7));
  platform_.SetFile("TALVOR.HST",
                    committed + Text(AppendingLine(kStateB, "BO \r\n")));
  Recover(kStateA);
  EXPECT_EQ(platform_.File("TALVOR.HST"), committed);
  EXPECT_EQ(platform_.File("DROPPED.TXT"), kList);
}

// There is no older line to name the state from before. The baseline of the first line does this
// instead: it has no fingerprint, which agrees with a run that found no state. The file stays, but
// empty.
TEST_F(HistoryRecovery, FirstLineOfAFirstRunThatNeverCommittedIsTakenBack) {
  HistoryLine first = SampleRunLine(kStateA, 3);
  first.baseline = Baseline{};
  platform_.SetFile("TALVOR.HST", Text(first));
  EXPECT_FALSE(Recover(std::nullopt).RememberedPlace());
  EXPECT_EQ(platform_.File("TALVOR.HST"), "");
}

// Here a state existed before the history began, and the baseline names it. As that state is still
// the one loaded, the line's run did not commit.
TEST_F(HistoryRecovery,
       FirstLineOfAnUpgradedBoardThatNeverCommittedIsTakenBack) {
  HistoryLine first = SampleRunLine(kStateB, 3);
  first.baseline = Loaded(kStateA);
  platform_.SetFile("TALVOR.HST", Text(first));
  Recover(kStateA);
  EXPECT_EQ(platform_.File("TALVOR.HST"), "");
}

// State C is named by neither of the last two lines, so recovery cannot say that a commit failed
// and cuts nothing. It gives no remembered place either, as the places in the history belong to
// other states.
TEST_F(HistoryRecovery,
       StateTheOperatorPutThereTakesNothingOutAndGetsABaseline) {
  const std::string history =
      Text(SampleRunLine(kStateA, 7)) + Text(SampleRunLine(kStateB, 9));
  platform_.SetFile("TALVOR.HST", history);
  History history1(platform_, "DROPPED.TXT");
  history1.Recover(Loaded(kStateC, 12));
  EXPECT_FALSE(history1.RememberedPlace());
  EXPECT_EQ(platform_.File("TALVOR.HST"), history);
  HistoryLine next = SampleRunLine(FingerprintOf("next"), 10);
  PendingAppend pending;
  // Append fills in the baseline of the line it is given, here the loaded state with its 12 calls,
  // so that later figures have a start to count from. The text compared below is therefore made
  // after this call.
  history1.Append(next, pending);
  pending.Keep();
  EXPECT_EQ(next.baseline, (Loaded(kStateC, 12)));
  EXPECT_EQ(platform_.File("TALVOR.HST"), history + Text(next));
}

// The 50 bytes at the end are no whole line. They are cut off without a claim of damage, and the
// line before them names the loaded state.
TEST_F(HistoryRecovery, LineCutShortIsTakenOut) {
  const std::string committed = Text(SampleRunLine(kStateA, 7));
  platform_.SetFile("TALVOR.HST",
                    committed + Text(SampleRunLine(kStateB, 9)).substr(0, 50));
  EXPECT_TRUE(Recover(kStateA).RememberedPlace());
  EXPECT_EQ(platform_.File("TALVOR.HST"), committed);
}

// The damaged file is renamed, not deleted, and takes the first free number: DAMAGED-1 exists and
// must keep its contents, so this one becomes DAMAGED-2. The history itself is then missing until
// a line is appended.
TEST_F(HistoryRecovery, DamagedHistoryIsSetAsideUnderANewNameEachTime) {
  const std::string damaged = "this is no history\r\n";
  platform_.SetFile("TALVOR.HST", damaged);
  platform_.SetFile("TALVOR.HST.DAMAGED-1", "set aside before");
  const History history = Recover(kStateA);
  EXPECT_FALSE(history.RememberedPlace());
  EXPECT_FALSE(platform_.Exists("TALVOR.HST"));
  EXPECT_EQ(platform_.File("TALVOR.HST.DAMAGED-1"), "set aside before");
  EXPECT_EQ(platform_.File("TALVOR.HST.DAMAGED-2"), damaged);
  EXPECT_EQ(platform_.screen.notes,
            std::vector<std::string>{
                "The history TALVOR.HST is damaged (its last line is not a "
                "line of the history): kept as TALVOR.HST.DAMAGED-2, a new "
                "one begins"});
}

// A failed read says nothing about what the file holds. Setting a good history aside for it would
// lose the remembered place, so the failure is passed on and the file keeps its name.
TEST_F(HistoryRecovery, FaultOfTheDiskFailsInsteadOfSettingAside) {
  platform_.SetFile("TALVOR.HST", Text(SampleRunLine(kStateA, 7)));
  platform_.faultAt = 1;  // the read of the history's end
  History history(platform_, "DROPPED.TXT");
  EXPECT_THROW(history.Recover(Loaded(kStateA)), Failure);
  EXPECT_TRUE(platform_.Exists("TALVOR.HST"));
}

}  // namespace
}  // namespace talvor
