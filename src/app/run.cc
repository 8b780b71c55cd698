#include "app/run.h"

#include <new>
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
  std::string stopMarker =
      LoadState(platform,
                {.dailyReportPath = config.dailyReportPath,
                 .previousReportPath = config.previousReportPath},
                allTime, today);
  ScanResult scan = ScanCallerLog(platform,
                                  {.callerLogPath = config.callerLogPath,
                                   .dropLogPath = config.dropLogPath},
                                  stopMarker, allTime, today);
  if (scan.noNewRecords) return;
  WriteReports(platform,
               {.bbsName = config.bbsName,
                .allTimeReportPath = config.allTimeReportPath,
                .dailyReportPath = config.dailyReportPath},
               allTime, today);
  SaveState(platform, allTime, today, scan.newestRecord, stopMarker);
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
  try {
    StepScope step(Location::kStart);
    screen.Clear();
    screen.WriteLine(kProgramTitle);
    screen.WriteLine(kMakerNotice);
    RunSteps(platform, arguments);
  } catch (const Failure& failure) {
    // Every file of the run is closed by now, with what was written kept.
    ReportFailure(platform, failure.Message(), failure.Where());
    status = 1;
  } catch (const std::bad_alloc&) {
    // The step that ran out of memory is still the current one.
    ReportFailure(platform, kOutOfMemory, CurrentStep());
    status = 1;
  }
  screen.Finish();
  return status;
}

}  // namespace talvor
