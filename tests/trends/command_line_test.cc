// The options of talvor-trends.
#include "trends/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvor {
namespace {

// Builds the arguments as main receives them: the program's name first, a null pointer last, and a
// count that leaves out the null.
TrendsRequest RequestOf(std::vector<std::string> words) {
  words.insert(words.begin(), "talvor-trends");
  std::vector<char*> argv;
  // The pointers are taken after the insert, which moves the strings and would leave earlier
  // pointers stale. The words are a copy, so the parser gets characters it may write to.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return TrendsRequestOf(static_cast<int>(words.size()), argv.data());
}

// A value may be the next word or follow an equals sign, and outputs keep the order in which they
// were given. The path "-" is passed on as it is.
TEST(TrendsCommandLine, OutputsInTheOrderGivenWithTheBoardAndConfiguration) {
  const TrendsRequest request =
      RequestOf({"-C", "/srv/bbs", "--config=board.cfg", "--cp437", "--days",
                 "DAYS.TXT", "--html=-", "--csv", "d.csv"});
  EXPECT_EQ(request.action, TrendsRequest::kRun);
  EXPECT_EQ(request.boards, std::vector<std::string>{"/srv/bbs"});
  EXPECT_EQ(request.configurationPath, "board.cfg");
  EXPECT_TRUE(request.cp437);
  ASSERT_EQ(request.outputs.size(), 3u);
  EXPECT_EQ(request.outputs[0].kind, TrendsOutput::kDays);
  EXPECT_EQ(request.outputs[0].path, "DAYS.TXT");
  EXPECT_EQ(request.outputs[1].kind, TrendsOutput::kHtml);
  EXPECT_EQ(request.outputs[1].path, "-");
  EXPECT_EQ(request.outputs[2].kind, TrendsOutput::kCsv);
  // The long and short names of an option set the same field: --board works as -C does.
  EXPECT_EQ(RequestOf({"--board", "b", "-c", "x.cfg", "--json", "j"}).boards,
            std::vector<std::string>{"b"});
}

// A label is split at its first equals sign, so "site=north=2" has the name "site" and the value
// "north=2". Metrics and the HTML page accept more than one board.
TEST(TrendsCommandLine, SeveralBoardsAndTheOperatorsLabels) {
  const TrendsRequest request =
      RequestOf({"-C", "a", "--board=b", "--label", "host=bbs1",
                 "--label=site=north=2", "--prometheus", "m", "--html", "p"});
  EXPECT_EQ(request.action, TrendsRequest::kRun);
  EXPECT_EQ(request.boards, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(request.labels.size(), 2u);
  EXPECT_EQ(request.labels[0].name, "host");
  EXPECT_EQ(request.labels[0].value, "bbs1");
  EXPECT_EQ(request.labels[1].name, "site");
  EXPECT_EQ(request.labels[1].value, "north=2");
}

TEST(TrendsCommandLine, WrongUseIsSaidAndHelpOrVersionAnswered) {
  // Each problem names the option or word at fault as the user typed it. In "-zV" the letters are
  // taken in turn, so z is refused before V can ask for the version. A label's name must not start
  // with a digit, be one the program uses itself, or come twice. Asking for the version is
  // answered even when an output was also named.
  const struct {
    std::vector<std::string> words;
    TrendsRequest::Action action;
    std::string problem;
  } cases[] = {
      {{}, TrendsRequest::kWrong, "no output asked for (see --help)"},
      {{"--days"}, TrendsRequest::kWrong, "--days needs a value"},
      {{"--weeks", "w"}, TrendsRequest::kWrong, "unknown option --weeks"},
      {{"-zV"}, TrendsRequest::kWrong, "unknown option -z"},
      {{"-C"}, TrendsRequest::kWrong, "-C needs a value"},
      {{"--csv", "c", "extra"},
       TrendsRequest::kWrong,
       "unexpected argument extra"},
      {{"-C", "a", "-C", "b", "--prometheus", "p", "--days", "d"},
       TrendsRequest::kWrong,
       "--days draws one board: give -C once for it"},
      {{"--label", "x", "--html", "p"},
       TrendsRequest::kWrong,
       "--label x: give NAME=VALUE, NAME of letters, digits and _ (not board "
       "or board_dir)"},
      {{"--label", "board=x", "--html", "p"},
       TrendsRequest::kWrong,
       "--label board=x: give NAME=VALUE, NAME of letters, digits and _ (not "
       "board or board_dir)"},
      {{"--label", "1a=x", "--html", "p"},
       TrendsRequest::kWrong,
       "--label 1a=x: give NAME=VALUE, NAME of letters, digits and _ (not "
       "board or board_dir)"},
      {{"--label", "a=1", "--label", "a=2", "--html", "p"},
       TrendsRequest::kWrong,
       "--label a given twice"},
      {{"--help"}, TrendsRequest::kHelp, ""},
      {{"--csv", "c", "-V"}, TrendsRequest::kVersion, ""},
  };
  for (const auto& c : cases) {
    const TrendsRequest request = RequestOf(c.words);
    EXPECT_EQ(request.action, c.action) << testing::PrintToString(c.words);
    // Help and version leave the problem empty.
    EXPECT_EQ(request.problem, c.problem) << testing::PrintToString(c.words);
  }
  EXPECT_NE(TrendsUsage().find("--prometheus FILE"), std::string::npos);
}

}  // namespace
}  // namespace talvor
