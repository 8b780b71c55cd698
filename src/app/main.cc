#include <string_view>
#include <vector>

#include "app/run.h"
#include "platform/real_platform.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0),
                                          argv + argc);
  talvor::RealPlatform platform;
  return talvor::RunTalvor(platform, arguments);
}
