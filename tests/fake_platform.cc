/*
 * Acts out a disk, a clock, locks and a screen in memory, with failures that a test can place at a
 * chosen step. A path becomes a key into two maps: `files` is what a running program sees,
 * `durable` the names that outlast a power cut. Both point to nodes that hold current bytes and
 * synced bytes, so a file outlasts the cut only as far as its contents and its directory were
 * synced. The file objects call Operation() before they touch a node, and that is where a planned
 * fault strikes. A replacement must go through Write, Sync, Commit and SyncDirectory in that
 * order.
 */
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/failure.h"
#include "textio/calendar.h"
#include "textio/hex_text.h"
#include "textio/number_text.h"

namespace talvor {
namespace {

// Makes spellings of one path equal as map keys: `.\A\B` and `././A/B` both give `A/B`. A `.` or
// `..` further inside the path is kept, and so is the case of letters.
std::string Normalize(std::string_view path) {
  std::string key(path);
  std::replace(key.begin(), key.end(), '\\', '/');
  while (key.rfind("./", 0) == 0) key.erase(0, 2);
  return key;
}

// A name without a slash has the parent "", which the constructor enters as a directory, so
// top-level files pass the parent checks.
std::string Parent(const std::string& key) {
  std::size_t slash = key.rfind('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

using Node = FakePlatform::Node;

// Up to `size` of `bytes` from `offset` into `buffer`; how many.
std::size_t CopyAt(const std::string& bytes, std::int64_t offset, char* buffer,
                   std::size_t size) {
  // Reading at or past the end gives 0, which also keeps the unsigned subtraction below from
  // wrapping. With 10 bytes, offset 8 and size 4, two bytes are copied.
  if (offset >= static_cast<std::int64_t>(bytes.size())) return 0;
  const std::size_t n =
      std::min(size, bytes.size() - static_cast<std::size_t>(offset));
  std::memcpy(buffer, bytes.data() + offset, n);
  return n;
}

// What names a file on the fake disk, in ASCII as on a real one.
std::string IdentityOf(const std::string& key) {
  return "fake:" + HexText(key, HexCase::kLower);
}

class FakeInput : public InputFile {
 public:
  // Takes its own copy of the bytes at the open, so later writes to the file do not show in a
  // reader already open.
  FakeInput(FakePlatform& platform, std::string bytes, std::string key)
      : platform_(platform), bytes_(std::move(bytes)), key_(std::move(key)) {}
  std::string Where() const override { return key_; }
  std::size_t Read(char* buffer, std::size_t size) override {
    platform_.Operation();
    std::size_t n = std::min(size, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }

 private:
  FakePlatform& platform_;
  std::string bytes_;
  std::string key_;
  std::size_t position_ = 0;
};

// Writes straight into the file's bytes, so a failure keeps what was written.
template <typename Base>
class FakeOutput : public Base {
 public:
  // Holds the node by reference, so the disk's maps must keep that node for as long as the writer
  // lives.
  FakeOutput(FakePlatform& platform, Node& node, std::size_t position)
      : platform_(platform), node_(node), position_(position) {}
  void Write(std::string_view bytes) override {
    // A planned fault strikes before a byte is written, whereas a full disk in WriteBytes()
    // strikes after the part that fitted.
    platform_.Operation();
    platform_.WriteBytes(node_.bytes, position_, bytes);
    position_ += bytes.size();
  }
  void Close() override {}

 protected:
  FakePlatform& platform_;
  Node& node_;
  std::size_t position_;
};

// Keeps the file as it was opened, to put it back.
class FakeAppend : public FakeOutput<AppendFile> {
 public:
  // `before_` is a copy of the whole file, not only of its tail, and `position` may lie before the
  // end when the file closes with an end mark.
  FakeAppend(FakePlatform& platform, Node& node, std::size_t position,
             std::string key)
      : FakeOutput(platform, node, position),
        start_(position),
        before_(node.bytes),
        key_(std::move(key)) {}
  // Made by the open, at `key`: Restore() takes it away again.
  void MadeAt(std::string key) { made_ = std::move(key); }
  void Write(std::string_view bytes) override {
    // Set before the write that may throw, so that Restore() also undoes a write that got only
    // halfway.
    written_ = true;
    if (platform_.interruptHolds > 0) ++platform_.heldAppends;
    FakeOutput::Write(bytes);
  }
  void StartSync() override { platform_.Operation(); }
  void Sync() override {
    platform_.Operation();
    // PowerCut() puts a file back to `synced`, so bytes written after this point are lost in a cut
    // until the next sync.
    node_.synced = node_.bytes;
  }
  void Restore() override {
    // A killed process cannot tidy up after itself, so the file stays as the kill left it.
    if (platform_.killed) return;
    if (!made_.empty()) {
      platform_.Unmake(made_);
      made_.clear();
      return;
    }
    if (!written_) return;
    // Both copies go back, so the restored contents count as synced at once. No Operation() is
    // called here, so a planned fault cannot strike this step.
    node_.bytes = before_;
    node_.synced = before_;
  }
  std::int64_t Start() const override {
    return static_cast<std::int64_t>(start_);
  }
  std::string_view Overwritten() const override {
    // What stood from the start of the append to the old end: for a file `AB` plus 0x1A opened at
    // 2, the one byte 0x1A. It is empty when the append began at the end.
    return std::string_view(before_).substr(start_);
  }
  std::string Identity() const override { return IdentityOf(key_); }
  // The fake disk keeps a file's name once it is made.
  std::string MadeIn() const override { return {}; }
  void SyncDirectory() override {}

 private:
  std::size_t start_;
  std::string before_;
  std::string key_;
  bool written_ = false;
  std::string made_;
};

class FakeAppended : public AppendedFile {
 public:
  FakeAppended(FakePlatform& platform, Node& node, std::string key)
      : platform_(platform), node_(node), key_(std::move(key)) {}
  std::string Identity() const override { return IdentityOf(key_); }
  std::int64_t Size() override {
    return static_cast<std::int64_t>(node_.bytes.size());
  }
  std::size_t ReadAt(std::int64_t offset, char* buffer,
                     std::size_t size) override {
    platform_.Operation();
    return CopyAt(node_.bytes, offset, buffer, size);
  }
  void PutBack(std::int64_t start, std::string_view overwritten,
               std::int64_t length) override {
    platform_.Operation();
    std::string& bytes = node_.bytes;
    // Lays the old bytes over the new, then cuts to the old length. `AB` plus 0x1A that became
    // `ABCD` is put back with start 2 and length 3: first `AB`, 0x1A, `D`, then the `D` goes.
    // `start` may not lie past the end, or replace() throws.
    bytes.replace(static_cast<std::size_t>(start), overwritten.size(),
                  overwritten);
    bytes.resize(static_cast<std::size_t>(length));
    // A second step, so a fault can fall between the bytes being put back and their being synced.
    platform_.Operation();
    node_.synced = node_.bytes;
  }

 private:
  FakePlatform& platform_;
  Node& node_;
  std::string key_;
};

// What is written to a device goes to it at once.
class FakeDeviceReplacement : public Replacement {
 public:
  // Bypasses WriteBytes(), so the limit on disk space does not apply, and there is nothing to put
  // in place at the commit.
  FakeDeviceReplacement(FakePlatform& platform, Node& node)
      : platform_(platform), node_(node) {}
  void Write(std::string_view bytes) override {
    platform_.Operation();
    node_.bytes.append(bytes);
  }
  void StartSync() override {}
  void Sync() override { platform_.Operation(); }
  void Commit() override {}
  void SyncDirectory() override {}
  std::string Directory() const override { return {}; }

 private:
  FakePlatform& platform_;
  Node& node_;
};

// Collects the new file aside and puts it in place only when committed.
class FakeReplacement : public Replacement {
 public:
  FakeReplacement(FakePlatform& platform, std::string key)
      : platform_(platform), key_(std::move(key)) {}
  void Write(std::string_view bytes) override {
    platform_.Operation();
    // The new bytes use up disk space although they are still aside; when the disk fills, the old
    // file is untouched.
    platform_.WriteBytes(bytes_, bytes_.size(), bytes);
  }
  void StartSync() override { platform_.Operation(); }
  void Sync() override {
    platform_.Operation();
    synced_ = true;
  }
  void Commit() override {
    EXPECT_TRUE(synced_) << "committed before it was synced";
    platform_.Operation();
    if (platform_.interruptHolds > 0) platform_.renamedWhileHeld.insert(key_);
    // Only `files` gets the new node. `durable` still names the old one until SyncDirectory(), so
    // a power cut in between brings the old file back. Without a sync first, the new file would be
    // empty after a cut.
    platform_.PutFile(key_, Node{bytes_, synced_ ? bytes_ : std::string()});
    committed_ = true;
  }
  void SyncDirectory() override {
    EXPECT_TRUE(committed_) << "directory synced before the commit";
    platform_.Operation();
    platform_.SyncDirectoryOf(key_);
  }
  std::string Directory() const override { return Parent(key_); }

 private:
  FakePlatform& platform_;
  std::string key_;
  std::string bytes_;
  bool synced_ = false;
  bool committed_ = false;
};

class FakeInterruptHold : public InterruptHold {
 public:
  explicit FakeInterruptHold(FakePlatform& platform) : platform_(platform) {
    // A count rather than a flag, so holds may nest: interrupts are held until the last one is
    // gone.
    ++platform_.interruptHolds;
  }
  ~FakeInterruptHold() override { --platform_.interruptHolds; }

 private:
  FakePlatform& platform_;
};

class FakeLock : public BoardLock {
 public:
  // Counts in whichever counter it is given, so one class serves both the full lock and the lock
  // for reading.
  explicit FakeLock(int& held) : held_(held) { ++held_; }
  ~FakeLock() override { --held_; }

 private:
  int& held_;
};

class FakeRecords : public RecordFile {
 public:
  FakeRecords(FakePlatform& platform, Node& node, Found found)
      : platform_(platform), node_(node), found_(found) {}
  Found HowFound() const override { return found_; }
  std::int64_t Size() override {
    return static_cast<std::int64_t>(node_.bytes.size());
  }
  std::size_t ReadAt(std::int64_t offset, char* buffer,
                     std::size_t size) override {
    // Noted before the fault check, so a read that fails is on the list too.
    platform_.recordReads.emplace_back(offset, size);
    platform_.Operation();
    return CopyAt(node_.bytes, offset, buffer, size);
  }

 private:
  FakePlatform& platform_;
  Node& node_;
  Found found_;
};

}  // namespace

FakeScreen::FakeScreen() { rows_.fill(std::string(80, ' ')); }

void FakeScreen::Clear() {
  for (int row = 0; row < 24; ++row) rows_[row] = std::string(80, ' ');
  row_ = 1;
  column_ = 1;
}

void FakeScreen::Put(std::string_view text) {
  for (char c : text) {
    // Rows and columns count from 1. Text past column 80 is dropped, not wrapped to the next row,
    // though the column goes on counting.
    if (column_ <= 80) rows_[row_ - 1][column_ - 1] = c;
    ++column_;
  }
}

void FakeScreen::WriteLine(std::string_view text) {
  Put(text);
  row_ = std::min(row_ + 1, 25);
  column_ = 1;
}

void FakeScreen::WriteAt(int row, int column, std::string_view text) {
  row_ = row;
  column_ = column;
  Put(text);
}

void FakeScreen::Refresh(int row, int column, std::string_view text) {
  ++refreshCount;
  WriteAt(row, column, text);
}

std::string FakeScreen::Row(int row) const {
  std::string text = rows_[row - 1];
  // On a blank row nothing is found, and npos + 1 wraps to 0, so the whole row is erased and the
  // result is empty.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

FakePlatform::FakePlatform() { directories_.insert(""); }

FakePlatform::Disk::Disk(const Disk& other) { *this = other; }

FakePlatform::Disk& FakePlatform::Disk::operator=(const Disk& other) {
  if (this == &other) return *this;
  // A file that both maps name is one node in the copy too.
  std::map<const Node*, std::shared_ptr<Node>> copies;
  // Copies a node the first time it is met and gives the same copy after that. Were `files` and
  // `durable` to get separate copies, a later sync through one would not reach the other, and a
  // power cut would lose synced bytes.
  auto copyOf = [&](const std::shared_ptr<Node>& node) {
    std::shared_ptr<Node>& copy = copies[node.get()];
    if (!copy) copy = std::make_shared<Node>(*node);
    return copy;
  };
  files.clear();
  durable.clear();
  for (const auto& [name, node] : other.files) files[name] = copyOf(node);
  for (const auto& [name, node] : other.durable) durable[name] = copyOf(node);
  return *this;
}

void FakePlatform::AddDirectory(std::string_view path) {
  directories_.insert(Normalize(path));
}

// The file starts out fully durable: one node in both maps, its bytes already synced. It is no
// Operation(), so setting up a test does not use up the countdown to a fault.
void FakePlatform::SetFile(std::string_view path, std::string_view bytes) {
  auto node =
      std::make_shared<Node>(Node{std::string(bytes), std::string(bytes)});
  disk_.files[Normalize(path)] = node;
  disk_.durable[Normalize(path)] = node;
}

void FakePlatform::PutFile(const std::string& key, Node node) {
  disk_.files[key] = std::make_shared<Node>(std::move(node));
}

// Makes an empty file when there is none, but only in `files`: the new name is lost in a power cut
// until its directory is synced.
FakePlatform::Node& FakePlatform::NodeOf(const std::string& key) {
  std::shared_ptr<Node>& node = disk_.files[key];
  if (!node) node = std::make_shared<Node>();
  return *node;
}

void FakePlatform::CheckStat(const std::string& key) const {
  auto failure = statFailures.find(key);
  if (failure != statFailures.end()) throw Failure(failure->second);
}

bool FakePlatform::Exists(std::string_view path) {
  CheckFileName(path);
  const std::string key = Normalize(path);
  CheckStat(key);
  // Directories do not count here; HasEntry() counts them as well.
  return disk_.files.count(key) != 0;
}

bool FakePlatform::IsFree(std::string_view path) {
  CheckFileName(path);
  const std::string key = Normalize(path);
  CheckStat(key);
  // A name set to fail on opening is not free either, nor is one whose parent directory is
  // missing.
  return disk_.files.count(key) == 0 && directories_.count(key) == 0 &&
         openFailures.count(key) == 0 && directories_.count(Parent(key)) != 0;
}

std::string FakePlatform::File(std::string_view path) const {
  auto it = disk_.files.find(Normalize(path));
  EXPECT_NE(it, disk_.files.end()) << "no file " << path;
  return it == disk_.files.end() ? std::string() : it->second->bytes;
}

std::vector<std::string> FakePlatform::FileNames() const {
  std::vector<std::string> names;
  for (const auto& [name, node] : disk_.files) names.push_back(name);
  return names;
}

// Writes as much as the space allows, then reports the full disk. With 3 bytes of space, 5 bytes
// at position 10 leave the first 3 at 10 to 12, the space at 0 and a Failure thrown. Bytes written
// over old ones use up space as well.
void FakePlatform::WriteBytes(std::string& target, std::size_t position,
                              std::string_view bytes) {
  std::size_t taken = bytes.size();
  if (diskSpace && static_cast<std::int64_t>(taken) > *diskSpace) {
    taken = static_cast<std::size_t>(*diskSpace);
  }
  if (target.size() < position + taken) target.resize(position + taken);
  target.replace(position, taken, bytes.substr(0, taken));
  if (diskSpace) *diskSpace -= static_cast<std::int64_t>(taken);
  if (taken < bytes.size()) throw Failure(kDiskFull);
}

// `faultAt` is the number of operations that still succeed: with 2, the third one faults. A kFail
// fault happens once and later operations go on; after the other kinds `killed` stays set, and
// each later call throws Killed again.
void FakePlatform::Operation() {
  if (killed) throw Killed{};
  if (!faultAt) return;
  if ((*faultAt)-- > 0) return;
  faultAt.reset();
  if (fault == Fault::kFail) throw Failure(kDeviceIoError);
  killed = true;
  if (fault == Fault::kPowerCut) PowerCut();
  throw Killed{};
}

void FakePlatform::PowerCut() {
  // Names go back to the durable ones first, then each file to its synced bytes; files whose names
  // were never made durable vanish.
  disk_.files = disk_.durable;
  for (auto& [name, node] : disk_.files) node->bytes = node->synced;
}

void FakePlatform::SyncDirectoryOf(const std::string& key) {
  const std::string directory = Parent(key);
  // Old names are dropped before the present ones are entered, or a file removed or renamed away
  // would return after a power cut. This covers names only: contents still need their own sync.
  // Subdirectories are left alone.
  std::erase_if(disk_.durable, [&](const auto& entry) {
    return Parent(entry.first) == directory;
  });
  for (const auto& [name, node] : disk_.files) {
    if (Parent(name) == directory) disk_.durable[name] = node;
  }
}

std::string FakePlatform::Check(std::string_view path, std::string_view mode) {
  CheckFileName(path);
  std::string key = Normalize(path);
  Operation();
  // Noted as, for example, `read NORTH.TXT`, before the failures below, so a refused open is
  // listed too; one stopped by a planned fault is not.
  opened.push_back(std::string(mode) + " " + key);
  auto failure = openFailures.find(key);
  if (failure != openFailures.end()) throw Failure(failure->second);
  if (directories_.count(Parent(key)) == 0) throw Failure(kPathNotFound);
  return key;
}

std::unique_ptr<InputFile> FakePlatform::OpenRead(std::string_view path) {
  std::string key = Check(path, "read");
  auto it = disk_.files.find(key);
  if (it == disk_.files.end()) throw Failure(kFileNotFound);
  return std::make_unique<FakeInput>(*this, it->second->bytes, key);
}

std::unique_ptr<AppendFile> FakePlatform::OpenAppend(std::string_view path) {
  std::string key = Check(path, "append");
  Node& node = NodeOf(key);
  const std::string& bytes = node.bytes;
  // Looks for the DOS end-of-file character 0x1A in the last 128 bytes only: in a file of 300
  // bytes, from 172 on. Writing starts on the mark and so covers it, or at the end when there is
  // none.
  std::size_t start = bytes.size() > 128 ? bytes.size() - 128 : 0;
  std::size_t mark = bytes.find('\x1a', start);
  return std::make_unique<FakeAppend>(
      *this, node, mark == std::string::npos ? bytes.size() : mark, key);
}

std::unique_ptr<RecordFile> FakePlatform::OpenRecords(std::string_view path) {
  std::string key = Check(path, "records");
  // Asked before NodeOf(), which makes a missing file and would turn the answer into kExisting.
  const Found found =
      disk_.files.count(key) != 0 ? Found::kExisting : Found::kMadeEmpty;
  return std::make_unique<FakeRecords>(*this, NodeOf(key), found);
}

std::unique_ptr<RecordFile> FakePlatform::OpenOwnRecords(
    std::string_view path) {
  std::string key = Check(path, "own-records");
  if (directories_.count(key) != 0) throw Failure(kPathFileAccessError);
  auto it = disk_.files.find(key);
  // Unlike OpenRecords(), a missing file is not made; the caller gets null and must check for it.
  if (it == disk_.files.end()) return nullptr;
  return std::make_unique<FakeRecords>(*this, *it->second, Found::kExisting);
}

std::unique_ptr<AppendFile> FakePlatform::OpenOwnAppend(std::string_view path) {
  std::string key = Check(path, "own-append");
  if (directories_.count(key) != 0) throw Failure(kPathFileAccessError);
  const bool made = disk_.files.count(key) == 0;
  Node& node = NodeOf(key);
  // Starts at the very end, with no search for an end mark. `made` had to be settled before
  // NodeOf() so that Restore() can remove a file this open created.
  auto file = std::make_unique<FakeAppend>(*this, node, node.bytes.size(), key);
  if (made) file->MadeAt(key);
  return file;
}

std::unique_ptr<AppendedFile> FakePlatform::OpenToTakeBack(
    std::string_view path) {
  std::string key = Check(path, "take-back");
  auto it = disk_.files.find(key);
  // Null, not a Failure, for a missing file, a link or a device.
  if (it == disk_.files.end() || links.count(key) != 0 ||
      devices.count(key) != 0) {
    return nullptr;
  }
  return std::make_unique<FakeAppended>(*this, *it->second, key);
}

bool FakePlatform::HasEntry(std::string_view path) {
  CheckFileName(path);
  const std::string key = Normalize(path);
  CheckStat(key);
  return disk_.files.count(key) != 0 || directories_.count(key) != 0;
}

bool FakePlatform::IsDevice(std::string_view path, Reach) {
  CheckFileName(path);
  const std::string key = Normalize(path);
  CheckStat(key);
  return devices.count(key) != 0;
}

std::unique_ptr<Replacement> FakePlatform::OpenReplacement(
    std::string_view path, Reach) {
  std::string key = Check(path, "replace");
  if (devices.count(key) != 0) {
    return std::make_unique<FakeDeviceReplacement>(*this, NodeOf(key));
  }
  return std::make_unique<FakeReplacement>(*this, key);
}

bool FakePlatform::SameFile(std::string_view a, std::string_view b) {
  CheckFileName(a);
  CheckFileName(b);
  CheckStat(Normalize(a));
  CheckStat(Normalize(b));
  // Compares normalized names, so `A` and `.\A` are the same file, but only when it exists.
  return Normalize(a) == Normalize(b) && disk_.files.count(Normalize(a)) != 0;
}

std::unique_ptr<InterruptHold> FakePlatform::HoldInterrupts() {
  return std::make_unique<FakeInterruptHold>(*this);
}

std::unique_ptr<BoardLock> FakePlatform::LockBoard() {
  if (boardBusy || locksHeld > 0) throw Failure(kPermissionDenied);
  return std::make_unique<FakeLock>(locksHeld);
}

std::unique_ptr<BoardLock> FakePlatform::LockBoardToRead() {
  // Readers add to a count of their own and do not shut each other out; only a busy board or a
  // full lock does.
  if (boardBusy || locksHeld > 0) throw Failure(kPermissionDenied);
  return std::make_unique<FakeLock>(readLocksHeld);
}

LocalTime FakePlatform::Now() {
  const std::int64_t days = DaysBetween(Date{1970, 1, 1}, today);
  // The moment counts seconds from 1970 with no time zone: 2 January 1970, 01:00:05 gives 86400 +
  // 3600 + 5 = 90005.
  return {today, hour, minute, second,
          days * 86400 + hour * 3600 + minute * 60 + second};
}

std::unique_ptr<Account> FakePlatform::ActAsOwnerOf(std::string_view path) {
  CheckFileName(path);
  return std::make_unique<Account>();
}

void FakePlatform::EnterDirectory(std::string_view path) {
  if (Normalize(path) != "" && Normalize(path) != ".") {
    throw Failure(kPathNotFound);
  }
}

void FakePlatform::Remove(std::string_view path) {
  CheckFileName(path);
  std::string key = Normalize(path);
  Operation();
  CheckStat(key);
  if (directories_.count(Parent(key)) == 0) throw Failure(kPathNotFound);
  if (devices.count(key) != 0) throw Failure(kPathFileAccessError);
  // Only the running view loses the name; until the directory is synced, a power cut brings the
  // file back.
  if (disk_.files.erase(key) == 0) throw Failure(kFileNotFound);
}

void FakePlatform::Rename(std::string_view from, std::string_view to) {
  Move(from, to, false);
}

void FakePlatform::RenameOver(std::string_view from, std::string_view to) {
  Move(from, to, true);
}

void FakePlatform::Move(std::string_view from, std::string_view to, bool over) {
  CheckFileName(from);
  CheckFileName(to);
  Operation();
  if (renameFailure) throw Failure(*renameFailure);
  std::string source = Normalize(from);
  std::string target = Normalize(to);
  CheckStat(source);
  CheckStat(target);
  if (directories_.count(Parent(source)) == 0 ||
      directories_.count(Parent(target)) == 0) {
    throw Failure(kPathNotFound);
  }
  auto it = disk_.files.find(source);
  if (it == disk_.files.end()) throw Failure(kFileNotFound);
  if (devices.count(source) != 0 || (over && devices.count(target) != 0)) {
    throw Failure(kPathFileAccessError);
  }
  if (!over && disk_.files.count(target) != 0) {
    throw Failure(kFileAlreadyExists);
  }
  // The node itself moves, so its synced bytes go along and a power cut treats its contents as
  // before.
  disk_.files[target] = it->second;
  disk_.files.erase(source);
  // Then on the disk, as a step of its own.
  Operation();
  // A fault at the step above leaves the rename visible but not durable, so a power cut undoes it.
  // Both directories are synced, since the move may cross from one to another.
  SyncDirectoryOf(target);
  SyncDirectoryOf(source);
}

std::string FakePlatform::Describe(std::string_view path) {
  return Normalize(path);
}

void FakePlatform::SyncDirectory(std::string_view path) {
  CheckFileName(path);
  std::string key = Normalize(path);
  Operation();
  // The path names an entry, and its parent is what gets synced: `A/B` makes the names in `A`
  // durable.
  if (directories_.count(Parent(key)) == 0) throw Failure(kPathNotFound);
  SyncDirectoryOf(key);
}

}  // namespace talvor
