// A run as root on a board that another account owns, as a root cron job
// or an operator by hand starts one: it reaches only what the board's
// account may, whatever that account planted at the board's names. A board
// of root's follows only root's links. And talvor-trends reads a file of any
// size in little memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board_files.h"
#include "platform/platform.h"
#include "run_binary.h"
#include "stats/fingerprint.h"

namespace talvor::e2e {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kBoardAccount = 65534;
constexpr char kSecret[] = "root:$6$secret-hash:19000:0:99999:7:::\n";

// What the board's account sees of a file of root's that only root reads.
bool Untouched(const std::string& path, const std::string& bytes) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         info.st_uid == 0 && ScopedTempDir::Read(path) == bytes;
}

// A board that the account 65534 owns, and beside it a folder of root's
// that any account may look into, as /etc is, holding a file that only root
// may read and a folder that only root may write to.
class RootOnABoard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "these runs are started as root";
    if (!EveryoneMayReach(board_.Path())) {
      GTEST_SKIP() << "the folders above " << board_.Path()
                   << " are closed to other accounts";
    }
    ASSERT_EQ(::chown(board_.Path().c_str(), kBoardAccount, kBoardAccount), 0);
    ASSERT_EQ(::chmod(root_.Path().c_str(), 0755), 0);
    root_.Write("shadow", kSecret);
    ASSERT_EQ(::chmod(root_.PathOf("shadow").c_str(), 0600), 0);
    root_.MakeDirectory("cron.d");
  }

  // Writes a file of the board's account, as the host software would, in
  // place of whatever has the name.
  void BoardWrites(const std::string& name, const std::string& bytes) const {
    fs::remove(board_.PathOf(name));
    board_.Write(name, bytes);
    ASSERT_EQ(
        ::chown(board_.PathOf(name).c_str(), kBoardAccount, kBoardAccount), 0);
  }
  // Plants a link of the board's account at `name`.
  void BoardLinks(const std::string& name, const std::string& target) const {
    fs::remove(board_.PathOf(name));
    fs::create_symlink(target, board_.PathOf(name));
    ASSERT_EQ(
        ::lchown(board_.PathOf(name).c_str(), kBoardAccount, kBoardAccount), 0);
  }
  // A first run of the board, as its account would make it, and the run
  // after it, which starts the day.
  void FirstRun(const std::string& config) const {
    BoardWrites("TALVOR.CFG", config);
    BoardWrites("CALLER.LOG", OneCall());
    ASSERT_EQ(board_.Run({}, "2026-12-22").status, 0);
    ASSERT_EQ(board_.Run({}, "2026-12-22").status, 0);
  }
  // A null device of root's in root's folder, as /dev/null is.
  void MakeNullDevice() const {
    const std::string path = root_.PathOf("null");
    ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  }

  ScratchDir board_;
  ScratchDir root_;
};

TEST_F(RootOnABoard, DropListLinkedIntoARootFolderMakesNothingThere) {
  BoardWrites("TALVOR.CFG", StandardConfig("dropped.txt"));
  BoardLinks("DROPPED.TXT", root_.PathOf("cron.d/talvor"));
  BoardWrites("CALLER.LOG",
              Record("10:00 01       * * * * * root /tmp/x # (2400) (GR)") +
                  Record("10:20 01       * * * * * root /tmp/x # - Dropped "
                         "Carrier"));
  const RunOutcome run = board_.Run({}, "2026-12-22");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, kBanner + "Processing record number:" +
                            Failure("Path/File access error", "2287:0083"));
  EXPECT_TRUE(fs::is_empty(root_.PathOf("cron.d")));
}

TEST_F(RootOnABoard, ForgedTakeBackLeavesARootFileAsItIs) {
  FirstRun(StandardConfig("dropped.txt"));
  root_.Write("passwd", "root:x:0:0:root:/root:/bin/bash\n");
  const std::string passwd = root_.Read("passwd");
  struct stat info;
  ASSERT_EQ(::stat(root_.PathOf("passwd").c_str(), &info), 0);
  // A line of a commit that never took place, from the state on the disk,
  // naming root's file with a proof of its bytes, and the list a link to it.
  const std::string line =
      "{\"date\":\"2026-12-22\",\"time\":\"12:00:00\",\"kind\":\"run\","
      "\"state\":\"" +
      FingerprintOf("another state") + "\",\"drops\":{\"file\":\"" +
      std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) +
      "\",\"before\":5,\"after\":" + std::to_string(passwd.size()) +
      ",\"overwrote\":\"726f6f743a\",\"wrote\":\"" +
      FingerprintOf(passwd.substr(0, 5)) + "\"},\"baseline\":{\"from\":\"" +
      FingerprintOf(board_.Read("TALVOR.DAT")) + "\",\"allTime\":{}}}\r\n";
  BoardWrites("TALVOR.HST", line);
  BoardLinks("DROPPED.TXT", root_.PathOf("passwd"));
  // The list is said to be left as it is, and then cannot be appended to.
  const RunOutcome run = board_.Run({}, "2026-12-22");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            kBanner +
                "The dropped-carrier list DROPPED.TXT does not hold what a "
                "run that did not commit appended to it: left as it is, so "
                "that lines of that run may come again\n"
                "Processing record number:" +
                Failure("Path/File access error", "2287:0083"));
  EXPECT_TRUE(Untouched(root_.PathOf("passwd"), passwd));
}

TEST_F(RootOnABoard, ReportOrPageLinkedToARootFileIsLeftAsItIs) {
  FirstRun(StandardConfig());
  root_.Write("shadow.tmp", "root's too");
  root_.Write("secret.tmp", "root's too");
  BoardLinks("TODAY.TXT", root_.PathOf("shadow"));
  board_.Append("CALLER.LOG", OneCall());
  const RunOutcome run = board_.Run({}, "2026-12-22");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, kBanner + "Processing record number:    2" +
                            Failure("Path/File access error", "25B1:0093"));
  BoardWrites("TODAY.TXT", "");
  BoardLinks("INDEX.HTML", root_.PathOf("secret"));
  root_.Write("secret", "root's page");
  ASSERT_EQ(::chmod(root_.PathOf("secret").c_str(), 0600), 0);
  const RunOutcome trends =
      board_.Run({"--html", "INDEX.HTML"}, std::nullopt, TrendsBinary());
  EXPECT_EQ(trends.status, 1);
  EXPECT_NE(trends.errors.find("talvor-trends: INDEX.HTML: "),
            std::string::npos)
      << trends.errors;
  EXPECT_TRUE(Untouched(root_.PathOf("shadow"), kSecret));
  EXPECT_TRUE(Untouched(root_.PathOf("secret"), "root's page"));
  EXPECT_TRUE(Untouched(root_.PathOf("secret.tmp"), "root's too"));
  EXPECT_TRUE(Untouched(root_.PathOf("shadow.tmp"), "root's too"));
}

TEST_F(RootOnABoard, RootOnlyFilesAtTheBoardsNamesShowNothingOfThem) {
  FirstRun(StandardConfig());
  const std::string state = board_.Read("TALVOR.DAT");
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string program;
  } const cases[] = {
      {"CALLER.LOG", {}, TalvorBinary()},
      {"TALVOR.CFG", {}, TalvorBinary()},
      {"ALLTIME.TXT", {"--html", "-"}, TrendsBinary()},
  };
  for (const auto& c : cases) {
    const std::string kept = board_.Read(c.name);
    BoardLinks(c.name, root_.PathOf("shadow"));
    const RunOutcome run = board_.Run(c.arguments, "2026-12-23", c.program);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ((run.output + run.errors).find("secret-hash"), std::string::npos)
        << c.name << run.output << run.errors;
    EXPECT_EQ(board_.Read("TALVOR.DAT").find("secret"), std::string::npos);
    BoardWrites(c.name, kept);
  }
  EXPECT_EQ(board_.Read("TALVOR.DAT"), state);
}

TEST_F(RootOnABoard, PreviousDayReportOnARootFileOrADeviceIsNeverReplaced) {
  MakeNullDevice();
  root_.Write("passwd", "root:x:0:0:root:/root:/bin/bash\n");
  struct {
    std::string previous;
    int status;
    std::string said;
  } const cases[] = {
      {root_.PathOf("passwd"), 1, ""},
      // The case rule finds the device by its upper-cased name too.
      {root_.Path() + "/NULL", 0,
       "talvor: " + UpperCase(root_.Path()) +
           "/NULL is a device, a pipe or a socket, which is never replaced: "
           "the day's report TODAY.TXT is not kept\n"},
  };
  for (const auto& c : cases) {
    ScratchDir board;
    ASSERT_EQ(::chown(board.Path().c_str(), kBoardAccount, kBoardAccount), 0);
    board.Write("TALVOR.CFG", ConfigText({"B", "s", "caller.log", "alltime.txt",
                                          "today.txt", c.previous, "none"}));
    board.Write("CALLER.LOG", OneCall());
    ASSERT_EQ(board.Run({}, "2026-12-22").status, 0);
    const std::string daily = board.Read("TODAY.TXT");
    // Said once, at the change of day; a failed one is tried again.
    for (int run = 0; run < 2; ++run) {
      const RunOutcome next = board.Run({}, "2026-12-23");
      EXPECT_EQ(next.status, c.status) << c.previous << next.output;
      if (c.status == 1) {
        EXPECT_EQ(next.output,
                  kBanner + Failure("Path/File access error", "1F04:0146"));
      } else {
        EXPECT_EQ(next.errors, run == 0 ? c.said : "");
      }
    }
    // The day's report stays when the change of day fails, and gives way to
    // the new day's when it is not kept.
    if (c.status == 1) {
      EXPECT_EQ(board.Read("TODAY.TXT"), daily);
    } else {
      EXPECT_NE(board.Read("TODAY.TXT").find("For: 12-23-2026"),
                std::string::npos);
    }
  }
  EXPECT_TRUE(
      Untouched(root_.PathOf("passwd"), "root:x:0:0:root:/root:/bin/bash\n"));
  struct stat info;
  ASSERT_EQ(::lstat(root_.PathOf("null").c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(RootOnABoard, DeviceAsTheDailyReportIsWrittenAndNeverMoved) {
  MakeNullDevice();
  BoardWrites("TALVOR.CFG",
              ConfigText({"B", "s", "caller.log", "alltime.txt",
                          root_.PathOf("null"), "yesterday.txt", "none"}));
  BoardWrites("CALLER.LOG", OneCall());
  for (const char* date : {"2026-12-22", "2026-12-23", "2026-12-24"}) {
    board_.Append("CALLER.LOG", OneCall());
    const RunOutcome run = board_.Run({}, date);
    EXPECT_EQ(run.status, 0) << date << run.output;
  }
  struct stat info;
  ASSERT_EQ(::lstat(root_.PathOf("null").c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_FALSE(board_.Has("YESTERDAY.TXT"));
}

TEST_F(RootOnABoard, BoardOfRootsFollowsOnlyRootsLinks) {
  ScratchDir board;
  board.Write("TALVOR.CFG", StandardConfig());
  root_.Write("log", OneCall());
  ASSERT_EQ(::chown(root_.PathOf("log").c_str(), kBoardAccount, kBoardAccount),
            0);
  fs::create_symlink(root_.PathOf("log"), board.PathOf("CALLER.LOG"));
  // A link of root's to a file of another account's: that file is refused.
  RunOutcome run = board.Run({}, "2026-12-22");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            kBanner + Failure("Path/File access error", "1A2C:00B8"));
  EXPECT_NE(run.errors.find("the file belongs to another account"),
            std::string::npos)
      << run.errors;
  // Root's own file through root's link is read; another account's link is
  // not followed.
  ASSERT_EQ(::chown(root_.PathOf("log").c_str(), 0, 0), 0);
  EXPECT_EQ(board.Run({}, "2026-12-22").status, 0);
  ASSERT_EQ(::lchown(board.PathOf("CALLER.LOG").c_str(), kBoardAccount,
                     kBoardAccount),
            0);
  run = board.Run({}, "2026-12-22");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("a symbolic link of another account"),
            std::string::npos)
      << run.errors;
}

TEST_F(RootOnABoard,
       SeveralBoardsAreEachReadAsTheirOwnAccountAndWrittenAsRoot) {
  FirstRun(StandardConfig());
  // A second board of another account; each board's folder is closed to
  // every account but its own.
  constexpr uid_t kOtherAccount = kBoardAccount - 1;
  ScratchDir other;
  ASSERT_EQ(::chown(other.Path().c_str(), kOtherAccount, kOtherAccount), 0);
  other.Write("TALVOR.CFG", StandardConfig());
  other.Write("CALLER.LOG", OneCall());
  for (const char* name : {"TALVOR.CFG", "CALLER.LOG"}) {
    ASSERT_EQ(::chown(other.PathOf(name).c_str(), kOtherAccount, kOtherAccount),
              0);
  }
  ASSERT_EQ(other.Run({}, "2026-12-22").status, 0);
  ASSERT_EQ(::chmod(other.Path().c_str(), 0700), 0);
  ASSERT_EQ(::chmod(board_.Path().c_str(), 0700), 0);
  // Written where only root may write.
  const RunOutcome trends = root_.Run(
      {"-C", board_.Path(), "-C", other.Path(), "--prometheus", "all.prom"},
      std::nullopt, TrendsBinary());
  EXPECT_EQ(trends.status, 0) << trends.errors;
  struct stat info;
  ASSERT_EQ(::stat(root_.PathOf("all.prom").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
  const std::string metrics = root_.Read("all.prom");
  for (const ScratchDir* board : {&board_, &other}) {
    EXPECT_NE(metrics.find("board_dir=\"" +
                           fs::canonical(board->Path()).string() + "\"} 1\n"),
              std::string::npos)
        << metrics;
  }
}

// Any account: the reports are read no further than a report can reach.
TEST(TrendsInput, ReportOfThreeGigabytesIsReadNoFurtherThanAReport) {
  ScratchDir board;
  board.Write("TALVOR.CFG", StandardConfig());
  board.Write("CALLER.LOG", OneCall());
  ASSERT_EQ(board.Run({}, "2026-12-22").status, 0);
  const int fd = ::open(board.PathOf("ALLTIME.TXT").c_str(), O_WRONLY);
  ASSERT_EQ(::ftruncate(fd, 3LL << 30), 0);
  ::close(fd);
  RunSettings settings;
  settings.timeLimit = std::chrono::seconds(20);
  const RunOutcome run = board.Run({"--html", "INDEX.HTML"}, "2026-12-22",
                                   TrendsBinary(), settings);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_LT(run.peakKilobytes, 64 * 1024);
  const std::string page = board.Read("INDEX.HTML");
  EXPECT_LT(page.size(), 200u * 1024);
  EXPECT_NE(page.find("is no report"), std::string::npos);
}

}  // namespace
}  // namespace talvor::e2e
