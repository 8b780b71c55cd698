/*
 * Checks how bytes are split into lines, text items and integers, and what each read leaves for
 * the next. A ChunkedInput feeds a TextReader; ReadOnce makes one read and drains the remainder,
 * while ReadFailure gives the message of a read that fails. Most tables are run with reads of one
 * byte and of 4096, because a result must not depend on where a block of input happens to end. The
 * last tests go the other way round: they write with the line writers into a StringOutput and read
 * the same bytes back.
 */
#include "textio/text_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "failure_of.h"
#include "platform/failure.h"
#include "string_output.h"
#include "textio/line_writer.h"
#include "textio/number_text.h"

namespace talvor {
namespace {

// Hands out its bytes at most `chunk` at a time. Once it has reported the end
// it offers `later`, as a file that another program extends would.
class ChunkedInput : public InputFile {
 public:
  ChunkedInput(std::string bytes, std::size_t chunk, std::string later = "")
      : bytes_(std::move(bytes)), chunk_(chunk), later_(std::move(later)) {}
  std::string Where() const override { return "chunked"; }

  // Gives the smallest of the room in the buffer, the chunk and what is left, so 0 comes back only
  // at the end as long as size and chunk are above 0.
  std::size_t Read(char* buffer, std::size_t size) override {
    std::size_t n = std::min({size, chunk_, bytes_.size() - position_});
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    // The later bytes are added only after this read has found nothing, so the caller sees 0 once
    // before they can appear. The exchange empties later_, so they are added a single time: "ab"
    // with "cd" gives 2 bytes, then 0, then 2 more.
    if (n == 0) bytes_ += std::exchange(later_, "");
    return n;
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::string later_;
  std::size_t position_ = 0;
};

// In the cases below "\032" is the end mark, byte 0x1A.

// Reads of one byte at a time and of whole buffers meet every boundary case.
constexpr std::size_t kChunks[] = {1, 4096};

// Takes the bytes one by one until Peek gives -1. Peek leaves the byte in place, so without the
// Skip the loop would not end.
std::string Drain(TextReader& reader) {
  std::string rest;
  for (int c = reader.Peek(); c != -1; c = reader.Peek()) {
    rest += static_cast<char>(c);
    reader.Skip();
  }
  return rest;
}

// Makes one read on a new reader over the bytes and returns the message of its failure, so that no
// state passes from one case to the next.
template <typename Read>
std::string ReadFailure(const std::string& bytes, std::size_t chunk,
                        Read read) {
  ChunkedInput input(bytes, chunk);
  TextReader reader(input);
  return FailureMessageOf([&] { read(reader); });
}

// What one read gives, and what it leaves for the next one.
template <typename Value>
struct Outcome {
  Value value;
  // What Drain still finds after the read. It stops at an end mark, so bytes behind the mark do
  // not show up here.
  std::string rest;
  bool operator==(const Outcome&) const = default;
};

// Lets a failed comparison print both parts as quoted text, in which line ends and other control
// bytes can be told apart.
template <typename Value>
std::ostream& operator<<(std::ostream& out, const Outcome<Value>& outcome) {
  return out << testing::PrintToString(outcome.value) << " leaving "
             << testing::PrintToString(outcome.rest);
}

// Value is deduced from what the read returns, so one helper serves both text and integer reads.
// The read comes before Drain, which then finds just the bytes it left.
template <typename Read>
auto ReadOnce(const std::string& bytes, std::size_t chunk, Read read) {
  ChunkedInput input(bytes, chunk);
  TextReader reader(input);
  auto value = read(reader);
  return Outcome<decltype(value)>{value, Drain(reader)};
}

// These three give each read the same form, a function of the reader alone, which ReadOnce and
// ReadFailure can call.
std::string Line(TextReader& reader) { return ReadLine(reader); }
std::string Text(TextReader& reader) { return ReadItem(reader, kTextItem); }
std::int16_t Integer(TextReader& reader) {
  return ReadItem(reader, kIntegerItem);
}

TEST(TextReader, DataEndAtTheFirstEndMark) {
  static const struct {
    std::string bytes;
    std::string data;
  } kCases[] = {
      {"abc", "abc"},
      {"ab\032cd\032", "ab"},
      {"\032abc", ""},
      {"", ""},
      {std::string("\x7f\x80\xff\x00\x1b", 5),
       std::string("\x7f\x80\xff\x00\x1b", 5)},
      {std::string(5000, 'x') + "\032y", std::string(5000, 'x')},
      {std::string(4096, 'x') + "\032y", std::string(4096, 'x')},
  };
  for (const auto& c : kCases) {
    // The long cases put the end mark beyond the first 4096 bytes: after 4096 x's it is the very
    // first byte of a later read, after 5000 it lies inside one. The byte 0xFF in the table must
    // come out as data and not be taken for the -1 of the end.
    for (std::size_t chunk : {1, 2, 3, 1000, 4096}) {
      ChunkedInput input(c.bytes, chunk);
      TextReader reader(input);
      EXPECT_EQ(Drain(reader), c.data) << "chunk " << chunk;
      EXPECT_EQ(reader.Peek(), -1);
    }
  }
}

TEST(TextReader, EndOnceMetStaysMet) {
  // The input grows by "cd" as soon as it has reported its end. A reader that asked it again would
  // find those bytes, so Peek has to remember the end.
  ChunkedInput input("ab", 4096, "cd");
  TextReader reader(input);
  EXPECT_EQ(Drain(reader), "ab");
  EXPECT_EQ(reader.Peek(), -1);
  EXPECT_EQ(reader.Peek(), -1);
}

// A carriage return ends the line together with one line feed after it, if there is one. Right
// after a line feed it is part of the line instead: "a\n\r\rb" keeps the first and ends at the
// second, which follows a carriage return. Zero bytes are dropped and do not part such a pair, so
// a line feed, a zero byte and a carriage return still stay in the line.
TEST(ReadLine, EndsAtCarriageReturnNotFollowingALineFeed) {
  static const struct {
    std::string bytes;
    Outcome<std::string> outcome;
  } kCases[] = {
      {"abc\r\ndef", {"abc", "def"}},
      {"abc", {"abc", ""}},
      {"  a b  \r\n", {"  a b  ", ""}},
      {"\r\n", {"", ""}},
      {"a\r\n\r\nb", {"a", "\r\nb"}},
      {"a\rb", {"a", "b"}},
      {"a\r\r\n", {"a", "\r\n"}},
      {"a\n\rb\r\nc", {"a\n\rb", "c"}},
      {"a\nb\nc\r\nd", {"a\nb\nc", "d"}},
      {"a\n\r\rb", {"a\n\r", "b"}},
      {std::string("a\0b\r\n", 5), {"ab", ""}},
      {std::string("a\n\0\rb\r", 6), {"a\n\rb", ""}},
      {std::string("\0", 1), {"", ""}},
      {"a,\"b\"\t \r\n", {"a,\"b\"\t ", ""}},
      {"ab\032cd\r\n", {"ab", ""}},
      {"   ", {"   ", ""}},
      {std::string(10000, 'x') + "\r\n", {std::string(10000, 'x'), ""}},
  };
  for (const auto& c : kCases) {
    for (std::size_t chunk : kChunks) {
      EXPECT_EQ(ReadOnce(c.bytes, chunk, Line), c.outcome)
          << testing::PrintToString(c.bytes) << " chunk " << chunk;
    }
  }
}

// An end mark at the front counts as no bytes at all. A single zero byte, in contrast, gives an
// empty line in the table above, since there was a byte to read.
TEST(ReadLine, FailsWhenNoByteIsLeft) {
  for (const std::string bytes : {"", "\032abc"}) {
    for (std::size_t chunk : kChunks) {
      EXPECT_EQ(ReadFailure(bytes, chunk, Line), kInputPastEndOfFile)
          << testing::PrintToString(bytes);
    }
  }
}

TEST(ReadLine, LastLineWithoutLineEndIsReadAndThenTheFileIsAtItsEnd) {
  ChunkedInput input("first\r\nlast", 4096);
  TextReader reader(input);
  EXPECT_EQ(ReadLine(reader), "first");
  EXPECT_EQ(ReadLine(reader), "last");
  EXPECT_THROW(ReadLine(reader), Failure);
}

// Spaces and tabs before an item are skipped, but only spaces are trimmed after it: "\t a b\t
// \r\n" gives "a b" with its last tab. Unquoted text loses its line feeds, also one followed by a
// carriage return; quoted text keeps commas and line ends. After the closing quote, spaces and one
// separator are consumed, so "\"ab\"  x" leaves "x". With a tab before the quote the item runs on
// to the comma instead, and "cd" is lost.
TEST(ReadTextItem, TakesQuotedOrTrimmedTextAndConsumesItsSeparator) {
  static const struct {
    std::string bytes;
    Outcome<std::string> outcome;
  } kCases[] = {
      {"  NEW  \r\nx", {"NEW", "x"}},
      {"\r\nx", {"", "x"}},
      {"a,b", {"a", "b"}},
      {",b", {"", "b"}},
      {"a\rb", {"a", "b"}},
      {"Mixed Case", {"Mixed Case", ""}},
      {"\t a b\t \r\n", {"a b\t", ""}},
      {"a\nb\r\n", {"ab", ""}},
      {"a\n\rb\r\nc", {"ab", "c"}},
      {"a\n\r\rb", {"a", "b"}},
      {std::string("a\0b,c", 5), {"ab", "c"}},
      {"a\"b\"", {"a\"b\"", ""}},
      {"\t\"ab\"cd,e", {"ab", "e"}},
      {"\t\"ab", {"ab", ""}},
      {"ab\032,c", {"ab", ""}},
      {"\"a,b\"\r\nx", {"a,b", "x"}},
      {"\"a\r\nb\" , x", {"a\r\nb", " x"}},
      {"\"ab\"  x", {"ab", "x"}},
      {"\"ab\"\r\r\n", {"ab", "\r\n"}},
      {"\"\"\r\n", {"", ""}},
      {std::string("\"a\0b", 4), {"ab", ""}},
      {"\"a\"b\"", {"a", "b\""}},
      {"\"ab\032\"", {"ab", ""}},
  };
  for (const auto& c : kCases) {
    for (std::size_t chunk : kChunks) {
      EXPECT_EQ(ReadOnce(c.bytes, chunk, Text), c.outcome)
          << testing::PrintToString(c.bytes) << " chunk " << chunk;
    }
  }
}

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Text after the number is
// ignored, and text without one gives 0. A space ends the item, so "12  13" leaves "13", while
// tabs and zero bytes inside are dropped and "1\t2" gives 12. Hexadecimal digits fill the 16 bits,
// sign included: &HFFFF is -1.
TEST(ReadIntegerItem, ReadsTheRoundedLeadingValueAndConsumesItsSeparator) {
  static const struct {
    std::string bytes;
    Outcome<std::int16_t> outcome;
  } kCases[] = {
      {" 17 \r\nx", {17, "x"}},
      {"17\r\n18", {17, "18"}},
      {"2.5\r\n", {2, ""}},
      {"3.5\r\n", {4, ""}},
      {"-0.5", {0, ""}},
      {"\r\nx", {0, "x"}},
      {"abc\r\n", {0, ""}},
      {"12abc", {12, ""}},
      {"12,13", {12, "13"}},
      {"12  ,13", {12, "13"}},
      {"12  13", {12, "13"}},
      {"12 \r\r\n", {12, "\r\n"}},
      {"1\t2\r\n", {12, ""}},
      {"1\n2\r\n", {12, ""}},
      {"1\n\r2\r\nx", {12, "x"}},
      {std::string("1\0002", 3), {12, ""}},
      {std::string("1\0 2", 4), {1, "2"}},
      // The line feed stays in the item and ends the hexadecimal digits.
      {"&H1\n2", {1, ""}},
      {"&HFFFF", {-1, ""}},
      {"-32768\r\n", {-32768, ""}},
      {"32767\r\n", {32767, ""}},
      {"1E2,x", {100, "x"}},
      {"5\0326", {5, ""}},
  };
  for (const auto& c : kCases) {
    for (std::size_t chunk : kChunks) {
      EXPECT_EQ(ReadOnce(c.bytes, chunk, Integer), c.outcome)
          << testing::PrintToString(c.bytes) << " chunk " << chunk;
    }
  }
}

// Blanks alone fail just as no bytes do, whereas an empty line, "\r\n", is an item with the value
// "" or 0.
TEST(ReadItem, FailsAtTheEndOfTheDataOrWhenOnlyBlanksAreLeft) {
  for (const std::string bytes : {"", "   ", "  \0325", "\032"}) {
    for (std::size_t chunk : kChunks) {
      EXPECT_EQ(ReadFailure(bytes, chunk, Text), kInputPastEndOfFile)
          << testing::PrintToString(bytes);
      EXPECT_EQ(ReadFailure(bytes, chunk, Integer), kInputPastEndOfFile)
          << testing::PrintToString(bytes);
    }
  }
}

// The range is checked after rounding: 32767.5 becomes 32768, one too many. &H10000 needs a
// seventeenth bit.
TEST(ReadIntegerItem, ValueOutsideSixteenBitsIsOverflow) {
  for (const std::string bytes :
       {"40000", "32767.5", "-32769", "&H10000", "1E999"}) {
    EXPECT_EQ(ReadFailure(bytes, 4096, Integer), kOverflow) << bytes;
  }
}

TEST(ReadItem, TakesItemsOfAnyLayoutInTurn) {
  // Items of both kinds share a line here, with blanks around the commas and a comma inside
  // quotes. Each read must consume its own separator, or the next one would find an empty item.
  ChunkedInput input(" 1, 2 ,\"x,y\"  ,  z \r\n-3\r\n", 4096);
  TextReader reader(input);
  EXPECT_EQ(ReadItem(reader, kIntegerItem), 1);
  EXPECT_EQ(ReadItem(reader, kIntegerItem), 2);
  EXPECT_EQ(ReadItem(reader, kTextItem), "x,y");
  EXPECT_EQ(ReadItem(reader, kTextItem), "z");
  EXPECT_EQ(ReadItem(reader, kIntegerItem), -3);
  EXPECT_THROW(ReadItem(reader, kIntegerItem), Failure);
}

TEST(ReadItem, KeepsTheFirst64KilobytesOfAnItemAndReadsOnPastIt) {
  const std::size_t kept = 64 * 1024;
  // Three times the limit, once quoted and once not. The bytes over the limit must be read and
  // dropped up to the separator; otherwise the next read would begin in the middle of the same
  // item and the 7 would not be reached.
  const std::string huge(3 * kept, 'a');
  ChunkedInput input("\"" + huge + "\"," + huge + "\r\n7\r\n", 4096);
  TextReader reader(input);
  EXPECT_EQ(ReadItem(reader, kTextItem), huge.substr(0, kept));
  EXPECT_EQ(ReadItem(reader, kTextItem), huge.substr(0, kept));
  EXPECT_EQ(ReadItem(reader, kIntegerItem), 7);
}

// A read that consumed nothing would leave its caller reading forever.
TEST(ReadItem, EveryReadOfAnyBytesConsumesSomeOrFails) {
  static constexpr char kAlphabet[] = {' ', '\t', '\r',   '\n',  '\0',
                                       '"', ',',  '\032', '1',   '.',
                                       'E', '&',  'H',    '\xff'};
  static const std::function<void(TextReader&)> kReads[] = {
      [](TextReader& r) { ReadLine(r); },
      [](TextReader& r) { ReadItem(r, kTextItem); },
      [](TextReader& r) { ReadItem(r, kIntegerItem); },
  };
  std::vector<std::string> inputs = {""};
  // Builds all strings of up to 4 bytes from the alphabet: each pass extends the strings of the
  // previous length, which lie from begin to end. The end is fixed before the pass, as the vector
  // grows during it. With 14 bytes this makes 1 + 14 + 196 + 2744 + 38416 = 41371 inputs.
  for (std::size_t begin = 0, length = 1; length <= 4; ++length) {
    const std::size_t end = inputs.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (char c : kAlphabet) inputs.push_back(inputs[i] + c);
    }
    begin = end;
  }
  for (const std::string& bytes : inputs) {
    for (const auto& read : kReads) {
      ChunkedInput input(bytes, 1);
      TextReader reader(input);
      // Each read that succeeds must consume at least one byte, so 4 bytes allow at most 4 such
      // reads and the fifth has to fail. The count starts at 5 for them, and reaching 0 means that
      // some read took nothing.
      for (std::size_t left = bytes.size() + 1;; --left) {
        ASSERT_GT(left, 0u) << testing::PrintToString(bytes);
        try {
          read(reader);
        } catch (const Failure&) {
          break;
        }
      }
    }
  }
}

// Lines written by the program read back as the values written.
class RoundTripTest : public ::testing::Test {
 protected:
  // Builds a new reader over a copy of the bytes written so far, so lines written after this call
  // are not seen by it. The input has to be in place before the reader that is built on it.
  TextReader& Reopen() {
    input_.emplace(written_.bytes, 4096);
    reader_.emplace(*input_);
    return *reader_;
  }

  StringOutput written_;
  // Declared before the reader, so that it is destroyed after it.
  std::optional<ChunkedInput> input_;
  std::optional<TextReader> reader_;
};

TEST_F(RoundTripTest, NumberLinesReadBackAsTheirIntegers) {
  static const std::int16_t kValues[] = {0, 5, -7, 32767, -32768};
  for (std::int16_t value : kValues) WriteNumberLine(written_, value);
  TextReader& reader = Reopen();
  for (std::int16_t value : kValues) {
    EXPECT_EQ(ReadItem(reader, kIntegerItem), value);
  }
  EXPECT_EQ(reader.Peek(), -1);
}

// These lines are written without quotes, so the blanks around NEW are lost on reading. The empty
// line still counts as an item and gives "" instead of failing.
TEST_F(RoundTripTest, TextLinesReadBackWithoutTheirSurroundingBlanks) {
  WriteTextLine(written_, "  NEW  ");
  WriteTextLine(written_, "");
  WriteTextLine(written_, "last");
  TextReader& reader = Reopen();
  EXPECT_EQ(ReadItem(reader, kTextItem), "NEW");
  EXPECT_EQ(ReadItem(reader, kTextItem), "");
  EXPECT_EQ(ReadItem(reader, kTextItem), "last");
  EXPECT_EQ(reader.Peek(), -1);
}

// The record holds a comma, a line feed and a CR LF, any of which could end or change an unquoted
// item. It has 77 + 2 = 79 bytes; two quotes and the line's own CR LF make 83, and the number line
// adds 5.
TEST_F(RoundTripTest, QuotedRecordWithLineEndReadsBackWhole) {
  const std::string record =
      std::string(77, 'r').replace(10, 3, " ,\n") + "\r\n";
  WriteQuotedLine(written_, record);
  WriteNumberLine(written_, 9);
  EXPECT_EQ(written_.bytes.size(), 83u + 5u);
  TextReader& reader = Reopen();
  EXPECT_EQ(ReadItem(reader, kTextItem), record);
  EXPECT_EQ(ReadItem(reader, kIntegerItem), 9);
}

}  // namespace
}  // namespace talvor
