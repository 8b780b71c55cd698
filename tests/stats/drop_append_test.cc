// What an append to the dropped-carrier list proves of itself: a list is
// taken back only while it holds what the append wrote, whole or cut short.
#include "stats/drop_append.h"

#include <gtest/gtest.h>

#include <string>

namespace talvor {
namespace {

const std::string kBefore = "ANN \r\n";
const std::string kLines = "BO RAY \r\nCY DOE \r\nDI POE \r\n";

// The list's bytes from where `append` began.
std::string FromStart(const std::string& list, const DropAppend& append) {
  return list.substr(static_cast<std::size_t>(
      append.before - static_cast<std::int64_t>(append.overwritten.size())));
}

TEST(DropAppend, EveryCutOfWhatItWroteIsHeldAndNothingElse) {
  const DropAppend append = DropAppendOf("f", 6, "", kLines);
  EXPECT_EQ(append.before, 6);
  EXPECT_EQ(append.after, 6 + static_cast<std::int64_t>(kLines.size()));
  for (std::size_t cut = 0; cut <= kLines.size(); ++cut) {
    EXPECT_TRUE(HoldsAppend(append, kLines.substr(0, cut))) << cut;
  }
  struct {
    std::string bytes;
    const char* what;
  } const refused[] = {
      {kLines + "EVE \r\n", "more than it wrote"},
      {"BO RAY \r\nCY DOX \r\nDI POE \r\n", "a line changed"},
      {"BO RAX \r\nCY", "a line changed, then cut"},
      {std::string(200, 'x'), "no line of it, as long as several"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(HoldsAppend(append, c.bytes)) << c.what;
  }
  // A line of an earlier version tells of no proof.
  DropAppend unproved = append;
  unproved.wrote.clear();
  EXPECT_FALSE(HoldsAppend(unproved, kLines));
}

TEST(DropAppend, WhatItOverwroteFollowsAPartCutShort) {
  // An end mark and what followed it, longer than the first line written.
  const std::string overwritten = std::string("\x1a", 1) + std::string(12, 'z');
  const DropAppend append = DropAppendOf("f", 6, overwritten, kLines);
  EXPECT_EQ(append.before, 6 + 13);
  for (std::size_t cut = 0; cut <= kLines.size(); ++cut) {
    std::string list = kBefore + kLines.substr(0, cut);
    if (cut < overwritten.size()) list += overwritten.substr(cut);
    EXPECT_TRUE(HoldsAppend(append, FromStart(list, append))) << cut;
  }
  EXPECT_FALSE(HoldsAppend(append, "BO RAX \r\n" + overwritten.substr(9)));
}

TEST(DropAppend, ALongAppendKeepsItsMarksBoundedAndStillProvesItsParts) {
  std::string lines;
  for (int i = 0; i < 3000; ++i)
    lines += "CALLER " + std::to_string(i) + "\r\n";
  const DropAppend append = DropAppendOf("f", 0, "", lines);
  EXPECT_LE(append.marks.size(), kMostMarks * kMarkDigits);
  EXPECT_GT(append.every, 1);
  for (std::size_t cut :
       {std::size_t{0}, std::size_t{5000}, lines.size() - 1, lines.size()}) {
    EXPECT_TRUE(HoldsAppend(append, lines.substr(0, cut))) << cut;
  }
  std::string changed = lines.substr(0, 20000);
  changed[100] = '#';
  EXPECT_FALSE(HoldsAppend(append, changed));
}

}  // namespace
}  // namespace talvor
