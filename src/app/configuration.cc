/*
 * Turns the argument words into one upper-cased configuration path or the default name.
 */
#include "app/configuration.h"

#include <string>

#include "platform/platform.h"

namespace talvor {

std::string ConfigurationPath(std::span<const std::string_view> arguments) {
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  // With nothing but blanks the search gives npos, and erase then empties the whole tail.
  tail.erase(0, tail.find_first_not_of(' '));
  return tail.empty() ? std::string(kConfigurationFileName) : UpperCase(tail);
}

}  // namespace talvor
