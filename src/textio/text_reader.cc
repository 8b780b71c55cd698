#include "textio/text_reader.h"

#include <cstring>

#include "platform/failure.h"
#include "textio/number_text.h"

namespace talvor {
namespace {

constexpr char kEndMark = '\x1a';
constexpr int kEndOfData = -1;

// The bytes of an item that are kept; the rest is read and dropped. No file
// of the program holds a longer item, and a damaged one cannot make a run
// hold gigabytes.
constexpr std::size_t kLongestItem = std::size_t{64} * 1024;

void SkipBlanks(TextReader& reader) {
  while (reader.Peek() == ' ') reader.Skip();
}

// Skips blanks; "Input past end of file" when nothing is left after them.
void RequireItem(TextReader& reader) {
  SkipBlanks(reader);
  if (reader.Peek() == kEndOfData) throw Failure(kInputPastEndOfFile);
}

// REQUIRES: Peek() is a carriage return.
void SkipLineEnd(TextReader& reader) {
  reader.Skip();
  if (reader.Peek() == '\n') reader.Skip();
}

// What may follow an item before the next one: blanks, then a comma or a
// line end. Any other byte starts the next read.
void SkipSeparator(TextReader& reader) {
  SkipBlanks(reader);
  const int next = reader.Peek();
  if (next == ',') {
    reader.Skip();
  } else if (next == '\r') {
    SkipLineEnd(reader);
  }
}

// REQUIRES: Peek() is the opening double quote.
std::string ReadQuotedText(TextReader& reader) {
  reader.Skip();
  std::string text;
  for (int c = reader.Peek(); c != kEndOfData; c = reader.Peek()) {
    reader.Skip();
    if (c == '"') {
      SkipSeparator(reader);
      break;
    }
    if (c != 0 && text.size() < kLongestItem) text += static_cast<char>(c);
  }
  return text;
}

enum class BareKind { kText, kInteger };

// The bytes of an unquoted item. It ends at a comma or a line end, both
// consumed, or at the end of the data; an integer item also ends at a blank.
// A carriage return right after a line feed is dropped and does not end the
// item; NUL bytes are dropped, and so are line feeds in a text item.
std::string ReadBareItem(TextReader& reader, BareKind kind) {
  const bool integer = kind == BareKind::kInteger;
  std::string item;
  bool afterLineFeed = false;
  for (int c = reader.Peek(); c != kEndOfData; c = reader.Peek()) {
    if (c == ' ' && integer) {
      SkipSeparator(reader);
      break;
    }
    if (c == '\r' && !afterLineFeed) {
      SkipLineEnd(reader);
      break;
    }
    reader.Skip();
    if (c == ',') break;
    if (c == 0) continue;
    afterLineFeed = c == '\n';
    if (c == '\r' || (c == '\n' && !integer)) continue;
    if (item.size() < kLongestItem) item += static_cast<char>(c);
  }
  return item;
}

std::string TrimTextItem(std::string item) {
  const std::size_t first = item.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  item.erase(item.find_last_not_of(' ') + 1);
  item.erase(0, first);
  if (item.front() != '"') return item;
  const std::size_t closing = item.find('"', 1);
  return item.substr(1, closing == std::string::npos ? closing : closing - 1);
}

}  // namespace

int TextReader::Peek() {
  if (next_ == filled_ && !Fill()) return -1;
  return static_cast<unsigned char>(buffer_[next_]);
}

// Returns false at the end of the data; otherwise at least one byte is
// buffered.
bool TextReader::Fill() {
  if (ended_) return false;
  next_ = 0;
  filled_ = file_.Read(buffer_, sizeof buffer_);
  const void* mark = std::memchr(buffer_, kEndMark, filled_);
  if (mark != nullptr) {
    filled_ =
        static_cast<std::size_t>(static_cast<const char*>(mark) - buffer_);
    ended_ = true;
  } else if (filled_ == 0) {
    ended_ = true;
  }
  return filled_ != 0;
}

std::string ReadLine(TextReader& reader, std::size_t kept) {
  if (reader.Peek() == kEndOfData) throw Failure(kInputPastEndOfFile);
  std::string line;
  // A NUL between a line feed and a carriage return is dropped as if it were
  // not there, so the carriage return still follows the line feed.
  bool afterLineFeed = false;
  for (int c = reader.Peek(); c != kEndOfData; c = reader.Peek()) {
    if (c == '\r' && !afterLineFeed) {
      SkipLineEnd(reader);
      break;
    }
    reader.Skip();
    if (c == 0) continue;
    afterLineFeed = c == '\n';
    if (line.size() < kept) line += static_cast<char>(c);
  }
  return line;
}

std::string ReadItem(TextReader& reader, TextItem) {
  RequireItem(reader);
  if (reader.Peek() == '"') return ReadQuotedText(reader);
  return TrimTextItem(ReadBareItem(reader, BareKind::kText));
}

std::int16_t ReadItem(TextReader& reader, IntegerItem) {
  RequireItem(reader);
  return RoundHalfEven(LeadingValue(ReadBareItem(reader, BareKind::kInteger)));
}

}  // namespace talvor
