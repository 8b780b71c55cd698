/*
 * Refuses empty names and names with certain characters by throwing a Failure, and upper-cases
 * text byte by byte, independent of the locale.
 */
#include "platform/failure.h"
#include "platform/platform.h"

namespace talvor {

void CheckFileName(std::string_view path) {
  if (path.empty()) throw Failure(kBadFileNameOrNumber);
  // Unsigned, so that bytes from 0x80 up are not negative and taken for control characters.
  for (unsigned char c : path) {
    if (c < 0x20) throw Failure(kBadFileName);
    switch (c) {
      case '"':
      case '+':
      case ',':
      case ':':
      case ';':
      case '<':
      case '=':
      case '>':
      case '[':
      case ']':
      case '|':
      case '*':
      case '?':
        throw Failure(kBadFileName);
    }
  }
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace talvor
