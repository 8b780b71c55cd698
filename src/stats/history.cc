#include "stats/history.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/failure.h"
#include "stats/history_file.h"
#include "stats/history_mend.h"
#include "textio/line_writer.h"

namespace talvor {
namespace {

// The most numbers a damaged history's name is tried with.
constexpr int kMostSetAside = 999;
// What a history line is read with, at most: the last two lines, each at
// most kLongestHistoryLine, and a line cut short.
constexpr std::size_t kTailBytes = 3 * kLongestHistoryLine;

// The name a damaged history is set aside under, numbered from 1.
std::string SetAsideName(int number) {
  return std::string(kDamagedHistoryName) + "-" + std::to_string(number);
}

// A line cut between its CR and its LF ends in the CR.
std::string_view WithoutCr(std::string_view piece) {
  return piece.ends_with('\r') ? piece.substr(0, piece.size() - 1) : piece;
}

}  // namespace

HistoryTail SplitHistoryTail(std::int64_t size, std::string_view bytes) {
  HistoryTail tail;
  const std::int64_t offset = size - static_cast<std::int64_t>(bytes.size());
  const bool whole = offset == 0;
  // A line cut short: a power cut in its append left part of it, or zeros
  // where the disk had not written it yet.
  std::size_t end = bytes.size();
  if (!bytes.empty() && !bytes.ends_with(kLineEnd)) {
    const std::size_t lineEnd = bytes.rfind(kLineEnd);
    const std::size_t start =
        lineEnd == std::string_view::npos ? 0 : lineEnd + kLineEnd.size();
    const std::string_view piece = bytes.substr(start);
    const bool cutShort =
        (lineEnd != std::string_view::npos || whole) &&
        piece.size() < kLongestHistoryLine &&
        (piece.front() == '{' || piece.front() == '\0') &&
        std::all_of(piece.begin(), WithoutCr(piece).end(), [](char c) {
          return c == '\0' || (c >= 0x20 && c < 0x7F);
        });
    if (!cutShort) {
      tail.damage = "its last line has no line end";
      return tail;
    }
    end = start;
  }
  tail.whole = offset + static_cast<std::int64_t>(end);
  // The last two complete lines, newest first.
  std::optional<HistoryLine>* const slots[] = {&tail.last, &tail.beforeLast};
  const char* const names[] = {"its last line", "the line before its last"};
  for (int i = 0; i < 2 && end > 0; ++i) {
    const std::size_t lineEnd = end - kLineEnd.size();
    const std::size_t previous = lineEnd == 0
                                     ? std::string_view::npos
                                     : bytes.rfind(kLineEnd, lineEnd - 1);
    if (previous == std::string_view::npos && !whole) {
      tail.damage = std::string(names[i]) + " is too long";
      return tail;
    }
    const std::size_t start =
        previous == std::string_view::npos ? 0 : previous + kLineEnd.size();
    *slots[i] = ParseHistoryLine(bytes.substr(start, lineEnd - start));
    if (!*slots[i]) {
      tail.damage = std::string(names[i]) + " is not a line of the history";
      return tail;
    }
    if (i == 0) tail.lastStart = offset + static_cast<std::int64_t>(start);
    end = start;
  }
  return tail;
}

void History::Recover(const Baseline& loaded) {
  StepScope step(Location::kHistoryRecovery);
  FileScope file(kHistoryFileName);
  loaded_ = loaded;
  confirmed_ = false;
  tookBackNewDay_.reset();
  place_.reset();
  // A history mended by a run that was stopped before it put it in place
  // is complete: it is the history now.
  if (platform_.HasEntry(kMendedHistoryName)) {
    if (platform_.HasEntry(kHistoryFileName)) {
      platform_.Remove(kMendedHistoryName);
    } else {
      platform_.Rename(kMendedHistoryName, kHistoryFileName);
    }
  }
  std::int64_t size = 0;
  std::string bytes;
  if (!ReadEnd(size, bytes)) return;
  const HistoryTail tail = SplitHistoryTail(size, bytes);
  if (!tail.damage.empty()) {
    Mend(tail.damage);
    return;
  }
  if (tail.last && tail.beforeLast &&
      BreaksChain(*tail.last, *tail.beforeLast)) {
    Mend("its last line does not follow the line before it");
    return;
  }
  if (tail.whole < size) Cut(tail.whole);
  if (tail.last) PutEndRight(tail);
}

bool History::ReadEnd(std::int64_t& size, std::string& bytes) {
  try {
    const std::unique_ptr<RecordFile> records =
        platform_.OpenOwnRecords(kHistoryFileName);
    if (!records) return false;
    size = records->Size();
    bytes.resize(static_cast<std::size_t>(
        std::min<std::int64_t>(size, static_cast<std::int64_t>(kTailBytes))));
    bytes.resize(records->ReadAt(size - static_cast<std::int64_t>(bytes.size()),
                                 bytes.data(), bytes.size()));
  } catch (const Failure& failure) {
    // What the program may not read, or what is no file, is set aside; a
    // fault of the disk fails the run, which changed nothing yet.
    switch (failure.StatusOfFile()) {
      case Status::kRefused:
        SetAside("it may not be read: " + failure.Explanation());
        return false;
      case Status::kNotAFile:
        SetAside("it is not a file");
        return false;
      default:
        throw;
    }
  }
  if (static_cast<std::int64_t>(bytes.size()) !=
      std::min<std::int64_t>(size, kTailBytes)) {
    SetAside("it changed while it was read");
    return false;
  }
  return true;
}

void History::PutEndRight(const HistoryTail& tail) {
  const auto namesLoaded = [&](const HistoryLine& line) {
    return loaded_.from && line.state == *loaded_.from;
  };
  if (namesLoaded(*tail.last)) {
    confirmed_ = true;
    place_ = tail.last->log;
    return;
  }
  // Another state than the one the line's commit started from: the
  // operator put it there, and the next line starts from it with a
  // baseline.
  if (CommitTookPlace(*tail.last, tail.beforeLast ? &*tail.beforeLast : nullptr,
                      loaded_.from)) {
    return;
  }
  // The last line's commit never took place: its drop lines go first, as
  // the line tells what they were.
  if (tail.last->drops) TakeBackDrops(*tail.last->drops);
  Cut(tail.lastStart);
  if (tail.last->kind == CommitKind::kNewDay) {
    tookBackNewDay_ = tail.last->time.date;
  }
  if (tail.beforeLast && namesLoaded(*tail.beforeLast)) {
    confirmed_ = true;
    place_ = tail.beforeLast->log;
  }
}

void History::Mend(std::string_view damage) {
  // What a run stopped while it mended left is begun again.
  if (platform_.HasEntry(kMendedHistoryName)) {
    platform_.Remove(kMendedHistoryName);
  }
  std::unique_ptr<AppendFile> mended;
  MendedHistory result;
  {
    const std::unique_ptr<RecordFile> damaged =
        platform_.OpenOwnRecords(kHistoryFileName);
    HistoryMender mender(*damaged, loaded_.from, [&](std::string_view lines) {
      if (!mended) mended = platform_.OpenOwnAppend(kMendedHistoryName);
      mended->Write(lines);
    });
    HistoryLineReader reader;
    ForEachLineOf(*damaged, [&](std::string_view text, std::int64_t start) {
      mender.Feed(std::string(text) + std::string(kLineEnd), reader.Read(text),
                  start);
    });
    result = mender.Finish();
  }
  // Where the lines kept end before the state on the disk, the line that
  // put it there was lost: a line of its own carries the exact totals
  // forward to it. Where none was kept, a new history begins.
  const bool carriedForward =
      result.kept > 0 && !result.reachesState && loaded_.from;
  if (carriedForward) {
    HistoryLine line;
    line.time = platform_.Now();
    line.kind = CommitKind::kMend;
    line.state = *loaded_.from;
    line.from = loaded_.from;
    line.baseline = Baseline{
        .from = loaded_.from,
        .allTime = ExactReaching(result.totals, CounterSetOf(loaded_.allTime)),
        .today = loaded_.today};
    if (!mended) mended = platform_.OpenOwnAppend(kMendedHistoryName);
    mended->Write(HistoryLineText(line));
  }
  if (mended) mended->Sync();
  const std::string kept =
      std::string(kHistoryFileName) + " goes on with the " +
      std::to_string(result.kept) +
      (result.kept == 1 ? " line of it that holds" : " lines of it that hold");
  SetAside(damage, mended ? std::string_view(kept) : std::string_view());
  if (!mended) return;
  mended->Close();
  platform_.Rename(kMendedHistoryName, kHistoryFileName);
  // The next line goes on from the mended history where it ends at the
  // state on the disk; otherwise (no state on the disk) that line brings
  // a baseline of its own.
  confirmed_ = result.reachesState || carriedForward;
  place_ = result.reachesState ? result.place : std::nullopt;
}

void History::Cut(std::int64_t length) {
  const std::unique_ptr<AppendedFile> file =
      platform_.OpenToTakeBack(kHistoryFileName);
  // A history this account may not change cannot take a line either.
  if (!file) throw Failure(kPathFileAccessError);
  file->PutBack(length, "", length);
}

void History::TakeBackDrops(const DropAppend& drops) {
  if (dropLogPath_ == "NONE") return;
  FileScope dropLog(dropLogPath_);
  const std::unique_ptr<AppendedFile> list =
      platform_.OpenToTakeBack(dropLogPath_);
  const std::int64_t start =
      drops.before - static_cast<std::int64_t>(drops.overwritten.size());
  if (list && list->Identity() == drops.file && start >= 0) {
    const std::int64_t size = list->Size();
    std::string bytes;
    if (size >= drops.before && size <= drops.after) {
      bytes.resize(static_cast<std::size_t>(size - start));
      bytes.resize(list->ReadAt(start, bytes.data(), bytes.size()));
    }
    if (static_cast<std::int64_t>(bytes.size()) == size - start &&
        HoldsAppend(drops, bytes)) {
      list->PutBack(start, drops.overwritten, drops.before);
      return;
    }
  }
  platform_.GetScreen().WriteNote(
      "The dropped-carrier list " + dropLogPath_ +
      " does not hold what a run that did not commit appended to it: left "
      "as it is, so that lines of that run may come again");
}

void History::SetAside(std::string_view damage, std::string_view kept) {
  for (int number = 1; number <= kMostSetAside; ++number) {
    const std::string name = SetAsideName(number);
    // A name that anything has, a link that leads nowhere included, is
    // taken: an earlier history set aside may be that link.
    if (platform_.HasEntry(name)) continue;
    platform_.Rename(kHistoryFileName, name);
    platform_.GetScreen().WriteNote(
        "The history " + std::string(kHistoryFileName) + " is damaged (" +
        std::string(damage) + "): kept as " + name +
        (kept.empty() ? ", a new one begins" : "; " + std::string(kept)));
    return;
  }
  throw Failure(kFileAlreadyExists);
}

void History::Append(HistoryLine& line, PendingAppend& pending) {
  StepScope step(Location::kHistoryAppend);
  FileScope file(kHistoryFileName);
  line.from = loaded_.from;
  if (!confirmed_) line.baseline = loaded_;
  // A history made here has its name put on the disk by its sync, before
  // the state's rename.
  pending.Append(platform_.OpenOwnAppend(kHistoryFileName),
                 HistoryLineText(line));
}

void History::Committed(const HistoryLine& line) {
  confirmed_ = true;
  place_ = line.log;
  loaded_.from = line.state;
}

}  // namespace talvor
