/*
 * Turns the argument vector into one TrendsRequest by running getopt_long over a table built
 * partly from kOutputs. Problems are returned, not thrown: the action becomes kWrong and `problem`
 * holds the text. Help, version, a bad label and a refused option end the parse at once, so the
 * first of them on the line decides the result. Checks that need the whole line, such as leftover
 * arguments or outputs that cannot draw several boards, run after the loop. Parsing goes through
 * getopt's global variables, so two calls must not overlap.
 */
#include "trends/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <iterator>
#include <string_view>

#include "build_settings.h"

namespace talvor {
namespace {

// The long options; each output's short form is none.
enum OptionCode {
  kBoardOption = 'C',
  kConfigOption = 'c',
  kHelpOption = 'h',
  kVersionOption = 'V',
  // Codes without a short form start above every character value, so none can equal a letter, or
  // the ':' and '?' that getopt_long returns for errors.
  kCp437Option = 256,
  kLabelOption,
  // Must stay last: output i of kOutputs gets the code kFirstOutput + i. With kLabelOption at 257
  // this is 258, so "html", at index 4, is 262.
  kFirstOutput,
};

struct OutputOption {
  const char* name;
  TrendsOutput::Kind kind;
};

// A row's position gives its option code, and its name serves both as the long option and in the
// error messages.
constexpr OutputOption kOutputs[] = {
    {"days", TrendsOutput::kDays},   {"months", TrendsOutput::kMonths},
    {"hours", TrendsOutput::kHours}, {"totals", TrendsOutput::kTotals},
    {"html", TrendsOutput::kHtml},   {"prometheus", TrendsOutput::kPrometheus},
    {"csv", TrendsOutput::kCsv},     {"json", TrendsOutput::kJson},
};

constexpr std::string_view kUsage =
    "Usage: talvor-trends [-C DIR]... [-c FILE] [--cp437] [--label N=V]...\n"
    "                     OUTPUT...\n"
    "       talvor-trends --help | --version\n"
    "\n"
    "Reads the history TALVOR.HST of a board that talvor counts, with its\n"
    "TALVOR.DAT and configuration, and writes the outputs asked for, each\n"
    "replaced in one step; FILE - is standard output.\n"
    "\n"
    "  -C, --board DIR     the board's directory (default: the current one);\n"
    "                      relative paths are taken from there. Given more\n"
    "                      than once: every board in one --html page and one\n"
    "                      --prometheus file, the outputs' paths taken from\n"
    "                      the current directory\n"
    "  -c, --config FILE   the configuration (default: TALVOR.CFG)\n"
    "      --cp437         bars of the PC code page's block characters in the\n"
    "                      bulletins (default: plain ASCII)\n"
    "      --label NAME=VALUE  a label of every metric, besides board and\n"
    "                      board_dir\n"
    "      --days FILE     bulletin: callers per day, the last 30 days\n"
    "      --months FILE   bulletin: callers and minutes, the last 12 months\n"
    "      --hours FILE    bulletin: calls by hour and by day of the week\n"
    "      --totals FILE   bulletin: the all-time figures, exact\n"
    "      --html FILE     a web page with charts, tables and the reports\n"
    "      --prometheus FILE  metrics for a textfile collector\n"
    "      --csv FILE      one row per day, for a spreadsheet\n"
    "      --json FILE     the days and the totals as JSON\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "The outputs, the history and examples: man talvor-trends\n";

// Whether `name` may name a label of the operator's: letters, digits and
// underscores, not a digit first, not the two underscores the metrics
// system keeps for itself, nor a label of the program's own.
bool IsLabelName(std::string_view name) {
  // The empty test comes first because name[0] is read right after it.
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  if (name.starts_with("__") || name == "board" || name == "board_dir") {
    return false;
  }
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && c != '_' && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// Adds the label of --label TEXT to `request`; false, with the problem
// said, when TEXT is none.
bool AddLabel(TrendsRequest& request, std::string_view text) {
  // Only the first '=' separates: "a=b=c" gives the name "a" and the value "b=c". Without one,
  // `name` is the whole text and the npos test refuses it.
  const std::size_t equals = text.find('=');
  const std::string_view name = text.substr(0, equals);
  if (equals == std::string_view::npos || !IsLabelName(name)) {
    request.problem =
        "--label " + std::string(text) +
        ": give NAME=VALUE, NAME of letters, digits and _ (not board or "
        "board_dir)";
    return false;
  }
  for (const MetricLabel& label : request.labels) {
    if (label.name == name) {
      request.problem = "--label " + std::string(name) + " given twice";
      return false;
    }
  }
  // "N=" is accepted with an empty value, since substr may start exactly at the end of the text.
  request.labels.push_back(
      {std::string(name), std::string(text.substr(equals + 1))});
  return true;
}

// Whether an output draws several boards; the others draw one.
bool DrawsSeveralBoards(TrendsOutput::Kind kind) {
  return kind == TrendsOutput::kHtml || kind == TrendsOutput::kPrometheus;
}

// The option getopt_long just refused: a short one by its letter, which may
// stand in a word with others, a long one by its word.
std::string OptionGiven(char** argv) {
  // In a word such as "-xh" getopt may still be inside the word when it refuses 'x', so optind has
  // not moved past it and only optopt tells which letter failed. For an unknown long option optopt
  // is 0, and optind is already past its word.
  if (optopt != 0 && optopt < kCp437Option) {
    return std::string("-") + static_cast<char>(optopt);
  }
  return argv[optind - 1];
}

}  // namespace

TrendsRequest TrendsRequestOf(int argc, char** argv) {
  TrendsRequest request;
  std::vector<option> options = {
      {"board", required_argument, nullptr, kBoardOption},
      {"config", required_argument, nullptr, kConfigOption},
      {"cp437", no_argument, nullptr, kCp437Option},
      {"label", required_argument, nullptr, kLabelOption},
      {"help", no_argument, nullptr, kHelpOption},
      {"version", no_argument, nullptr, kVersionOption},
  };
  for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
    options.push_back({kOutputs[i].name, required_argument, nullptr,
                       kFirstOutput + static_cast<int>(i)});
  }
  // getopt_long finds the end of the table by this all-zero entry.
  options.push_back({nullptr, 0, nullptr, 0});
  // Messages are the program's own; parsing starts afresh at each call.
  opterr = 0;
  // For glibc 0, rather than 1, also resets the position kept inside a word of bundled letters.
  optind = 0;
  for (;;) {
    // '+' stops at the first argument that is no option instead of reordering argv; the ':' after
    // it makes a missing value return ':' and not '?'.
    const int code =
        getopt_long(argc, argv, "+:C:c:hV", options.data(), nullptr);
    if (code == -1) break;
    switch (code) {
      case kBoardOption:
        // Each -C adds a board, while a repeated -c replaces the path before it.
        request.boards.emplace_back(optarg);
        break;
      case kConfigOption:
        request.configurationPath = optarg;
        break;
      case kCp437Option:
        request.cp437 = true;
        break;
      case kLabelOption:
        // AddLabel has already set `problem`, so only the action is left to set.
        if (!AddLabel(request, optarg)) {
          request.action = TrendsRequest::kWrong;
          return request;
        }
        break;
      case kHelpOption:
        request.action = TrendsRequest::kHelp;
        return request;
      case kVersionOption:
        request.action = TrendsRequest::kVersion;
        return request;
      case ':':
        request.action = TrendsRequest::kWrong;
        request.problem = OptionGiven(argv) + " needs a value";
        return request;
      case '?':
        request.action = TrendsRequest::kWrong;
        request.problem = "unknown option " + OptionGiven(argv);
        return request;
      // What remains are the codes from kFirstOutput up, so the subtraction gives the row in
      // kOutputs: 262 - 258 = 4, "html". An output given twice is kept twice, in the order given.
      default:
        request.outputs.push_back({kOutputs[code - kFirstOutput].kind, optarg});
        break;
    }
  }
  // One problem is reported at most, and a stray argument goes first: in "x --days f" parsing
  // stops at "x", so the outputs are empty only because of it.
  if (optind < argc) {
    request.action = TrendsRequest::kWrong;
    request.problem = "unexpected argument " + std::string(argv[optind]);
  } else if (request.outputs.empty()) {
    request.action = TrendsRequest::kWrong;
    request.problem = "no output asked for (see --help)";
  } else if (request.boards.size() > 1) {
    for (const TrendsOutput& output : request.outputs) {
      if (DrawsSeveralBoards(output.kind)) continue;
      request.action = TrendsRequest::kWrong;
      // The search always finds a row, because every kind in `outputs` was taken from kOutputs; so
      // `option` is used without a test for the end.
      const auto option = std::find_if(
          std::begin(kOutputs), std::end(kOutputs),
          [&](const OutputOption& o) { return o.kind == output.kind; });
      request.problem = "--" + std::string(option->name) +
                        " draws one board: give -C once for it";
      break;
    }
  }
  return request;
}

std::string TrendsUsage() { return std::string(kUsage); }

std::string TrendsVersion() {
  return "talvor-trends 2.0\n" + std::string(kMakerNotice) + "\n";
}

}  // namespace talvor
