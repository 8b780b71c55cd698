// Bytes as hexadecimal digits, two to a byte, and back: the state file's
// form of a record that a quoted line cannot carry (upper case), and the
// history's fingerprints and overwritten bytes (lower case).
#pragma once

#include <string>
#include <string_view>

namespace talvor {

enum class HexCase { kUpper, kLower };

// Two digits of `letters` case for each byte, high half first.
std::string HexText(std::string_view bytes, HexCase letters);

// The value (0 to 15) of a digit of `letters` case; -1 for any other byte.
int HexDigitValue(char c, HexCase letters);

}  // namespace talvor
