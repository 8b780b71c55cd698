#include "board/configuration.h"

#include <array>
#include <iterator>
#include <string>

#include "platform/failure.h"
#include "textio/text_reader.h"

namespace talvor {
namespace {

constexpr std::size_t kLines = 7;
// A line is kept up to this length, which is longer than any name or path
// can be, so that a file of any size is read in little memory; a longer
// line fails as it would whole. A file of line feeds alone is one line
// here, of seven lines.
constexpr std::size_t kLongestLine = 1 << 20;

// The lines of a configuration written with line feeds alone, which the
// rules of text lines read as one line up to the end of the data: each line
// feed ends a line. "Input past end of file" when fewer than seven lines
// begin before the end.
std::array<std::string, kLines> LinesAtLineFeeds(std::string_view data) {
  std::array<std::string, kLines> lines;
  std::size_t start = 0;
  for (std::string& line : lines) {
    if (start >= data.size()) throw Failure(kInputPastEndOfFile);
    std::size_t end = data.find('\n', start);
    if (end == std::string_view::npos) end = data.size();
    line = data.substr(start, end - start);
    start = end + 1;
  }
  return lines;
}

}  // namespace

RunConfig ReadConfiguration(Platform& platform, std::string_view path) {
  auto file = platform.OpenRead(path);
  TextReader reader(*file);
  std::array<std::string, kLines> lines;
  lines[0] = ReadLine(reader, kLongestLine);
  // A first line that takes all the data, carriage returns none, is a file
  // without a single carriage return: a file of line feeds. Any carriage
  // return and the text-line rules hold, line feeds inside a line included.
  if (reader.Peek() == -1 && lines[0].find('\r') == std::string::npos) {
    lines = LinesAtLineFeeds(lines[0]);
  } else {
    for (std::size_t i = 1; i < kLines; ++i) {
      lines[i] = ReadLine(reader, kLongestLine);
    }
  }
  RunConfig config;
  config.bbsName = lines[0];
  std::string* const upperCased[] = {
      &config.unusedLine,         &config.callerLogPath,
      &config.allTimeReportPath,  &config.dailyReportPath,
      &config.previousReportPath, &config.dropLogPath,
  };
  for (std::size_t i = 0; i < std::size(upperCased); ++i) {
    *upperCased[i] = UpperCase(lines[i + 1]);
  }
  return config;
}

}  // namespace talvor
