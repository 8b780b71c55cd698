#include "app/run.h"

#include <memory>
#include <new>
#include <optional>
#include <string>

#include "app/configuration.h"
#include "build_settings.h"
#include "platform/failure.h"
#include "report/report.h"
#include "scan/caller_log.h"
#include "stats/counter_set.h"
#include "stats/state_file.h"

namespace talvor {
namespace {

constexpr std::string_view kModuleName = "TALVOR20";
constexpr std::string_view kOutOfMemory = "Out of memory";

// Lines appended to a file at the end of a run, taken back unless the run
// commits.
class PendingAppend {
 public:
  PendingAppend() = default;
  ~PendingAppend() {
    if (file_) file_->Restore();
  }
  PendingAppend(const PendingAppend&) = delete;
  PendingAppend& operator=(const PendingAppend&) = delete;

  // Appends `lines`; they are on the disk after Flush().
  void Append(std::unique_ptr<AppendFile> file, std::string_view lines) {
    file_ = std::move(file);
    file_->Write(lines);
    file_->StartFlush();
  }
  void Flush() {
    if (file_) file_->Flush();
  }
  void Keep() { file_.reset(); }

 private:
  std::unique_ptr<AppendFile> file_;
};

// The end of a run that found new records, once both reports are written
// beside the old ones: the new state is written beside the old one too, the
// dropped-carrier lines are appended to their list, and all of them are put
// on the disk. Then the reports are renamed into place, and renaming the new
// state over the old one commits the run. When anything fails before that
// rename is done, the list is put back as it was and what is not in place
// yet is removed, so the next run finds the state and the list as this one
// did, and writes the same reports. From the append to the rename a request
// to stop the program waits: stopped in between, the run would leave lines
// in the list that its next try appends once more.
void CommitRun(Platform& platform, std::string_view dropLogPath,
               const ScanResult& scan, const NewReports& reports,
               const CounterSet& allTime, const CounterSet& today,
               SavedForm form, const std::optional<Date>& heldDate) {
  // Ends last, once the list is put back or kept and the new state is in
  // place or removed.
  std::unique_ptr<InterruptHold> interrupts;
  std::unique_ptr<Replacement> state =
      WriteState(platform, allTime, today, scan.newestRecord, form, heldDate);
  PendingAppend dropLines;
  if (!scan.dropLines.empty()) {
    interrupts = platform.HoldInterrupts();
    StepScope step(Location::kDropLogAppend);
    dropLines.Append(platform.OpenAppend(dropLogPath), scan.dropLines);
  }
  // Every file is on its way to the disk already, so the waits overlap.
  {
    StepScope step(Location::kStateSave);
    state->Flush();
  }
  {
    StepScope step(Location::kDropLogAppend);
    dropLines.Flush();
  }
  {
    StepScope step(Location::kAllTimeReport);
    reports.allTime->Flush();
  }
  {
    StepScope step(Location::kDailyReport);
    reports.daily->Flush();
  }
  {
    StepScope step(Location::kReportsInPlace);
    for (Replacement* report : {reports.allTime.get(), reports.daily.get()}) {
      report->Rename();
      // One sync of the state's directory puts the renames made there on
      // the disk in order; a report elsewhere must be there first.
      if (report->Directory() != state->Directory()) report->SyncDirectory();
    }
  }
  {
    StepScope step(Location::kStateSave);
    state->Rename();
  }
  // The run has counted: what fails from here on leaves it counted.
  dropLines.Keep();
  StepScope step(Location::kStateDirectorySync);
  state->SyncDirectory();
}

// The run from the configuration on; returns at each of the normal ends.
void RunSteps(Platform& platform, std::span<const std::string_view> arguments) {
  RunConfig config;
  {
    StepScope step(Location::kConfiguration);
    config = ReadConfiguration(platform, ConfigurationPath(arguments));
  }
  {
    StepScope step(Location::kCallerLogGate);
    if (platform.OpenRecords(config.callerLogPath)->Size() == 0) return;
  }
  CounterSet allTime;
  CounterSet today;
  const LoadedState loaded =
      LoadState(platform,
                {.dailyReportPath = config.dailyReportPath,
                 .previousReportPath = config.previousReportPath},
                allTime, today);
  // Without a state the walk goes down to a record that begins with NONE.
  ScanResult scan =
      ScanCallerLog(platform,
                    {.callerLogPath = config.callerLogPath,
                     .dropLogPath = config.dropLogPath},
                    loaded.stopMarker.value_or(std::string(kNoMarker)),
                    allTime, today);
  if (scan.noNewRecords) return;
  const NewReports reports =
      WriteReports(platform,
                   {.bbsName = config.bbsName,
                    .allTimeReportPath = config.allTimeReportPath,
                    .dailyReportPath = config.dailyReportPath,
                    .heldDate = loaded.heldDate},
                   allTime, today);
  CommitRun(platform, config.dropLogPath, scan, reports, allTime, today,
            loaded.stopMarker ? SavedForm::kDated : SavedForm::kFirstRun,
            loaded.heldDate);
}

void ReportFailure(Platform& platform, std::string_view message,
                   Location where) {
  std::string report = "\n";
  report += message;
  report += " in module ";
  report += kModuleName;
  report += " at address ";
  report += LocationCode(where);
  report += "\n";
  platform.GetScreen().WriteReport(report);
  platform.AwaitKeyAtConsole();
}

}  // namespace

int RunTalvor(Platform& platform, std::span<const std::string_view> arguments) {
  Screen& screen = platform.GetScreen();
  int status = 0;
  // Held from before the first file of the run is touched to its end.
  std::unique_ptr<BoardLock> lock;
  try {
    StepScope step(Location::kStart);
    screen.Clear();
    screen.WriteLine(kProgramTitle);
    screen.WriteLine(kMakerNotice);
    {
      StepScope lockStep(Location::kBoardLock);
      lock = platform.LockBoard();
    }
    RunSteps(platform, arguments);
  } catch (const Failure& failure) {
    // Every file of the run is closed by now, with what was written kept.
    // A run that waits for a key must not hold up the next one.
    lock.reset();
    ReportFailure(platform, failure.Message(), failure.Where());
    status = 1;
  } catch (const std::bad_alloc&) {
    // The step that ran out of memory is still the current one.
    lock.reset();
    ReportFailure(platform, kOutOfMemory, CurrentStep());
    status = 1;
  }
  screen.Finish();
  return status;
}

}  // namespace talvor
