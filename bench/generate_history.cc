// talvor_generate_history: writes a synthetic board for trying out and
// timing talvor-trends: a history TALVOR.HST of some years, the TALVOR.DAT
// its last line names, and a TALVOR.CFG.
//
//   talvor_generate_history [--years N] [--runs-per-day R] [--seed S] DIR
//
// The history ends on kLastDay and begins N years (default 10) before it.
// Every day has one "day" line, the state saved at the change of day, then
// R (default 96) lines of runs that found new records, spread over the day
// in clock order: a few calls each, with their minutes, hours, downloads
// and the rest, now and then dropped carriers appended to the list, once a
// night the event. The caller log grows by the records of every run, and
// when it would pass the most records the program keeps it is started
// afresh, and the next run misses its remembered record. The first line
// carries the baseline, the counters of a state saved before the history
// began.
//
// Every line is the program's own text of its HistoryLine
// (HistoryLineText), read back with the program's own reader as a check;
// the state of each line is the fingerprint of a text of its own, except
// the last line's, which is the fingerprint of the TALVOR.DAT written
// beside it, with the counters the history adds up to, as a run saves it.
// So talvor-trends takes the history as this board's.
//
// The output depends only on the options: the random numbers come from our
// own generator, each draw a statement of its own.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bench_random.h"
#include "platform/real_platform.h"
#include "stats/counter_set.h"
#include "stats/fingerprint.h"
#include "stats/history.h"
#include "stats/log_record.h"
#include "stats/state_file.h"

namespace {

using talvor::CounterSet;
using talvor::ExactCounts;
using talvor::HistoryLine;

constexpr std::chrono::year_month_day kLastDay{
    std::chrono::year(2024), std::chrono::December, std::chrono::day(31)};
// The most records the program scans in a caller log.
constexpr std::int64_t kMostLogRecords = 32767;
constexpr int kSecondsPerDay = 24 * 60 * 60;
constexpr std::string_view kDropListIdentity = "2049:1310725";
// The end mark of a text file, which an append to the list writes over.
constexpr char kEndMark = 0x1A;

// How many of each counter, by position - 1, a hundred calls count, about
// as the runs below draw them.
constexpr int kPerHundredCalls[CounterSet::kCount] = {
    80, 87, 100, 75, 25, 3, 3,   14, 35, 45, 3, 15,  1,    135,
    10, 6,  2,   89, 3,  8, 170, 3,  5,  45, 1, 100, 1500, 0};

using talvor_bench::Random;

struct Options {
  int years = 10;
  int runsPerDay = 96;
  std::uint64_t seed = 1;
  std::string directory;
};

// The counters the state file keeps: added in 16 bits as a run adds them,
// the longest call the longest.
void CountInto(CounterSet& counters, const ExactCounts& added) {
  for (int position = 1; position <= CounterSet::kCount; ++position) {
    const auto value =
        static_cast<std::int16_t>(added.added[position - 1] & 0xFFFF);
    std::int16_t& counter = counters.At(position);
    if (position == talvor::PositionOf(&CounterSet::longestCall)) {
      counter = std::max(counter, value);
    } else {
      counter = talvor::WrappingAdd(counter, value);
    }
  }
}

talvor::Date DateOf(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd(day);
  return talvor::Date{static_cast<int>(ymd.year()),
                      static_cast<int>(static_cast<unsigned>(ymd.month())),
                      static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

// A caller log record of 79 bytes: the log-off of a call at `minuteOfDay`.
std::string LogoffRecord(int minuteOfDay, int node, int minutes) {
  char text[talvor::kRecordSize + 1];
  std::snprintf(text, sizeof text, "%02d:%02d  %d      Logoff  (%d min)",
                minuteOfDay / 60, minuteOfDay % 60, node, minutes);
  std::string record(text);
  record.resize(talvor::kRecordSize - 2, ' ');
  return record + "\r\n";
}

class HistoryBuilder {
 public:
  HistoryBuilder(const Options& options, std::FILE* out)
      : options_(options), out_(out), random_(options.seed) {}

  // Writes every line but the last, which is kept back until the state it
  // names is known: Finish() writes it.
  bool Run() {
    using namespace std::chrono;
    const sys_days last(kLastDay);
    const sys_days first =
        sys_days(year_month_day(kLastDay.year() - years(options_.years),
                                kLastDay.month(), kLastDay.day())) +
        days(1);
    const int gap = kSecondsPerDay / options_.runsPerDay;
    for (sys_days day = first; day <= last; day += days(1)) {
      today_ = CounterSet{};
      ++days_;
      for (int run = 0; run < options_.runsPerDay; ++run) {
        const int second = run * gap + random_.Between(0, gap / 2);
        talvor::LocalTime time{DateOf(day), second / 3600, second / 60 % 60,
                               second % 60};
        if (run == 0 && !NewDay(time)) return false;
        if (!RunLine(time, second, gap)) return false;
      }
    }
    return true;
  }

  // The state the history ends with, written as a run saves it, and the
  // last line, naming it.
  bool Finish(talvor::Platform& platform) {
    if (!held_) return false;
    talvor::WrittenState written =
        talvor::WriteState(platform, allTime_, today_, newestRecord_,
                           talvor::SavedForm::kDated, held_->time.date);
    written.file->Sync();
    written.file->Commit();
    written.file->SyncDirectory();
    held_->state = written.fingerprint;
    const bool put = Put(*held_);
    held_.reset();
    return put;
  }

  std::int64_t Lines() const { return lines_; }
  std::int64_t Days() const { return days_; }
  std::int64_t Bytes() const { return bytes_; }

 private:
  // The fingerprint of a state this line puts in place.
  std::string StateOf(std::int64_t line) const {
    return talvor::FingerprintOf("seed " + std::to_string(options_.seed) +
                                 " state " + std::to_string(line));
  }

  // Writes the line kept back, and keeps `line` back instead.
  bool Hold(const HistoryLine& line) {
    if (held_ && !Put(*held_)) return false;
    held_ = line;
    CountInto(allTime_, line.added);
    CountInto(today_, line.added);
    return true;
  }

  bool Put(const HistoryLine& line) {
    const std::string text = talvor::HistoryLineText(line);
    // Read back as the program reads a line, to be sure it is one.
    const std::optional<HistoryLine> back = talvor::ParseHistoryLine(
        std::string_view(text).substr(0, text.size() - 2));
    if (!back || !(*back == line)) {
      std::fprintf(stderr,
                   "talvor_generate_history: line %lld does not read back: "
                   "%s",
                   static_cast<long long>(lines_ + 1), text.c_str());
      return false;
    }
    if (std::fwrite(text.data(), 1, text.size(), out_) != text.size()) {
      return false;
    }
    ++lines_;
    bytes_ += static_cast<std::int64_t>(text.size());
    return true;
  }

  // The state saved when the first run of a day finds the saved day over.
  bool NewDay(const talvor::LocalTime& time) {
    HistoryLine line;
    line.time = time;
    line.kind = talvor::CommitKind::kNewDay;
    line.state = StateOf(++commits_);
    // The place of the line before it: none before the first run.
    line.log = place_;
    if (first_) {
      // The board counted for a while before its history began.
      talvor::Baseline baseline;
      baseline.from = talvor::FingerprintOf(
          "seed " + std::to_string(options_.seed) + " state before");
      // Each counter as so many in a hundred calls, as the runs below
      // count them.
      const int calls = random_.Between(1000, 2100);
      for (int position = 1; position <= CounterSet::kCount; ++position) {
        allTime_.At(position) = static_cast<std::int16_t>(
            calls * kPerHundredCalls[position - 1] / 100 % 65536);
      }
      allTime_.longestCall =
          static_cast<std::int16_t>(random_.Between(60, 120));
      baseline.allTime = talvor::ExactOf(allTime_);
      line.baseline = baseline;
      first_ = false;
    }
    return Hold(line);
  }

  // A run at `second` of its day, the one before it `gap` seconds earlier.
  bool RunLine(const talvor::LocalTime& time, int second, int gap) {
    HistoryLine line;
    line.time = time;
    line.kind = talvor::CommitKind::kRun;
    line.state = StateOf(++commits_);
    ExactCounts& added = line.added;
    auto add = [&added](talvor::Counter counter, int n = 1) {
      added.Of(counter) += n;
    };
    std::int64_t records = 0;
    const int calls = random_.Between(1, 4);
    int lastLogoff = 0;
    int lastNode = 1;
    int lastLength = 1;
    for (int call = 0; call < calls; ++call) {
      const int length = random_.Percent(80) ? random_.Between(2, 30)
                                             : random_.Between(30, 90);
      add(&CounterSet::calls);
      add(&CounterSet::minutesOnline, length);
      added.Of(&CounterSet::longestCall) =
          std::max<std::int64_t>(added.Of(&CounterSet::longestCall), length);
      add(random_.Percent(75) ? &CounterSet::graphicsCallers
                              : &CounterSet::plainCallers);
      const int speed = random_.Between(1, 100);
      if (speed <= 3) {
        add(&CounterSet::localLogons);
      } else if (speed <= 6) {
        add(&CounterSet::baud300);
      } else if (speed <= 20) {
        add(&CounterSet::baud1200);
      } else if (speed <= 55) {
        add(&CounterSet::baud2400);
      } else {
        add(&CounterSet::baud9600);
      }
      if (random_.Percent(3)) add(&CounterSet::newUsers);
      if (random_.Percent(1)) add(&CounterSet::registrationRefusals);
      const int doors = random_.Percent(40) ? random_.Between(1, 3) : 0;
      const int messages = random_.Percent(35) ? random_.Between(1, 4) : 0;
      const int bulletins = random_.Percent(50) ? random_.Between(1, 3) : 0;
      const int downloads = random_.Percent(45) ? random_.Between(1, 5) : 0;
      const int uploads = random_.Percent(10) ? 1 : 0;
      add(&CounterSet::doorsOpened, doors);
      add(&CounterSet::messagesLeft, messages);
      add(&CounterSet::bulletinsViewed, bulletins);
      add(&CounterSet::downloads, downloads);
      add(&CounterSet::uploads, uploads);
      records += 2 + doors + messages + bulletins + downloads + uploads;
      if (random_.Percent(15)) {
        add(&CounterSet::compressedViews);
        ++records;
      }
      if (random_.Percent(8)) {
        add(&CounterSet::packetDownloads);
        add(&CounterSet::packetMessages, random_.Between(3, 40));
        ++records;
      }
      if (random_.Percent(5)) {
        add(&CounterSet::userListViews);
        ++records;
      }
      if (random_.Percent(30)) {
        const int joined = random_.Between(1, 2);
        add(&CounterSet::conferencesJoined, joined);
        records += joined;
      }
      if (downloads > 0 && random_.Percent(4)) {
        add(&CounterSet::ratioRefusals);
        ++records;
      }
      const int end = random_.Between(1, 100);
      if (end <= 6) {
        add(&CounterSet::droppedCarriers);
      } else if (end <= 8) {
        add(&CounterSet::idleTimeouts);
      } else if (end <= 11) {
        add(&CounterSet::timeExpired);
      } else {
        add(&CounterSet::normalLogoffs);
      }
      // Logged off since the run before; a call counts in the hour of its
      // log-off record, of the day before for the first run of a day.
      const int logoff =
          ((second - random_.Between(0, gap - 1)) / 60 + 24 * 60) % (24 * 60);
      ++added.callsByHour[static_cast<std::size_t>(logoff / 60)];
      if (logoff >= lastLogoff || call == 0) {
        lastLogoff = logoff;
        lastNode = random_.Between(1, 4);
        lastLength = length;
      }
    }
    // The nightly event, in the run that follows 04:00.
    const int event = 4 * 3600;
    if (second >= event && second - gap < event) {
      add(&CounterSet::eventsRun);
      ++records;
    }

    line.examined = records;
    talvor::LogPlace place = place_.value_or(talvor::LogPlace{});
    place.records += records;
    if (place.records > kMostLogRecords) {
      // The log was started afresh: the walk does not find the record the
      // state remembers, and takes the whole log.
      place.records = records;
      line.missed = true;
    }
    place.bytes =
        place.records * static_cast<std::int64_t>(talvor::kRecordSize);
    place_ = place;
    line.log = place;
    newestRecord_ = LogoffRecord(lastLogoff, lastNode, lastLength);

    const std::int64_t dropped = added.Of(&CounterSet::droppedCarriers);
    if (dropped > 0) {
      talvor::DropAppend drops;
      // The list's file, device and inode, as the append found it.
      drops.file = kDropListIdentity;
      drops.before = dropList_;
      // Now and then the list ends with an end mark, which the append
      // writes over.
      if (dropList_ > 0 && random_.Percent(5)) {
        drops.overwritten.assign(1, kEndMark);
      }
      dropList_ = dropList_ -
                  static_cast<std::int64_t>(drops.overwritten.size()) +
                  dropped * random_.Between(55, 70);
      drops.after = dropList_;
      line.drops = drops;
    }
    return Hold(line);
  }

  const Options& options_;
  std::FILE* out_;
  Random random_;
  bool first_ = true;
  std::optional<HistoryLine> held_;
  CounterSet allTime_;
  CounterSet today_;
  std::string newestRecord_;
  // Where the newest record of the caller log lies, once a run has read it.
  std::optional<talvor::LogPlace> place_;
  std::int64_t dropList_ = 0;
  std::int64_t commits_ = 0;
  std::int64_t lines_ = 0;
  std::int64_t days_ = 0;
  std::int64_t bytes_ = 0;
};

bool ParseNumber(const char* text, long long lowest, long long highest,
                 long long& value) {
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed < lowest ||
      parsed > highest) {
    return false;
  }
  value = parsed;
  return true;
}

void PrintUsage() {
  std::fprintf(stderr,
               "usage: talvor_generate_history [--years N] "
               "[--runs-per-day R] [--seed S] DIR\n"
               "  writes DIR/TALVOR.HST, DIR/TALVOR.DAT and DIR/TALVOR.CFG\n"
               "  N 1 to 100 (default 10), R 1 to 2880 (default 96)\n");
}

// Reads the options; false when one is misused.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    long long value = 0;
    const bool hasValue = i + 1 < argc;
    if (word == "--years") {
      if (!hasValue || !ParseNumber(argv[++i], 1, 100, value)) return false;
      options.years = static_cast<int>(value);
    } else if (word == "--runs-per-day") {
      if (!hasValue || !ParseNumber(argv[++i], 1, 2880, value)) return false;
      options.runsPerDay = static_cast<int>(value);
    } else if (word == "--seed") {
      if (!hasValue ||
          !ParseNumber(argv[++i], 0, 9223372036854775807LL, value)) {
        return false;
      }
      options.seed = static_cast<std::uint64_t>(value);
    } else if (word.starts_with("-") || !options.directory.empty()) {
      return false;
    } else {
      options.directory = std::string(word);
    }
  }
  return !options.directory.empty();
}

bool WriteConfiguration() {
  std::FILE* file = std::fopen("TALVOR.CFG", "wb");
  if (file == nullptr) return false;
  bool written = true;
  for (const char* line :
       {"Benchmark Board", "bench", "CALLER.LOG", "ALLTIME.TXT", "TODAY.TXT",
        "YESTERDAY.TXT", "DROPPED.TXT"}) {
    written = written && std::fprintf(file, "%s\r\n", line) > 0;
  }
  return std::fclose(file) == 0 && written;
}

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "talvor_generate_history: %s\n", message.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    PrintUsage();
    return 2;
  }
  if (::mkdir(options.directory.c_str(), 0777) != 0 && errno != EEXIST) {
    Die(options.directory + ": " + std::strerror(errno));
  }
  if (::chdir(options.directory.c_str()) != 0) {
    Die(options.directory + ": " + std::strerror(errno));
  }
  if (!WriteConfiguration()) Die("TALVOR.CFG cannot be written");
  std::FILE* out = std::fopen("TALVOR.HST", "wb");
  if (out == nullptr) Die(std::string("TALVOR.HST: ") + std::strerror(errno));
  static char buffer[1 << 20];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  HistoryBuilder builder(options, out);
  if (!builder.Run()) Die("TALVOR.HST cannot be written");
  try {
    talvor::RealPlatform platform;
    if (!builder.Finish(platform)) Die("TALVOR.HST cannot be written");
  } catch (const std::exception& failure) {
    Die(std::string("TALVOR.DAT: ") + failure.what());
  }
  if (std::fclose(out) != 0) Die("TALVOR.HST cannot be written");
  std::printf(
      "%s/TALVOR.HST: %lld bytes, %lld lines, %lld days (%d year%s, %d runs "
      "a day)\n",
      options.directory.c_str(), static_cast<long long>(builder.Bytes()),
      static_cast<long long>(builder.Lines()),
      static_cast<long long>(builder.Days()), options.years,
      options.years == 1 ? "" : "s", options.runsPerDay);
  return 0;
}
