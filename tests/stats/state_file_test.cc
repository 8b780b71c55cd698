// The state file: its bytes, what a load makes of every form it can hold,
// the change of day, and saves that fail or are cut off.
#include "stats/state_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "failure_of.h"
#include "fake_platform.h"
#include "platform/failure.h"
#include "platform/real_platform.h"
#include "records.h"
#include "saved_state.h"
#include "scan/caller_log.h"
#include "temp_dir.h"
#include "textio/number_text.h"

namespace talvor {
namespace {

CounterSet Sample(std::int16_t base) {
  CounterSet counters;
  for (int i = 1; i <= CounterSet::kCount; ++i) {
    counters.At(i) = static_cast<std::int16_t>(base + i);
  }
  counters.doorsOpened = -5;
  counters.messagesLeft = 0;
  counters.longestCall = -32768;
  return counters;
}

std::string NumberLines(const CounterSet& counters) {
  std::string lines;
  for (int i = 1; i <= CounterSet::kCount; ++i) {
    int v = counters.At(i);
    lines.append(v < 0 ? "-" : " ")
        .append(std::to_string(v < 0 ? -v : v))
        .append(" \r\n");
  }
  return lines;
}

class StateFileTest : public ::testing::Test {
 protected:
  StateFileTest() { platform_.today = Date{2026, 12, 22}; }

  // The marker loaded, or "no state"; the rest of what the load found in
  // `loaded_`.
  std::string Load() {
    History history(platform_, "NONE");
    loaded_ = LoadState(platform_, allTime_, today_, history);
    return loaded_.stopMarker.value_or("no state");
  }

  std::string LoadFailure() {
    return FailureMessageOf([&] { Load(); });
  }

  void Rotate() { RotateDailyReport(platform_, "TODAY.TXT", "YESTERDAY.TXT"); }

  FakePlatform platform_;
  LoadedState loaded_;
  CounterSet allTime_;
  CounterSet today_;
};

// A state file whose 56 counters all differ, each read into its field by
// name: the order of the counters on the disk is pinned by the file, not by
// a copy of the program's own table.
TEST_F(StateFileTest, GoldenFileLoadsFieldByFieldAndSavesBackAsItWas) {
  const std::string golden =
      ScopedTempDir::Read(TALVOR_STATS_EXPECTED_DIR "/distinct_values.dat");
  platform_.SetFile("TALVOR.DAT", golden);
  const std::string marker = Load();
  static const struct {
    Counter field;
    std::int16_t allTime;
    std::int16_t today;
  } kFields[] = {
      {&CounterSet::baud1200, 1056, 17},
      {&CounterSet::baud2400, 1063, 19},
      {&CounterSet::baud300, 1049, 15},
      {&CounterSet::baud9600, 930, 21},
      {&CounterSet::bulletinsViewed, 1021, 7},
      {&CounterSet::calls, 1182, 53},
      {&CounterSet::compressedViews, 1084, 25},
      {&CounterSet::conferencesJoined, 1168, 49},
      {&CounterSet::doorsOpened, 1007, 3},
      {&CounterSet::downloads, 1098, 29},
      {&CounterSet::droppedCarriers, 1112, 33},
      {&CounterSet::eventsRun, 1091, 27},
      {&CounterSet::graphicsCallers, 1028, 9},
      {&CounterSet::idleTimeouts, 1119, 35},
      {&CounterSet::localLogons, 1077, 23},
      {&CounterSet::longestCall, 1196, 57},
      {&CounterSet::messagesLeft, 1014, 5},
      {&CounterSet::minutesOnline, 1189, 55},
      {&CounterSet::newUsers, 1042, 13},
      {&CounterSet::normalLogoffs, 1126, 37},
      {&CounterSet::packetDownloads, 860, 41},
      {&CounterSet::packetMessages, 1147, 43},
      {&CounterSet::plainCallers, 965, 11},
      {&CounterSet::ratioRefusals, 1133, 39},
      {&CounterSet::registrationRefusals, 825, 51},
      {&CounterSet::timeExpired, 1154, 45},
      {&CounterSet::uploads, 895, 31},
      {&CounterSet::userListViews, 1161, 47},
  };
  static_assert(std::size(kFields) == CounterSet::kCount);
  for (const auto& f : kFields) {
    EXPECT_EQ(allTime_.*f.field, f.allTime) << f.allTime;
    EXPECT_EQ(today_.*f.field, f.today) << f.today;
  }
  SaveState(platform_, allTime_, today_, marker, SavedForm::kDated);
  EXPECT_EQ(platform_.File("TALVOR.DAT"), golden);
}

TEST_F(StateFileTest, FirstSaveEndsWithNew) {
  SaveState(platform_, Sample(10), Sample(0), Record("LAST RECORD, WITH COMMA"),
            SavedForm::kFirstRun);
  std::string expected = "2.0\r\n" + NumberLines(Sample(10)) + "\"" +
                         Record("LAST RECORD, WITH COMMA") + "\"\r\nNEW\r\n";
  EXPECT_EQ(platform_.File("TALVOR.DAT"), expected);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 32);
  EXPECT_NE(expected.find(" 0 \r\n"), std::string::npos);
  EXPECT_NE(expected.find("-5 \r\n"), std::string::npos);
}

TEST_F(StateFileTest, DatedSaveCarriesTodayAndReadsBackTheSameDay) {
  SaveState(platform_, Sample(10), Sample(100), Record("NEWEST"),
            SavedForm::kDated);
  EXPECT_EQ(platform_.File("TALVOR.DAT"),
            "2.0\r\n" + NumberLines(Sample(10)) + "\"" + Record("NEWEST") +
                "\"\r\n\"12-22-2026\"\r\n" + NumberLines(Sample(100)));
  platform_.SetFile("TODAY.TXT", "today's report");
  EXPECT_EQ(Load(), Record("NEWEST").substr(0, 79));
  EXPECT_EQ(allTime_, Sample(10));
  EXPECT_EQ(today_, Sample(100));
  EXPECT_EQ(platform_.File("TODAY.TXT"), "today's report");
  EXPECT_FALSE(platform_.Exists("YESTERDAY.TXT"));
}

TEST_F(StateFileTest, EarlierOrNoDateBeginsANewDayAndOneShortlyAheadIsHeld) {
  struct Case {
    std::string storedDate;
    bool held;
  } cases[] = {
      {"12-21-2026", false},
      {"12-22-2025", false},
      {"12-23-2026", true},
      {"12-24-2026", true},
      // Further ahead than two time zones can be: a clock set wrong.
      {"12-25-2026", false},
      {"01-05-2027", false},
      {"12-23-2027", false},
      {"13-01-2026", false},
      {"12-32-2026", false},
      {"02-30-2027", false},
      {"1-05-2027", false},
      {"12/23/2026", false},
  };
  for (const Case& c : cases) {
    platform_ = FakePlatform();
    platform_.today = Date{2026, 12, 22};
    platform_.SetFile("TALVOR.DAT", "2.0\r\n" + NumberLines(Sample(10)) +
                                        "\"R\"\r\n\"" + c.storedDate +
                                        "\"\r\n" + NumberLines(Sample(100)));
    platform_.SetFile("TODAY.TXT", "the day's report");
    platform_.SetFile("YESTERDAY.TXT", "older report");
    const auto before = platform_.FileNames();
    const std::string state = platform_.File("TALVOR.DAT");
    allTime_.Reset();
    today_.Reset();
    Load();
    EXPECT_EQ(allTime_, Sample(10)) << c.storedDate;
    EXPECT_EQ(loaded_.newDay, !c.held) << c.storedDate;
    // The load moves and saves nothing: the run begins the new day.
    EXPECT_EQ(platform_.FileNames(), before) << c.storedDate;
    EXPECT_EQ(platform_.File("TALVOR.DAT"), state) << c.storedDate;
    EXPECT_EQ(platform_.File("TODAY.TXT"), "the day's report");
    EXPECT_EQ(platform_.File("YESTERDAY.TXT"), "older report");
    if (c.held) {
      EXPECT_EQ(today_, Sample(100)) << c.storedDate;
      EXPECT_EQ(DateText(loaded_.heldDate.value()), c.storedDate);
      EXPECT_EQ(platform_.screen.notes,
                std::vector<std::string>{"Today's date 12-22-2026 is before "
                                         "the saved day " +
                                         c.storedDate + ": counting into it"});
    } else {
      EXPECT_EQ(today_, CounterSet{}) << c.storedDate;
      EXPECT_FALSE(loaded_.heldDate) << c.storedDate;
      EXPECT_TRUE(platform_.screen.notes.empty()) << c.storedDate;
    }
  }
}

TEST_F(StateFileTest, HeldDateIsTheDateSaved) {
  SaveState(platform_, Sample(10), Sample(100), Record("R"), SavedForm::kDated,
            Date{2027, 1, 5});
  EXPECT_NE(platform_.File("TALVOR.DAT").find("\"01-05-2027\""),
            std::string::npos);
}

TEST_F(StateFileTest, FileEndingInNewBeginsANewDayEvenOnTheSameDay) {
  SaveState(platform_, Sample(10), Sample(0), Record("R"),
            SavedForm::kFirstRun);
  Load();
  EXPECT_TRUE(loaded_.newDay);
  EXPECT_EQ(today_, CounterSet{});
  // A state saved on today's date does not.
  SaveState(platform_, Sample(10), Sample(0), Record("R"), SavedForm::kDated);
  Load();
  EXPECT_FALSE(loaded_.newDay);
}

TEST_F(StateFileTest, NewDayStateKeepsTheMarkerAsLoaded) {
  // Marker items as a save writes them or as an operator may have edited
  // them; each must stop the walk at the same record after the new day's
  // state is in place.
  auto hexOf = [this](const std::string& record) {
    SaveState(platform_, Sample(1), Sample(2), record, SavedForm::kDated);
    std::string saved = platform_.File("TALVOR.DAT");
    std::size_t start = saved.find('"');
    return saved.substr(start, saved.find('"', start + 1) - start + 1);
  };
  const std::string items[] = {
      "\"" + Record("12:01 01 BEA, OF TOWN (2400)") + "\"",
      "\"   QUOTED WITH BLANKS   \"",
      "   HAND EDITED WITHOUT QUOTES   ",
      hexOf(Record(" 9:55 01       BOB Logged Off")),
      hexOf(Record("SAID \"HELLO\" AND LEFT")),
      hexOf(std::string(79, '\0')),
      // Hand edited: NULs alone, fewer than a record holds.
      "\"" + std::string(80, '0') + "\"",
      hexOf(std::string(" 9:55 \"PART").append(68, '\0')),
      "\"\"",
      // Longer than any record, with a quote inside: matches no record.
      "HAND\"EDITED" + std::string(90, 'X'),
  };
  for (const std::string& item : items) {
    platform_.SetFile("TALVOR.DAT", "2.0\r\n" + NumberLines(Sample(10)) + item +
                                        "\r\n\"12-21-2026\"\r\n" +
                                        NumberLines(Sample(100)));
    allTime_.Reset();
    const std::string marker = Load();
    ASSERT_TRUE(loaded_.newDay) << item;
    std::unique_ptr<Replacement> state =
        WriteNewDayState(platform_, allTime_, marker).file;
    state->Sync();
    state->Commit();
    const std::string saved = platform_.File("TALVOR.DAT");
    EXPECT_EQ(saved.substr(saved.find("\"12-22-2026\"\r\n")),
              "\"12-22-2026\"\r\n" + NumberLines(CounterSet{}))
        << item;
    // Loaded again the same day: the same marker and counters, and no new
    // day.
    allTime_.Reset();
    today_ = Sample(5);
    const std::string again = Load();
    EXPECT_FALSE(loaded_.newDay) << item;
    // A marker longer than a record stops at none, whatever its bytes.
    EXPECT_TRUE(again == marker ||
                (again.size() > kRecordSize && marker.size() > kRecordSize))
        << item << "\n"
        << again;
    EXPECT_EQ(allTime_, Sample(10)) << item;
    EXPECT_EQ(today_, CounterSet{}) << item;
    EXPECT_EQ(platform_.File("TALVOR.DAT"), saved) << item;
  }
}

TEST_F(StateFileTest, RotationBetweenOneFileMovesNothing) {
  platform_.SetFile("TODAY.TXT", "report");
  for (const char* daily : {"TODAY.TXT", ".\\TODAY.TXT"}) {
    RotateDailyReport(platform_, daily, "TODAY.TXT");
    EXPECT_EQ(platform_.File("TODAY.TXT"), "report") << daily;
  }
  EXPECT_EQ(platform_.FileNames(), std::vector<std::string>{"TODAY.TXT"});
}

TEST_F(StateFileTest, MissingOrEmptyStateIsNoState) {
  EXPECT_EQ(Load(), "no state");
  EXPECT_FALSE(platform_.Exists("TALVOR.DAT"));
  // Nothing is made only to be deleted again; the history is only looked
  // at.
  EXPECT_EQ(platform_.opened,
            std::vector<std::string>{"own-records TALVOR.HST"});
  platform_.SetFile("TALVOR.DAT", "");
  platform_.SetFile("TODAY.TXT", "report");
  EXPECT_EQ(Load(), "no state");
  EXPECT_FALSE(platform_.Exists("TALVOR.DAT"));
  EXPECT_EQ(platform_.File("TODAY.TXT"), "report");
  EXPECT_EQ(allTime_, CounterSet{});
  // A remembered record that reads NONE is a state like any other.
  platform_.SetFile("TALVOR.DAT",
                    "1.0\r\n" + NumberLines(Sample(10)) + "\"NONE  \"\r\n");
  EXPECT_EQ(Load(), "NONE");
}

TEST_F(StateFileTest, StateThatCannotBeMadeFailsTheTest) {
  platform_.openFailures["TALVOR.DAT"] = "Path/File access error";
  Failure failure = FailureOf([&] { Load(); });
  EXPECT_EQ(failure.Message(), "Path/File access error");
  EXPECT_EQ(failure.Where(), Location::kStateTest);
}

TEST_F(StateFileTest, VersionOneFileHasNoDayPart) {
  struct Case {
    std::string version;
    bool dated;
  } cases[] = {{"1.0", false},
               {"1", false},
               {"abc", false},
               {"  1.5", true},
               {"2.0", true}};
  for (const Case& c : cases) {
    // The dated items follow, but only a version above 1.0 reads them.
    const std::string state = c.version + "\r\n" + NumberLines(Sample(10)) +
                              "\"  MARKER  \"\r\n\"12-21-2026\"\r\n" +
                              NumberLines(Sample(100));
    platform_.SetFile("TALVOR.DAT", state);
    platform_.SetFile("TODAY.TXT", "report");
    today_.Reset();
    EXPECT_EQ(Load(), "MARKER") << c.version;
    EXPECT_EQ(allTime_, Sample(10)) << c.version;
    EXPECT_EQ(today_, CounterSet{}) << c.version;
    // Only the dated form can tell a change of day.
    EXPECT_EQ(loaded_.newDay, c.dated) << c.version;
    EXPECT_EQ(platform_.File("TALVOR.DAT"), state) << c.version;
  }
}

TEST_F(StateFileTest, VersionOneFileIsSavedDated) {
  platform_.SetFile("TALVOR.DAT",
                    "1.0\r\n" + NumberLines(Sample(10)) + "\"MARKER\"\r\n");
  std::string marker = Load();
  SaveState(platform_, allTime_, today_, Record("NEXT"), SavedForm::kDated);
  EXPECT_EQ(platform_.File("TALVOR.DAT"),
            "2.0\r\n" + NumberLines(Sample(10)) + "\"" + Record("NEXT") +
                "\"\r\n\"12-22-2026\"\r\n" + NumberLines(CounterSet{}));
}

TEST_F(StateFileTest, EveryTruncationFailsOrLoadsAsItsPlaceSays) {
  SaveState(platform_, Sample(10), Sample(100), Record("NEWEST"),
            SavedForm::kDated);
  const std::string whole = platform_.File("TALVOR.DAT");
  // Where the date item and the last counter's line begin.
  const std::size_t date = whole.find("\"12-22-2026\"");
  const std::size_t lastLine = whole.rfind("\r\n", whole.size() - 3) + 2;
  enum Outcome { kFails, kNewDay, kLoads };
  for (std::size_t size = 1; size < whole.size(); ++size) {
    // Cut before the date, the file ends before an item; cut in the date, it
    // is another day's; once the date is whole, today's counters run short,
    // until the last line has begun (its "-" alone reads as 0).
    Outcome expected = size <= date       ? kFails
                       : size < date + 11 ? kNewDay
                       : size <= lastLine ? kFails
                                          : kLoads;
    platform_.SetFile("TALVOR.DAT", whole.substr(0, size));
    loaded_ = LoadedState{};
    std::string failure = LoadFailure();
    EXPECT_EQ(failure,
              expected == kFails ? "Input past end of file" : "no failure")
        << size;
    EXPECT_EQ(loaded_.newDay, expected == kNewDay) << size;
    EXPECT_EQ(platform_.File("TALVOR.DAT"), whole.substr(0, size)) << size;
  }
}

// An end-of-file mark before the first item ends the file's text there: the
// run finds it cut short and changes nothing, talvor-trends finds no state.
TEST_F(StateFileTest, EndOfFileMarkBeforeTheFirstItemIsCutShort) {
  for (const std::string& text :
       {std::string("\x1a"), std::string("\x1a \"\r\n2-12\"2\n 0")}) {
    platform_.SetFile("TALVOR.DAT", text);
    EXPECT_EQ(LoadFailure(), "Input past end of file");
    EXPECT_EQ(platform_.File("TALVOR.DAT"), text);
    EXPECT_FALSE(ReadStoredState(platform_).has_value());
  }
}

TEST_F(StateFileTest, CounterBeyondSixteenBitsIsOverflow) {
  platform_.SetFile("TALVOR.DAT", "2.0\r\n 40000 \r\n");
  EXPECT_EQ(LoadFailure(), "Overflow");
}

// Saves `record` as the newest record and loads the marker back.
class MarkerTest : public StateFileTest {
 protected:
  // Saves `record` as the newest record of a dated state and loads the
  // marker back, checking that every other item still reads as written.
  std::string RoundTrip(const std::string& record) {
    SaveState(platform_, Sample(10), Sample(100), record, SavedForm::kDated);
    std::string marker = Load();
    EXPECT_EQ(allTime_, Sample(10));
    EXPECT_EQ(today_, Sample(100));
    return marker;
  }
};

TEST_F(MarkerTest, PlainRecordsUseTheQuotedLine) {
  std::string record = Record("12:01 01 BEA, OF TOWN, ST (2400)");
  EXPECT_EQ(RoundTrip(record), record);
  EXPECT_NE(platform_.File("TALVOR.DAT").find("\"" + record + "\"\r\n"),
            std::string::npos);
  // Trailing blanks go, and the rest still begins the record.
  std::string noLineEnd = std::string("ENDS IN BLANKS").append(65, ' ');
  EXPECT_EQ(RoundTrip(noLineEnd), "ENDS IN BLANKS");
  // NULs filling a short last record are stored and dropped on reading.
  std::string filled = std::string("SHORT LAST").append(69, '\0');
  EXPECT_EQ(RoundTrip(filled), "SHORT LAST");
  EXPECT_NE(platform_.File("TALVOR.DAT").find("\"" + filled + "\""),
            std::string::npos);
}

TEST_F(MarkerTest, RecordsTheQuotedLineCannotCarryReadBackWhole) {
  struct Case {
    std::string record;
    std::string marker;
  } cases[] = {
      {Record("SAID \"HELLO\" AND LEFT"), Record("SAID \"HELLO\" AND LEFT")},
      {Record("END MARK \x1a HERE"), Record("END MARK \x1a HERE")},
      {Record("  LEADING BLANKS"), Record("  LEADING BLANKS")},
      {Record(std::string("NUL\0INSIDE", 10)),
       Record(std::string("NUL\0INSIDE", 10))},
      {std::string(79, '"'), std::string(79, '"')},
      // A short last record keeps only its bytes before the NUL fill, so
      // that it still begins the record once the rest has been written.
      {std::string(" 9:55 \"PART").append(68, '\0'), " 9:55 \"PART"},
      // NULs alone must not become an empty marker, which every record
      // would match.
      {std::string(79, '\0'), std::string(79, '\0')},
  };
  for (const Case& c : cases) {
    std::string marker = RoundTrip(c.record);
    EXPECT_EQ(marker, c.marker);
    EXPECT_TRUE(MatchesStopMarker(c.record, marker));
  }
  EXPECT_FALSE(MatchesStopMarker(Record("ANY RECORD"), std::string(79, '\0')));
}

TEST_F(StateFileTest, SaveThatFailsKeepsTheOldFile) {
  SaveState(platform_, Sample(10), Sample(100), Record("OLD"),
            SavedForm::kDated);
  const std::string old = platform_.File("TALVOR.DAT");
  platform_.diskSpace = 100;
  Failure failure = FailureOf([&] {
    SaveState(platform_, Sample(20), Sample(200), Record("NEW"),
              SavedForm::kDated);
  });
  EXPECT_EQ(failure.Message(), "Disk full");
  EXPECT_EQ(failure.Where(), Location::kStateSave);
  EXPECT_EQ(platform_.File("TALVOR.DAT"), old);
  EXPECT_EQ(platform_.FileNames(), std::vector<std::string>{"TALVOR.DAT"});
}

TEST_F(StateFileTest,
       RotationMovesTheDailyReportAndWithoutOneKeepsThePrevious) {
  platform_.SetFile("TODAY.TXT", "the day's report");
  platform_.SetFile("YESTERDAY.TXT", "older report");
  Rotate();
  EXPECT_EQ(platform_.File("YESTERDAY.TXT"), "the day's report");
  EXPECT_FALSE(platform_.Exists("TODAY.TXT"));
  Rotate();
  EXPECT_EQ(platform_.File("YESTERDAY.TXT"), "the day's report");
  platform_.Remove("YESTERDAY.TXT");
  Rotate();
  EXPECT_EQ(platform_.File("YESTERDAY.TXT"), "");
  EXPECT_FALSE(platform_.Exists("TODAY.TXT"));
}

TEST_F(StateFileTest, RotationFailuresAreReportedWithNothingRemoved) {
  platform_.SetFile("TODAY.TXT", "report");
  platform_.SetFile("YESTERDAY.TXT", "the day before");
  platform_.renameFailure = "Rename across disks";
  Failure failure = FailureOf([&] { Rotate(); });
  EXPECT_EQ(failure.Message(), "Rename across disks");
  EXPECT_EQ(failure.Where(), Location::kRotateDailyReport);
  EXPECT_EQ(platform_.File("YESTERDAY.TXT"), "the day before");
  EXPECT_EQ(platform_.File("TODAY.TXT"), "report");
}

TEST_F(StateFileTest, DeviceAtEitherNameIsNeverMovedOrReplaced) {
  const std::string notKept =
      "talvor: YESTERDAY.TXT is a device, a pipe or a socket, which is never "
      "replaced: the day's report TODAY.TXT is not kept";
  struct {
    const char* device;
    const char* daily;  // null: no daily report
    std::vector<std::string> said;
  } const cases[] = {
      {"TODAY.TXT", "", {}},
      {"YESTERDAY.TXT", "report", {notKept}},
      {"YESTERDAY.TXT", nullptr, {}},
  };
  for (const auto& c : cases) {
    platform_ = FakePlatform();
    platform_.devices.insert(c.device);
    platform_.SetFile(c.device, "");
    if (c.daily != nullptr) platform_.SetFile("TODAY.TXT", c.daily);
    Rotate();
    EXPECT_EQ(platform_.errorLines, c.said) << c.device;
    EXPECT_TRUE(platform_.Exists(c.device)) << c.device;
    if (c.daily != nullptr) {
      EXPECT_EQ(platform_.File("TODAY.TXT"), c.daily) << c.device;
    }
    EXPECT_EQ(platform_.Exists("YESTERDAY.TXT"),
              std::string(c.device) == "YESTERDAY.TXT")
        << c.device;
  }
}

// A platform whose replacement files kill the process at a chosen write, or
// when they are closed, to stand for a crash or a power cut mid-save.
class KillingPlatform : public RealPlatform {
 public:
  explicit KillingPlatform(int killAt) : killAt_(killAt) {}
  std::unique_ptr<Replacement> OpenReplacement(std::string_view path,
                                               Reach reach) override {
    return std::make_unique<Killing>(RealPlatform::OpenReplacement(path, reach),
                                     killAt_);
  }

 private:
  class Killing : public Replacement {
   public:
    Killing(std::unique_ptr<Replacement> file, int killAt)
        : file_(std::move(file)), left_(killAt) {}
    void Write(std::string_view bytes) override {
      if (left_-- == 0) ::raise(SIGKILL);
      file_->Write(bytes);
    }
    void StartSync() override {
      if (left_-- == 0) ::raise(SIGKILL);
      file_->StartSync();
    }
    void Sync() override {
      if (left_-- == 0) ::raise(SIGKILL);
      file_->Sync();
    }
    void Commit() override {
      if (left_-- == 0) ::raise(SIGKILL);
      file_->Commit();
    }
    void SyncDirectory() override {
      if (left_-- == 0) ::raise(SIGKILL);
      file_->SyncDirectory();
    }
    std::string Directory() const override { return file_->Directory(); }

   private:
    std::unique_ptr<Replacement> file_;
    int left_;
  };
  int killAt_;
};

TEST(StateFileOnDisk, KilledSaveLeavesTheOldFile) {
  namespace fs = std::filesystem;
  ScopedTempDir dir;
  const std::string old = "2.0\r\n" + NumberLines(Sample(1)) +
                          "\"OLD\"\r\n\"12-21-2026\"\r\n" +
                          NumberLines(Sample(2));
  ScopedTempDir::Write("TALVOR.DAT", old);
  // The write of the whole file, the start of its sync, the sync and the
  // commit: every point of the save up to the rename is cut once.
  for (int killAt = 0; killAt <= 3; ++killAt) {
    pid_t child = ::fork();
    if (child == 0) {
      KillingPlatform platform(killAt);
      SaveState(platform, Sample(3), Sample(4), Record("NEW"),
                SavedForm::kDated);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << killAt;
    EXPECT_EQ(ScopedTempDir::Read("TALVOR.DAT"), old) << killAt;
  }
  // The next save completes and replaces a temporary left by a killed one.
  ScopedTempDir::Write("TALVOR.DAT.tmp", "junk left by a crash");
  RealPlatform platform;
  SaveState(platform, Sample(3), Sample(4), Record("NEW"), SavedForm::kDated);
  EXPECT_NE(ScopedTempDir::Read("TALVOR.DAT"), old);
  EXPECT_EQ(ScopedTempDir::Read("TALVOR.DAT").substr(0, 5), "2.0\r\n");
  EXPECT_FALSE(fs::exists("TALVOR.DAT.tmp"));
}

}  // namespace
}  // namespace talvor
