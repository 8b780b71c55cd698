// talvor-trends: the board's history as bulletins, a web page and figures
// for other programs.
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "platform/failure.h"
#include "platform/real_platform.h"
#include "trends/bulletins.h"
#include "trends/command_line.h"
#include "trends/exports.h"
#include "trends/html_page.h"
#include "trends/trends.h"
#include "trends/trends_model.h"

namespace talvor {
namespace {

std::string Render(const TrendsOutput& output, const BoardFigures& figures,
                   BarStyle style) {
  const TrendsModel& model = figures.model;
  switch (output.kind) {
    case TrendsOutput::kDays:
      return DaysBulletin(model, style);
    case TrendsOutput::kMonths:
      return MonthsBulletin(model, style);
    case TrendsOutput::kHours:
      return HoursBulletin(model, style);
    case TrendsOutput::kTotals:
      return TotalsBulletin(model, style);
    case TrendsOutput::kHtml:
      return HtmlPage(std::span(&figures, 1));
    case TrendsOutput::kPrometheus:
      return PrometheusText(model);
    case TrendsOutput::kCsv:
      return CsvText(model);
    case TrendsOutput::kJson:
      return JsonText(model);
  }
  return {};
}

int Run(const TrendsRequest& request) {
  RealPlatform platform(kLockWait, "talvor-trends");
  try {
    if (!request.board.empty()) {
      FileScope file(request.board);
      platform.EnterDirectory(request.board);
    }
    // Run as root, it reads and writes as the board's account.
    std::unique_ptr<Account> account;
    {
      FileScope file(request.configurationPath);
      account = platform.ActAsOwnerOf(request.configurationPath);
    }
    const BoardFigures figures{
        request.board,
        ModelOf(ReadTrends(platform,
                           {.configurationPath = request.configurationPath}))};
    const BarStyle style = request.cp437 ? BarStyle::kCp437 : BarStyle::kAscii;
    // Another talvor-trends may write the same files: the outputs are
    // replaced one run at a time, each beside itself under one name.
    std::unique_ptr<BoardLock> writing;
    {
      FileScope board(".");
      writing = platform.LockBoard();
    }
    for (const TrendsOutput& output : request.outputs) {
      const std::string bytes = Render(output, figures, style);
      FileScope file(output.path);
      if (output.path == "-") {
        platform.WriteOutput(bytes);
        continue;
      }
      // Replaced in one step: a reader never meets half a file.
      std::unique_ptr<Replacement> file_ =
          platform.OpenReplacement(output.path);
      file_->Write(bytes);
      file_->Sync();
      file_->Commit();
      file_->SyncDirectory();
    }
  } catch (const Failure& failure) {
    std::string line = "talvor-trends: ";
    if (!failure.File().empty()) line += failure.File() + ": ";
    line += failure.Explanation();
    platform.WriteErrorLine(line);
    return 1;
  } catch (const std::bad_alloc&) {
    platform.WriteErrorLine("talvor-trends: " + std::string(kOutOfMemory));
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace talvor

int main(int argc, char** argv) {
  const talvor::TrendsRequest request = talvor::TrendsRequestOf(argc, argv);
  switch (request.action) {
    case talvor::TrendsRequest::kHelp:
    case talvor::TrendsRequest::kVersion: {
      const std::string text = request.action == talvor::TrendsRequest::kHelp
                                   ? talvor::TrendsUsage()
                                   : talvor::TrendsVersion();
      std::fwrite(text.data(), 1, text.size(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    case talvor::TrendsRequest::kWrong:
      std::fprintf(stderr, "talvor-trends: %s\n", request.problem.c_str());
      return 1;
    case talvor::TrendsRequest::kRun:
      break;
  }
  return talvor::Run(request);
}
