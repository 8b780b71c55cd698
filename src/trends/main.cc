// talvor-trends: the board's history as bulletins, a web page and figures
// for other programs.
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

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

std::string Render(const TrendsOutput& output,
                   std::span<const BoardFigures> boards,
                   const TrendsRequest& request) {
  const TrendsModel& model = boards.front().model;
  const BarStyle style = request.cp437 ? BarStyle::kCp437 : BarStyle::kAscii;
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
      return HtmlPage(boards);
    case TrendsOutput::kPrometheus:
      return PrometheusText(boards, request.labels);
    case TrendsOutput::kCsv:
      return CsvText(model);
    case TrendsOutput::kJson:
      return JsonText(model);
  }
  return {};
}

// Reads the board in the current directory; run as root, as its account,
// which `account` then holds.
BoardFigures ReadBoard(RealPlatform& platform, const TrendsRequest& request,
                       std::unique_ptr<Account>& account) {
  {
    FileScope file(request.configurationPath);
    account = platform.ActAsOwnerOf(request.configurationPath);
  }
  return {platform.WorkingDirectory(),
          ModelOf(ReadTrends(
              platform, {.configurationPath = request.configurationPath}))};
}

// Replaces each output, in the current directory, with what it draws of
// `boards`.
void WriteOutputs(RealPlatform& platform, const TrendsRequest& request,
                  std::span<const BoardFigures> boards) {
  // Another talvor-trends may write the same files: the outputs are
  // replaced one run at a time, each beside itself under one name.
  std::unique_ptr<BoardLock> writing;
  {
    FileScope board(".");
    writing = platform.LockBoard();
  }
  for (const TrendsOutput& output : request.outputs) {
    const std::string bytes = Render(output, boards, request);
    FileScope file(output.path);
    if (output.path == "-") {
      platform.WriteOutput(bytes);
      continue;
    }
    // Replaced in one step: a reader never meets half a file.
    std::unique_ptr<Replacement> replacement =
        platform.OpenReplacement(output.path);
    replacement->Write(bytes);
    replacement->Sync();
    replacement->Commit();
    replacement->SyncDirectory();
  }
}

// One board: read and written in its directory, as its account when run as
// root. Several: each read in its own directory as its account, then every
// output written from the directory the program started in, as the account
// that started it.
void DrawBoards(RealPlatform& platform, const TrendsRequest& request) {
  if (request.boards.size() <= 1) {
    if (!request.boards.empty()) {
      FileScope file(request.boards.front());
      platform.EnterDirectory(request.boards.front());
    }
    std::unique_ptr<Account> account;
    const BoardFigures board = ReadBoard(platform, request, account);
    WriteOutputs(platform, request, std::span(&board, 1));
    return;
  }
  const std::string start = platform.WorkingDirectory();
  std::vector<BoardFigures> boards;
  for (const std::string& directory : request.boards) {
    {
      FileScope file(directory);
      platform.EnterDirectory(directory);
    }
    std::unique_ptr<Account> account;
    boards.push_back(ReadBoard(platform, request, account));
    account.reset();
    for (std::size_t i = 0; i + 1 < boards.size(); ++i) {
      if (boards[i].directory != boards.back().directory) continue;
      FileScope file(directory);
      throw Failure("the board is given twice");
    }
    FileScope file(start);
    platform.ReturnTo(start);
  }
  WriteOutputs(platform, request, boards);
}

int Run(const TrendsRequest& request) {
  RealPlatform platform(kLockWait, "talvor-trends");
  try {
    DrawBoards(platform, request);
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
      // The result of fwrite is not looked at here, but a failed write leaves the stream's error
      // flag set, which ferror finds even when the flush succeeds.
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
