/*
 * Answers a request for help or version on standard output, or else starts the run.
 */
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/run.h"
#include "platform/real_platform.h"

int main(int argc, char** argv) {
  // With argc 0 there is no program name to skip, and argv + 1 would lie past the end.
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0),
                                          argv + argc);
  talvor::Request request = talvor::RequestOf(arguments);
  if (request != talvor::Request::kRun) {
    // Answered before the platform exists, so no file and no screen is
    // touched.
    std::string text = talvor::RequestText(request);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Buffered text may fail only at the flush, so the status waits for it.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  talvor::RealPlatform platform;
  return talvor::RunTalvor(platform, arguments);
}
