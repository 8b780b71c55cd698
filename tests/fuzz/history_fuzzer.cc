// A whole run on a board whose history TALVOR.HST holds any bytes. The board
// was saved the day before by two runs, and its caller log has that day's
// records and today's, a dropped carrier among them, with a dropped-carrier
// list. Whatever the history holds, the run ends well and leaves every other
// file as the same run leaves it on the board without a history; a history
// it finds damaged is kept aside byte for byte, and of one it can read it
// keeps everything before the last line. The history it leaves can be read
// to its end, its last line names the state now in place and follows the
// line before it.
//
// One history can change the list all the same: a last line that tells of
// a commit from the board's own state that never took place, with the list
// holding what that commit appended. Its drop lines are taken back, and the
// run leaves what it leaves on the board with the list put back that way.
//
// Input: the bytes of TALVOR.HST. The seeds in corpus/history/ are
// histories that runs left: the board's own, one killed in the change of
// day, one of another board, and an empty one; and the board's own with its
// last line torn or damaged, or followed by a line of a commit that never
// took place, whose drop line is on the list, or with a line dated days
// before the line ahead of it (the clock set back).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/run.h"
#include "fake_platform.h"
#include "fuzz_checks.h"
#include "records.h"
#include "stats/fingerprint.h"
#include "stats/history.h"
#include "stats/state_file.h"
#include "textio/hex_text.h"
#include "trends/trends.h"

namespace talvor::fuzz {
namespace {

using Files = std::map<std::string, std::string>;

constexpr std::string_view kListPath = "DROPPED.TXT";
const std::string kSetAsideName = std::string(kDamagedHistoryName) + "-1";

// The records of the day before, in two runs, and today's.
std::string MorningRecords() {
  return Record("08:10 01       ANNA BERG (OSLO, NO) (2400) (GR)") +
         Record("08:12          Message Left to SYSOP") +
         Record("08:20 01       ANNA BERG Logged Off");
}

std::string EveningRecords() {
  return Record("17:02 02       CARL DUNN (PARIS, TX) (9600) (NG) (New)") +
         Record("17:05          Download: GAMES.ZIP Complete") +
         Record("17:09 02       CARL DUNN Dropped Carrier");
}

std::string TodaysRecords() {
  return Record("09:30 01       DORA FALK (BERN, CH) (1200) (GR)") +
         Record("09:31          Viewed Bulletin 3") +
         Record("09:44 01       DORA FALK Dropped Carrier") +
         Record("10:15 03       EMIL GRAY (LIMA, OH) (2400) (GR)") +
         Record("10:40 03       EMIL GRAY Logged Off");
}

void RunOnce(FakePlatform& platform) {
  const int status = RunTalvor(platform, {});
  if (status != 0) std::fputs(platform.screen.report.c_str(), stderr);
  Require(status == 0, "the run ends with status 0");
}

// The board as its runs of the day before left it, with the history they
// wrote, and today's records in its log. The list was there before them,
// with an end mark after its last line.
FakePlatform BoardWithItsHistory() {
  FakePlatform platform;
  platform.SetFile("TALVOR.CFG",
                   "The Lantern Room\r\nsysop\r\nCALLER.LOG\r\nALLTIME.TXT\r\n"
                   "TODAY.TXT\r\nYESTERDAY.TXT\r\n" +
                       std::string(kListPath) + "\r\n");
  platform.SetFile(kListPath, "OLD CALLER \r\n\x1a");
  platform.today = {2026, 12, 21};
  platform.hour = 9;
  platform.SetFile("CALLER.LOG", MorningRecords());
  RunOnce(platform);
  platform.hour = 18;
  platform.SetFile("CALLER.LOG", MorningRecords() + EveningRecords());
  RunOnce(platform);
  platform.today = {2026, 12, 22};
  platform.hour = 12;
  platform.SetFile("CALLER.LOG",
                   MorningRecords() + EveningRecords() + TodaysRecords());
  return platform;
}

const FakePlatform& Board() {
  static const FakePlatform board = [] {
    FakePlatform platform = BoardWithItsHistory();
    platform.Remove(kHistoryFileName);
    return platform;
  }();
  return board;
}

const std::string& BoardState() {
  static const std::string state = FingerprintOf(Board().File(kStateFileName));
  return state;
}

// The files of the platform besides the history and a damaged one kept.
Files OtherFiles(const FakePlatform& platform) {
  Files files = FilesOf(platform);
  files.erase(std::string(kHistoryFileName));
  files.erase(kSetAsideName);
  return files;
}

// The other files that the run leaves on the board with this list.
Files ReferenceFiles(const std::string& list) {
  FakePlatform platform = Board();
  platform.SetFile(kListPath, list);
  RunOnce(platform);
  return OtherFiles(platform);
}

// The list as a commit from the board's state that never took place leaves
// it once taken back: when the history's last line tells of one in this
// list, and the list holds what that commit appended, whole or cut short.
std::optional<std::string> ListTakenBack(const HistoryTail& tail) {
  if (!tail.damage.empty() || !tail.last || !tail.last->drops ||
      tail.last->state == BoardState()) {
    return std::nullopt;
  }
  const std::optional<std::string> from =
      tail.last->baseline ? tail.last->baseline->from
      : tail.beforeLast   ? std::optional(tail.beforeLast->state)
                          : std::nullopt;
  const DropAppend& drops = *tail.last->drops;
  const std::string list = Board().File(kListPath);
  const auto start =
      drops.before - static_cast<std::int64_t>(drops.overwritten.size());
  // Only the list the line names, holding what its append left there.
  if (from != BoardState() ||
      drops.file != "fake:" + HexText(kListPath, HexCase::kLower) ||
      start < 0 || start > static_cast<std::int64_t>(list.size()) ||
      !HoldsAppend(drops, std::string_view(list).substr(
                              static_cast<std::size_t>(start)))) {
    return std::nullopt;
  }
  return list.substr(0, static_cast<std::size_t>(drops.before) -
                            drops.overwritten.size()) +
         drops.overwritten;
}

}  // namespace
}  // namespace talvor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace talvor;
  using namespace talvor::fuzz;
  static const Files reference = ReferenceFiles(Board().File(kListPath));
  const std::string history(reinterpret_cast<const char*>(data), size);
  const HistoryTail given =
      SplitHistoryTail(static_cast<std::int64_t>(size), history);

  FakePlatform platform = Board();
  platform.SetFile(kHistoryFileName, history);
  // talvor-trends reads any history to its end, skipping what is damaged;
  // it refuses one that names no state of this board, and changes nothing.
  {
    const Files before = OtherFiles(platform);
    try {
      const Trends trends = ReadTrends(platform, {});
      // A clock set back is said once more, for the whole history.
      Require(trends.skippedLines + trends.brokenLines +
                      (trends.clockSetBack ? 1 : 0) ==
                  static_cast<std::int64_t>(platform.errorLines.size()),
              "each damaged line, and each out of its chain, is said once, "
              "and a clock set back once");
    } catch (const Failure& failure) {
      Require(failure.File() == kHistoryFileName,
              "talvor-trends fails only for the history of another board");
    }
    Require(OtherFiles(platform) == before &&
                platform.File(kHistoryFileName) == history,
            "talvor-trends changes nothing");
    platform.errorLines.clear();
  }
  RunOnce(platform);

  const std::optional<std::string> list = ListTakenBack(given);
  Require(OtherFiles(platform) == (list ? ReferenceFiles(*list) : reference),
          "the run leaves the other files as it does without a history");

  const std::string after = platform.File(kHistoryFileName);
  if (platform.Exists(kSetAsideName)) {
    Require(platform.File(kSetAsideName) == history,
            "a damaged history is kept as it was");
  } else {
    Require(given.damage.empty() &&
                after.starts_with(history.substr(
                    0, static_cast<std::size_t>(given.lastStart))),
            "a damaged history is set aside, and one that is not keeps all "
            "before its last line");
  }

  const HistoryTail tail =
      SplitHistoryTail(static_cast<std::int64_t>(after.size()), after);
  Require(tail.damage.empty() && tail.last &&
              tail.whole == static_cast<std::int64_t>(after.size()),
          "the history the run leaves can be read to its end");
  Require(tail.last->state == FingerprintOf(platform.File(kStateFileName)),
          "the history's last line names the state in place");
  Require(!tail.beforeLast || !BreaksChain(*tail.last, *tail.beforeLast),
          "the history's last line follows the line before it");
  return 0;
}
