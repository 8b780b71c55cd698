// The promises of the Platform interface, held by the real platform on a
// temporary directory and by the in-memory fake alike.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "failure_of.h"
#include "fake_platform.h"
#include "platform/failure.h"
#include "platform/real_platform.h"
#include "temp_dir.h"

namespace talvor {
namespace {

// A platform with an empty current directory and a subdirectory "sub".
class PlatformUnderTest {
 public:
  // The factories hand these objects out as pointers to this base, so deleting one through it
  // needs the virtual destructor to reach the derived class's members.
  virtual ~PlatformUnderTest() = default;
  virtual Platform& Get() = 0;
};

class RealPlatformUnderTest : public PlatformUnderTest {
 public:
  // The body runs once both members are built, so the relative name "sub" falls inside the
  // temporary directory and not where the tests were started.
  RealPlatformUnderTest() { std::filesystem::create_directory("sub"); }
  Platform& Get() override { return platform_; }

 private:
  // Declared before the platform, so the directory is there before the platform is built and
  // outlives it when the members are destroyed in reverse order.
  ScopedTempDir dir_;
  RealPlatform platform_{std::chrono::milliseconds(20)};
};

class FakePlatformUnderTest : public PlatformUnderTest {
 public:
  FakePlatformUnderTest() { platform_.AddDirectory("sub"); }
  Platform& Get() override { return platform_; }

 private:
  FakePlatform platform_;
};

using PlatformFactory = std::function<std::unique_ptr<PlatformUnderTest>()>;

class PlatformContract : public ::testing::TestWithParam<PlatformFactory> {
 protected:
  void SetUp() override {
    // GetParam() gives the factory and the second pair of parentheses calls it, so each test
    // starts with a new platform and an empty directory.
    setup_ = GetParam()();
    platform_ = &setup_->Get();
  }

  // Replaces the file, as the program does.
  void WriteFile(const std::string& path, const std::string& bytes) {
    // The order matters: the bytes take the file's name at Commit, and a replacement destroyed
    // before that leaves the old file in place.
    auto file = platform_->OpenReplacement(path);
    file->Write(bytes);
    file->Sync();
    file->Commit();
  }

  std::string ReadFile(const std::string& path) {
    auto file = platform_->OpenRead(path);
    std::string bytes;
    // Seven bytes is less than most texts here, so a file is put together from several reads. The
    // 17 bytes of "a long first text" come as 7, 7 and 3 when each read is filled, and a read of 0
    // ends the loop.
    char buffer[7];
    while (std::size_t n = file->Read(buffer, sizeof buffer)) {
      bytes.append(buffer, n);
    }
    return bytes;
  }

  // Owns the platform that platform_ points into, so the pointer is good for as long as this is
  // set.
  std::unique_ptr<PlatformUnderTest> setup_;
  Platform* platform_ = nullptr;
};

TEST_P(PlatformContract, MissingFileOrDirectoryIsTold) {
  Platform& p = *platform_;
  // The message tells which part of the path is missing: "File not found" when the directory is
  // there but the name is not, "Path not found" when the directory itself is missing. The calls
  // that would make a file can meet just the second of these here.
  EXPECT_EQ(FailureMessageOf([&] { p.OpenRead("nothing.txt"); }),
            "File not found");
  EXPECT_EQ(FailureMessageOf([&] { p.OpenRead("sub/nothing.txt"); }),
            "File not found");
  EXPECT_EQ(FailureMessageOf([&] { p.OpenRead("nodir/x.txt"); }),
            "Path not found");
  EXPECT_EQ(FailureMessageOf([&] { p.OpenReplacement("nodir/x.txt"); }),
            "Path not found");
  EXPECT_EQ(FailureMessageOf([&] { p.OpenAppend("nodir/x.txt"); }),
            "Path not found");
  EXPECT_EQ(FailureMessageOf([&] { p.OpenRecords("nodir/x.txt"); }),
            "Path not found");
  EXPECT_EQ(FailureMessageOf([&] { p.Remove("nothing.txt"); }),
            "File not found");
  EXPECT_EQ(FailureMessageOf([&] { p.Rename("nothing.txt", "b.txt"); }),
            "File not found");
  EXPECT_FALSE(p.Exists("nothing.txt"));
}

TEST_P(PlatformContract, BadNamesFailBeforeAnythingIsOpened) {
  Platform& p = *platform_;
  // An empty name has a message of its own, apart from that of a name with a bad character.
  EXPECT_EQ(FailureMessageOf([&] { p.OpenRecords(""); }),
            "Bad file name or number");
  // Linux would take these characters in a file name, so the refusal has to come from the
  // platform's own check of the name. Exists fails on them as well and does not answer false.
  for (std::string name : {"a*b", "a?b", "a:b", "a|b", "a<b", "a\"b", "a\tb",
                           "a+b", "a,b", "a;b", "a=b", "a>b", "a[b", "a]b"}) {
    EXPECT_EQ(FailureMessageOf([&] { p.OpenRecords(name); }), "Bad file name")
        << name;
    EXPECT_EQ(FailureMessageOf([&] { p.Exists(name); }), "Bad file name")
        << name;
  }
}

TEST_P(PlatformContract, ReplacementLeavesOnlyTheNewBytes) {
  WriteFile("a.txt", "a long first text");
  // The second text is shorter than the first, so bytes left over from the 17 of the first would
  // show after the 5 of "short".
  WriteFile("a.txt", "short");
  EXPECT_EQ(ReadFile("a.txt"), "short");
  WriteFile("a.txt", "");
  EXPECT_EQ(ReadFile("a.txt"), "");
  EXPECT_TRUE(platform_->Exists("a.txt"));
}

TEST_P(PlatformContract, AppendingStartsAtEndMarkAndNeverShortens) {
  // Writing starts on the end mark, byte 0x1a, and overwrites what follows without cutting it. In
  // "ab\x1acdef" the mark is at offset 2, so "new" covers the mark, "c" and "d", and "ef" stays.
  // With 128 bytes after it the mark is just outside the part searched and "new" goes to the end;
  // with 127 it is the first byte searched, and "new" replaces it and two of the x's.
  struct Case {
    std::string before;
    std::string expected;
  } cases[] = {
      {"", "new"},
      {"old", "oldnew"},
      {"old\x1a", "oldnew"},
      {"ab\x1a"
       "cdef",
       "abnewef"},
      // Only the last 128 bytes are searched for the mark.
      {"\x1a" + std::string(128, 'x'), "\x1a" + std::string(128, 'x') + "new"},
      {"\x1a" + std::string(127, 'x'), "new" + std::string(125, 'x')},
  };
  for (const Case& c : cases) {
    // The empty case writes no file at all, so it also shows that opening for append makes a
    // missing one.
    if (!c.before.empty()) WriteFile("list.txt", c.before);
    auto file = platform_->OpenAppend("list.txt");
    file->Write("new");
    file->Close();
    EXPECT_EQ(ReadFile("list.txt"), c.expected) << c.before;
    // The next case has to start without the file, or its empty form would append to this one's
    // output.
    platform_->Remove("list.txt");
  }
}

TEST_P(PlatformContract, RestoredAppendLeavesTheFileAsItWas) {
  const std::string cases[] = {
      "",
      "old\r\n",
      "ab\x1a"
      "cdefghij",
      std::string(200, 'x') + "\x1a" + std::string(100, 'y'),
  };
  // The 300 bytes written run past the old end in each case, so putting back takes both rewriting
  // what was covered and cutting the file. In the last case the mark is at offset 200 of 301
  // bytes, within the last 128; the append covers it and the 100 y's and grows the file to 500
  // bytes.
  for (const std::string& before : cases) {
    WriteFile("list.txt", before);
    auto file = platform_->OpenAppend("list.txt");
    file->Write(std::string(300, 'n'));
    file->StartSync();
    file->Sync();
    // Shows that the append did reach the file; otherwise the comparison after Restore would pass
    // without anything having been put back.
    EXPECT_NE(ReadFile("list.txt"), before);
    file->Restore();
    file.reset();
    EXPECT_EQ(ReadFile("list.txt"), before);
  }
  // With nothing appended there is nothing to put back.
  auto file = platform_->OpenAppend("list.txt");
  WriteFile("list.txt", "changed by someone else");
  file->Restore();
  file.reset();
  EXPECT_EQ(ReadFile("list.txt"), "changed by someone else");
}

TEST_P(PlatformContract, AppendToAFileOfItsOwnGoesToTheEndAndTellsWhere) {
  Platform& p = *platform_;
  // Made by the append: taken away again when put back.
  {
    auto file = p.OpenOwnAppend("own.txt");
    EXPECT_EQ(file->Start(), 0);
    file->Write("line\r\n");
    file->Sync();
    file->Restore();
  }
  EXPECT_FALSE(p.Exists("own.txt"));
  // A missing file gives null here, neither a failure nor a new file, unlike OpenRecords, which
  // makes one.
  EXPECT_EQ(p.OpenOwnRecords("own.txt"), nullptr);
  // An end mark is nothing to it.
  WriteFile("own.txt",
            "a\x1a"
            "b");
  {
    auto file = p.OpenOwnAppend("own.txt");
    // The file is 3 bytes long with its mark at offset 1. Writing starts at 3, past the mark, so
    // nothing is overwritten and the one byte added makes the size 4.
    EXPECT_EQ(file->Start(), 3);
    EXPECT_EQ(file->Overwritten(), "");
    file->Write("c");
    file->Close();
  }
  auto records = p.OpenOwnRecords("own.txt");
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(records->Size(), 4);
  // The list's append tells the end mark it overwrites.
  auto list = p.OpenAppend("own.txt");
  // The same file is now "a\x1abc", and this append starts on the mark at offset 1. The bytes it
  // would cover, from there to the end, are known before anything is written.
  EXPECT_EQ(list->Start(), 1);
  EXPECT_EQ(list->Overwritten(),
            "\x1a"
            "bc");
  EXPECT_EQ(FailureMessageOf([&] { p.OpenOwnRecords("sub"); }),
            "Path/File access error");
  EXPECT_EQ(FailureMessageOf([&] { p.OpenOwnAppend("sub"); }),
            "Path/File access error");
}

TEST_P(PlatformContract, AnAppendIsPutBackInTheFileItWentTo) {
  Platform& p = *platform_;
  WriteFile("list.txt",
            "ANN\r\n\x1a"
            "xyz");
  std::string identity;
  {
    auto list = p.OpenAppend("list.txt");
    // Kept past the end of the append, to tell later whether the file found under the name is the
    // one that was appended to.
    identity = list->Identity();
    EXPECT_NE(identity, "");
    list->Write("BO\r\nCY\r\n");
    list->Close();
  }
  // A missing file and a directory both give null, so a caller has to check for it before using
  // the result.
  EXPECT_EQ(p.OpenToTakeBack("missing.txt"), nullptr);
  EXPECT_EQ(p.OpenToTakeBack("sub"), nullptr);
  const std::unique_ptr<AppendedFile> list = p.OpenToTakeBack("list.txt");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Identity(), identity);
  // The list's first line takes 5 bytes, so the mark is at offset 5. The 8 bytes appended cover
  // the mark and "xyz" and run 4 bytes further: 5 + 8 = 13.
  EXPECT_EQ(list->Size(), 13);
  char bytes[16];
  // Sixteen bytes are asked for, but 8 are left after offset 5, and the count returned says so.
  EXPECT_EQ(list->ReadAt(5, bytes, sizeof bytes), 8u);
  EXPECT_EQ(std::string(bytes, 8), "BO\r\nCY\r\n");
  // Puts the 4 covered bytes back at offset 5 and leaves the file 9 bytes long, its size before
  // the append. Without the cut the last 4 bytes appended would stay behind them.
  list->PutBack(5,
                "\x1a"
                "xyz",
                9);
  EXPECT_EQ(ReadFile("list.txt"),
            "ANN\r\n\x1a"
            "xyz");
  EXPECT_TRUE(p.HasEntry("list.txt"));
  EXPECT_FALSE(p.HasEntry("missing.txt"));
}

TEST_P(PlatformContract, SameFileIsTheSamePath) {
  WriteFile("a.txt", "a");
  WriteFile("sub/a.txt", "a");
  EXPECT_TRUE(platform_->SameFile("a.txt", "a.txt"));
  // Backslash and slash both separate directories.
  EXPECT_TRUE(platform_->SameFile("sub\\a.txt", "sub/a.txt"));
  EXPECT_FALSE(platform_->SameFile("a.txt", "sub/a.txt"));
  // The second file does not exist, which makes the answer false and not a failure.
  EXPECT_FALSE(platform_->SameFile("a.txt", "b.txt"));
}

TEST_P(PlatformContract, BoardIsLockedUntilTheLockIsReleased) {
  auto lock = platform_->LockBoard();
  // A second lock is refused even to the platform object that holds the first.
  EXPECT_EQ(FailureMessageOf([&] { platform_->LockBoard(); }),
            "Permission denied");
  // Destroying the lock object is what releases the board.
  lock.reset();
  EXPECT_NE(platform_->LockBoard(), nullptr);
}

TEST_P(PlatformContract, RecordsModeCreatesAnEmptyFile) {
  EXPECT_EQ(platform_->OpenRecords("log.dat")->Size(), 0);
  EXPECT_EQ(ReadFile("log.dat"), "");
  WriteFile("log.dat", "0123456789");
  auto records = platform_->OpenRecords("log.dat");
  EXPECT_EQ(records->Size(), 10);
  char buffer[8];
  // Eight bytes are asked for at offset 6 of 10, so 4 come back; at offset 10, the end, the count
  // is 0 and not a failure.
  EXPECT_EQ(records->ReadAt(6, buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(records->ReadAt(10, buffer, sizeof buffer), 0u);
}

TEST_P(PlatformContract, FreeNameHasNothingAndCouldHaveAFile) {
  EXPECT_TRUE(platform_->IsFree("new.dat"));
  EXPECT_TRUE(platform_->IsFree("sub/new.dat"));
  EXPECT_FALSE(platform_->IsFree("nodir/new.dat"));
  EXPECT_FALSE(platform_->IsFree("sub"));
  // An empty file takes its name as much as a full one does.
  WriteFile("new.dat", "");
  EXPECT_FALSE(platform_->IsFree("new.dat"));
}

TEST_P(PlatformContract, RenameRefusesAnExistingTarget) {
  WriteFile("a.txt", "a");
  WriteFile("b.txt", "b");
  EXPECT_EQ(FailureMessageOf([&] { platform_->Rename("a.txt", "b.txt"); }),
            "File already exists");
  platform_->Remove("b.txt");
  platform_->Rename("a.txt", "sub/b.txt");
  EXPECT_FALSE(platform_->Exists("a.txt"));
  EXPECT_EQ(ReadFile("sub/b.txt"), "a");
}

TEST_P(PlatformContract, ReplacementAppearsOnlyWhenCommitted) {
  WriteFile("state.dat", "old");
  {
    auto replacement = platform_->OpenReplacement("state.dat");
    replacement->Write("new");
    EXPECT_EQ(ReadFile("state.dat"), "old");
    replacement->StartSync();
    EXPECT_EQ(ReadFile("state.dat"), "old");
    replacement->Close();
    EXPECT_EQ(ReadFile("state.dat"), "old");
  }
  // The replacement was written and closed but destroyed without Commit, so its bytes are dropped
  // and the old file stays.
  EXPECT_EQ(ReadFile("state.dat"), "old");
  auto replacement = platform_->OpenReplacement("state.dat");
  replacement->Write("new");
  replacement->Sync();
  replacement->Commit();
  EXPECT_EQ(ReadFile("state.dat"), "new");
  replacement->SyncDirectory();
}

TEST_P(PlatformContract, LaterReplacementOfOneFileIsTheOneInPlace) {
  // One file, by two spellings of its path, before it exists.
  auto first = platform_->OpenReplacement("report.txt");
  auto second = platform_->OpenReplacement("./report.txt");
  auto elsewhere = platform_->OpenReplacement("sub/report.txt");
  // Directory() is equal for two spellings of one directory and differs for another, so files can
  // be grouped by it.
  EXPECT_EQ(first->Directory(), second->Directory());
  EXPECT_NE(first->Directory(), elsewhere->Directory());
  first->Write("first");
  second->Write("second");
  // Both are open at once and are committed in this order, so the second must end up under the
  // name.
  for (Replacement* file : {first.get(), second.get()}) {
    file->Sync();
    file->Commit();
    file->SyncDirectory();
  }
  EXPECT_EQ(ReadFile("report.txt"), "second");
  // Destroying a replacement already committed must not disturb the file that has since taken its
  // place.
  first.reset();
  EXPECT_EQ(ReadFile("report.txt"), "second");
}

TEST_P(PlatformContract, AppendedOutputIsKeptWhenTheFileIsDestroyedUnclosed) {
  {
    auto file = platform_->OpenAppend("list.txt");
    file->Write("line 1\r\n");
  }
  EXPECT_EQ(ReadFile("list.txt"), "line 1\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    BothPlatforms, PlatformContract,
    ::testing::Values(PlatformFactory([] {
                        return std::make_unique<RealPlatformUnderTest>();
                      }),
                      PlatformFactory([] {
                        return std::make_unique<FakePlatformUnderTest>();
                      })),
    [](const ::testing::TestParamInfo<PlatformFactory>& info) {
      // The names follow the order of the factories above, so a change of that order has to be
      // made here too.
      return info.index == 0 ? std::string("Real") : std::string("Fake");
    });

}  // namespace
}  // namespace talvor
