#include <cstring>

#include "textio/text_forms.h"

namespace talvor {

namespace {

constexpr char kEndMark = '\x1a';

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

}  // namespace talvor
