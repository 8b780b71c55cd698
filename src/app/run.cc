#include "app/run.h"

#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/configuration.h"
#include "board/configuration.h"
#include "build_settings.h"
#include "platform/failure.h"
#include "platform/pending_append.h"
#include "report/report.h"
#include "scan/caller_log.h"
#include "stats/counter_set.h"
#include "stats/fingerprint.h"
#include "stats/history.h"
#include "stats/state_file.h"

namespace talvor {
namespace {

constexpr std::string_view kModuleName = "TALVOR20";

// A report written beside the file it replaces, for a commit.
struct ReportToPlace {
  Replacement* file;
  const std::string& path;
  Location writing;
};

// The reports a commit renamed into places where no file stood. Unless
// kept, they are removed again, so that a change of day that fails before
// its state is in place leaves no new day's report for the next try to move
// aside as the last day's.
class NewlyPlacedReports {
 public:
  explicit NewlyPlacedReports(Platform& platform) : platform_(platform) {}
  ~NewlyPlacedReports() {
    for (const std::string& path : paths_) {
      // Best effort, as the commit is failing already: what the removal
      // throws gives way to the failure that unwinds.
      try {
        platform_.Remove(path);
      } catch (...) {
      }
    }
  }
  NewlyPlacedReports(const NewlyPlacedReports&) = delete;
  NewlyPlacedReports& operator=(const NewlyPlacedReports&) = delete;

  void Add(std::string_view path) { paths_.emplace_back(path); }
  // The commit took place: the reports stay.
  void Keep() { paths_.clear(); }

 private:
  Platform& platform_;
  std::vector<std::string> paths_;
};

// Puts every file of a commit on the disk: each is on its way there
// already, so the waits overlap. A file the run made elsewhere than beside
// the state has its name put on the disk too; beside it, the state
// directory's sync after the rename serves for both, in the order the names
// were made.
void PutOnTheDisk(const RunConfig& config, const WrittenState& state,
                  PendingAppend& historyLine, PendingAppend& dropAppend,
                  std::span<const ReportToPlace> reports, Location saving) {
  {
    StepScope step(saving);
    FileScope file(kStateFileName);
    state.file->Sync();
  }
  const std::string stateDirectory = state.file->Directory();
  {
    StepScope step(Location::kHistoryAppend);
    FileScope file(kHistoryFileName);
    historyLine.Sync();
    historyLine.SyncNameUnlessIn(stateDirectory);
  }
  {
    StepScope step(Location::kDropLogAppend);
    FileScope file(config.dropLogPath);
    dropAppend.Sync();
    dropAppend.SyncNameUnlessIn(stateDirectory);
  }
  for (const ReportToPlace& report : reports) {
    StepScope step(report.writing);
    FileScope file(report.path);
    report.file->Sync();
  }
}

// One commit of the state, once the reports and the new state are written
// beside the old files: the state's line is appended to the history and
// `dropLines` to their list, and all of them are put on the disk. Then the
// reports are renamed into place, and renaming the new state over the old
// one commits. When anything fails before that rename is done, the history
// and the list are put back as they were and what is not in place yet is
// removed, so the next run finds the state, the history and the list as this
// one did, and writes the same reports; at a change of day, so is a report
// renamed into a place where no file stood. A run killed in between leaves
// its history line naming a state that never came, which tells the next run
// to take that line, and the drop lines it lists, back (History::Recover). A
// request to stop the program waits from the first append to the rename.
void Commit(Platform& platform, const RunConfig& config, WrittenState written,
            HistoryLine& line, std::string_view dropLines,
            std::span<const ReportToPlace> reports, History& history) {
  const bool newDay = line.kind == CommitKind::kNewDay;
  // The steps of the state's sync and rename, and of the sync after it.
  const Location saving =
      newDay ? Location::kDayChangeSave : Location::kStateSave;
  const Location directorySync = newDay ? Location::kDayChangeDirectorySync
                                        : Location::kStateDirectorySync;
  // Ends last, once the list and the history are put back or kept and the
  // new state is in place or removed.
  const std::unique_ptr<InterruptHold> interrupts = platform.HoldInterrupts();
  const WrittenState state = std::move(written);
  std::unique_ptr<AppendFile> dropLog;
  if (!dropLines.empty()) {
    StepScope step(Location::kDropLogAppend);
    FileScope file(config.dropLogPath);
    dropLog = platform.OpenAppend(config.dropLogPath);
    // A device such as /dev/null keeps nothing that could be taken back.
    const std::string identity = dropLog->Identity();
    if (!identity.empty()) {
      line.drops = DropAppendOf(identity, dropLog->Start(),
                                dropLog->Overwritten(), dropLines);
    }
  }
  PendingAppend historyLine;
  history.Append(line, historyLine);
  PendingAppend dropAppend;
  if (dropLog) {
    StepScope step(Location::kDropLogAppend);
    FileScope file(config.dropLogPath);
    dropAppend.Append(std::move(dropLog), dropLines);
  }
  PutOnTheDisk(config, state, historyLine, dropAppend, reports, saving);
  NewlyPlacedReports placed(platform);
  for (const ReportToPlace& report : reports) {
    StepScope step(Location::kReportsInPlace);
    FileScope file(report.path);
    const bool takeBack = newDay && !platform.Exists(report.path);
    report.file->Commit();
    if (takeBack) placed.Add(report.path);
    // One sync of the state's directory puts the renames made there on
    // the disk in order; a report elsewhere must be there first.
    if (report.file->Directory() != state.file->Directory()) {
      report.file->SyncDirectory();
    }
  }
  FileScope file(kStateFileName);
  {
    StepScope step(saving);
    state.file->Commit();
  }
  // Committed: what fails from here on leaves it so.
  history.Committed(line);
  historyLine.Keep();
  dropAppend.Keep();
  placed.Keep();
  StepScope step(directorySync);
  state.file->SyncDirectory();
}

// The end of a run that found new records, once both reports are written
// beside the old ones: the new state, which remembers the newest record, and
// its line, committed with the reports and the dropped-carrier lines.
void CommitRun(Platform& platform, const RunConfig& config,
               const ScanResult& scan, const NewReports& reports,
               const CounterSet& allTime, const CounterSet& today,
               const LoadedState& loaded, History& history) {
  WrittenState state;
  {
    FileScope file(kStateFileName);
    state =
        WriteState(platform, allTime, today, scan.newestRecord,
                   loaded.stopMarker ? SavedForm::kDated : SavedForm::kFirstRun,
                   loaded.heldDate, loaded.readAt);
  }
  HistoryLine line;
  line.time = platform.Now();
  line.kind = CommitKind::kRun;
  line.state = state.fingerprint;
  line.added = scan.added;
  line.examined = scan.recordsExamined;
  line.missed = loaded.stopMarker && !scan.foundRemembered;
  line.log = scan.log;
  if (loaded.heldDate) line.time.date = *loaded.heldDate;
  const ReportToPlace toPlace[] = {
      {reports.allTime.get(), config.allTimeReportPath,
       Location::kAllTimeReport},
      {reports.daily.get(), config.dailyReportPath, Location::kDailyReport},
  };
  Commit(platform, config, std::move(state), line, scan.dropLines, toPlace,
         history);
}

// A new day, before the walk: the daily report is moved aside and the new
// day is committed at once, its report at zero and the state with today's
// date, the day's counters at zero and the marker as loaded, with its line
// in the history. A run that fails or is killed after the commit then finds
// today's date when it is tried again, and does not move the daily report a
// second time; one that fails before it finds the daily report moved
// already, and no report of the new day in its place.
void BeginNewDay(Platform& platform, const RunConfig& config,
                 const CounterSet& allTime, const LoadedState& loaded,
                 History& history) {
  const ReportSettings dailyReport{.bbsName = config.bbsName,
                                   .allTimeReportPath = {},
                                   .dailyReportPath = config.dailyReportPath,
                                   .heldDate = std::nullopt};
  if (const std::optional<Date>& killedOn = history.TookBackNewDay()) {
    // A change of day that was killed, or lost its power, before its commit
    // took place had moved the daily report aside already, and may have put
    // its new day's report, at zero and of its own date, in its place: that
    // is no day's last report, on whatever day it is tried again.
    ReportSettings killedDays = dailyReport;
    killedDays.heldDate = *killedOn;
    const std::string newDaysReport =
        DailyReportText(platform, killedDays, CounterSet{});
    StepScope step(Location::kRotateDailyReport);
    FileScope file(config.dailyReportPath);
    if (platform.Exists(config.dailyReportPath) &&
        FingerprintOfFile(platform, config.dailyReportPath) ==
            FingerprintOf(newDaysReport)) {
      platform.Remove(config.dailyReportPath);
    }
  }
  RotateDailyReport(platform, config.dailyReportPath,
                    config.previousReportPath);
  const std::unique_ptr<Replacement> report =
      WriteDailyReport(platform, dailyReport, CounterSet{});
  WrittenState state;
  {
    FileScope file(kStateFileName);
    state =
        WriteNewDayState(platform, allTime, *loaded.stopMarker, loaded.readAt);
  }
  HistoryLine line;
  line.time = platform.Now();
  line.kind = CommitKind::kNewDay;
  line.state = state.fingerprint;
  // The remembered record is the same.
  line.log = history.RememberedPlace();
  const ReportToPlace toPlace[] = {
      {report.get(), config.dailyReportPath, Location::kDailyReport},
  };
  Commit(platform, config, std::move(state), line, {}, toPlace, history);
}

// The dropped-carrier list when this run makes it: a run that fails before
// its commit removes it again, while it is still empty, so that a list is
// made only by a run that ends well.
class ListMadeByTheRun {
 public:
  ListMadeByTheRun(Platform& platform, const std::string& path)
      : platform_(platform), path_(path), made_(IsMissing(platform, path)) {}
  ~ListMadeByTheRun() {
    if (!made_ || kept_) return;
    // Best effort: the run is failing already.
    try {
      if (const std::unique_ptr<AppendedFile> list =
              platform_.OpenToTakeBack(path_);
          list == nullptr || list->Size() != 0) {
        return;
      }
      platform_.Remove(path_);
    } catch (const Failure&) {
    }
  }
  ListMadeByTheRun(const ListMadeByTheRun&) = delete;
  ListMadeByTheRun& operator=(const ListMadeByTheRun&) = delete;
  void Keep() { kept_ = true; }

 private:
  // A name that cannot be looked up fails the walk when it opens the list.
  static bool IsMissing(Platform& platform, const std::string& path) {
    try {
      return path != kNoDropLog && !platform.HasEntry(path);
    } catch (const Failure&) {
      return false;
    }
  }

  Platform& platform_;
  const std::string& path_;
  bool made_;
  bool kept_ = false;
};

// Tells of a caller log that the run did not find, as its name may be
// mistyped in the configuration.
void TellOfMissingLog(Platform& platform, Found found,
                      std::string_view configurationPath,
                      std::string_view callerLogPath) {
  const std::string where = "line 3 of " + std::string(configurationPath);
  switch (found) {
    case Found::kExisting:
      return;
    case Found::kMadeEmpty:
      platform.GetScreen().WriteNote("Made an empty caller log " +
                                     std::string(callerLogPath) + " (is " +
                                     where + " right?)");
      return;
    case Found::kLinkToNothing:
      platform.GetScreen().WriteNote("The caller log " +
                                     std::string(callerLogPath) +
                                     " is a link to no file (" + where + ")");
      return;
  }
}

// The run from the configuration on; returns at each of the normal ends.
void RunSteps(Platform& platform, const std::string& configurationPath) {
  // What fails without a file of its own (the board's name) is told of the
  // configuration.
  FileScope configurationFile(configurationPath);
  RunConfig config;
  {
    StepScope step(Location::kConfiguration);
    config = ReadConfiguration(platform, configurationPath);
  }
  {
    StepScope step(Location::kCallerLogGate);
    FileScope file(config.callerLogPath);
    const std::unique_ptr<RecordFile> log =
        platform.OpenRecords(config.callerLogPath);
    TellOfMissingLog(platform, log->HowFound(), configurationPath,
                     config.callerLogPath);
    if (log->Size() == 0) return;
  }
  CounterSet allTime;
  CounterSet today;
  History history(platform, config.dropLogPath);
  const LoadedState loaded = LoadState(platform, allTime, today, history);
  if (loaded.newDay) BeginNewDay(platform, config, allTime, loaded, history);
  ListMadeByTheRun madeList(platform, config.dropLogPath);
  // Without a state the walk goes down to a record that begins with NONE.
  ScanResult scan =
      ScanCallerLog(platform,
                    {.callerLogPath = config.callerLogPath,
                     .dropLogPath = config.dropLogPath},
                    loaded.stopMarker.value_or(std::string(kNoMarker)), allTime,
                    today, history.RememberedPlace());
  if (scan.noNewRecords) {
    madeList.Keep();
    return;
  }
  const NewReports reports =
      WriteReports(platform,
                   {.bbsName = config.bbsName,
                    .allTimeReportPath = config.allTimeReportPath,
                    .dailyReportPath = config.dailyReportPath,
                    .heldDate = loaded.heldDate},
                   allTime, today);
  CommitRun(platform, config, scan, reports, allTime, today, loaded, history);
  madeList.Keep();
}

// A name for one line of text: control bytes as "?", and a name of more
// than 160 bytes shortened in its middle.
std::string Shown(std::string_view name) {
  constexpr std::size_t kLongest = 160;
  std::string shown(name.size() <= kLongest ? name : name.substr(0, 100));
  if (name.size() > kLongest) {
    shown += "...";
    shown += name.substr(name.size() - 57);
  }
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

// The failure report on the screen, then, on standard error, the file it
// concerns, as named and as found, and what went wrong in the system's
// words or the program's.
void ReportFailure(Platform& platform, std::string_view message, Location where,
                   const std::string& file, const std::string& explanation) {
  std::string report = "\n";
  report += message;
  report += " in module ";
  report += kModuleName;
  report += " at address ";
  report += LocationCode(where);
  report += "\n";
  platform.GetScreen().WriteFailureReport(report);
  std::string line = "talvor: ";
  if (!file.empty()) {
    std::string found;
    try {
      found = platform.Describe(file);
    } catch (const Failure&) {
      found = file;
    }
    line += Shown(file) + " (" + Shown(found) + "): ";
  }
  line += explanation;
  platform.WriteErrorLine(line);
  platform.AwaitKeyAtConsole();
}

}  // namespace

int RunTalvor(Platform& platform, std::span<const std::string_view> arguments) {
  Screen& screen = platform.GetScreen();
  int status = 0;
  // A run as root acts as the board's account from before it opens any of
  // the board's files to its end.
  std::unique_ptr<Account> account;
  // Held from before the first file of the run is touched to its end.
  std::unique_ptr<BoardLock> lock;
  try {
    StepScope step(Location::kStart);
    screen.Clear();
    screen.WriteLine(kProgramTitle);
    screen.WriteLine(kMakerNotice);
    const std::string configurationPath = ConfigurationPath(arguments);
    {
      StepScope accountStep(Location::kBoardAccount);
      FileScope configuration(configurationPath);
      account = platform.ActAsOwnerOf(configurationPath);
    }
    {
      StepScope lockStep(Location::kBoardLock);
      FileScope board(".");
      lock = platform.LockBoard();
    }
    RunSteps(platform, configurationPath);
  } catch (const Failure& failure) {
    // Every file of the run is closed by now, with what was written kept.
    // A run that waits for a key must not hold up the next one.
    lock.reset();
    ReportFailure(platform, failure.Message(), failure.Where(), failure.File(),
                  failure.Explanation());
    status = 1;
  } catch (const std::bad_alloc&) {
    // The step and the file that ran out of memory are still the current
    // ones.
    lock.reset();
    ReportFailure(platform, kOutOfMemory, CurrentStep(), CurrentFile(),
                  std::string(PlainWords(kOutOfMemory, CurrentStep())));
    status = 1;
  }
  screen.Finish();
  return status;
}

}  // namespace talvor
