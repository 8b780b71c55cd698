/*
 * Turns bytes into hexadecimal digits through a lookup table, and single digits back into values.
 */
#include "textio/hex_text.h"

namespace talvor {

std::string HexText(std::string_view bytes, HexCase letters) {
  const char* const digits =
      letters == HexCase::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  // Unsigned, so that 0xE9 shifts to index 14; a negative char would index before the table.
  for (const unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 0x0F];
  }
  return hex;
}

int HexDigitValue(char c, HexCase letters) {
  const char a = letters == HexCase::kUpper ? 'A' : 'a';
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= a && c <= a + 5) return c - a + 10;
  return -1;
}

}  // namespace talvor
