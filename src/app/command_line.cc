/*
 * Tells a command line that asks for the help or the version from one that names a configuration,
 * and supplies the text of the answer. A Request links the two steps: the table turns a word into
 * one, and the switch turns that into text.
 */
#include "app/command_line.h"

#include "app/run.h"
#include "build_settings.h"

namespace talvor {
namespace {

struct Word {
  std::string_view text;
  Request request;
};

constexpr Word kWords[] = {
    {"--help", Request::kUsage},
    {"-h", Request::kUsage},
    {"--version", Request::kVersion},
    {"-V", Request::kVersion},
};

constexpr std::string_view kUsage =
    "Usage: talvor [configuration file]\n"
    "       talvor --help | --version\n"
    "\n"
    "Reads the new records of a VESK board's caller log, rewrites the\n"
    "all-time and daily reports and keeps its counts in TALVOR.DAT in the\n"
    "current directory. Without an argument the configuration file is\n"
    "TALVOR.CFG. A configuration file named --help is given as ./--help.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "The configuration, the messages and examples: man talvor\n";

}  // namespace

Request RequestOf(std::span<const std::string_view> arguments) {
  // A path with blanks comes as several arguments, so "--help me" is a path and starts a run.
  if (arguments.size() != 1) return Request::kRun;
  for (const Word& word : kWords) {
    // The match heeds case: "-v" is not "-V" and counts as a path.
    if (arguments[0] == word.text) return word.request;
  }
  return Request::kRun;
}

std::string RequestText(Request request) {
  switch (request) {
    case Request::kUsage:
      return std::string(kUsage);
    case Request::kVersion:
      // The title first, as on the banner, then the maker's notice.
      return std::string(kProgramTitle) + "\n" + std::string(kMakerNotice) +
             "\n";
    case Request::kRun:
      break;
  }
  return {};
}

}  // namespace talvor
