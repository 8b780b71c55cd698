#include "app/configuration.h"

#include "textio/text_forms.h"

namespace talvor {

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string ConfigurationPath(std::span<const std::string_view> arguments) {
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  tail.erase(0, tail.find_first_not_of(' '));
  return tail.empty() ? std::string("TALVOR.CFG") : UpperCase(tail);
}

RunConfig ReadConfiguration(Platform& platform, std::string_view path) {
  auto file = platform.OpenRead(path);
  TextReader reader(*file);
  RunConfig config;
  config.bbsName = ReadLine(reader);
  std::string* const upperCased[] = {
      &config.unusedLine,         &config.callerLogPath,
      &config.allTimeReportPath,  &config.dailyReportPath,
      &config.previousReportPath, &config.dropLogPath,
  };
  for (std::string* field : upperCased) *field = UpperCase(ReadLine(reader));
  return config;
}

}  // namespace talvor
