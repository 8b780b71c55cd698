// The program as it is built, but waiting only half a second for another
// run on its board, so that a test can see the wait run out.
#include <chrono>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "platform/real_platform.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0),
                                          argv + argc);
  talvor::RealPlatform platform(std::chrono::milliseconds(500));
  return talvor::RunTalvor(platform, arguments);
}
