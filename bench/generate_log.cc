// talvor_generate_log: writes a synthetic caller log for trying out and
// timing TALVOR.
//
// Every record is 79 bytes: 77 characters of text filled out with blanks,
// then CR LF. Columns 1-2 hold the hour, column 3 ':', columns 4-5 the
// minute, columns 7-8 the node number on the log-on and log-off record of
// each call (blank on the records in between), and the caller or event text
// begins in column 16.
//
// All caller names, towns, files, doors and conferences are invented here.
// The output depends only on the options, so a seed always gives the same
// log on every platform (the random numbers come from our own generator,
// not from the library's distributions).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "scan/record_keywords.h"

namespace {

constexpr int kRecordLength = 79;
constexpr int kTextWidth = 77;  // columns 1-77; CR LF fill 78-79
constexpr int kCallerColumn = 16;
constexpr int kMinutesPerDay = 1440;

// splitmix64: small, fast and fully defined, so the output is the same
// everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // Uniform in [lo, hi].
  int Between(int lo, int hi) {
    const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
    return lo + static_cast<int>(Next() % span);
  }

  // True with the given chance in percent.
  bool Percent(int chance) { return Between(1, 100) <= chance; }

  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(
        Between(0, static_cast<int>(items.size()) - 1))];
  }

 private:
  std::uint64_t state_;
};

// Caller names and towns are upper case, as the host writes them; upper case
// also keeps them clear of every mixed-case keyword the analyser looks for.
const std::vector<std::string> kFirstNames = {
    "ALVARO",  "BRINA",   "CASPER",  "DELLA",    "EMRYS",    "FENNA",
    "GODRIC",  "HALLIE",  "IVOR",    "JOLENE",   "KESTER",   "LORNA",
    "MARIUS",  "NELDA",   "ORRIN",   "PRISCA",   "QUILLAN",  "ROSALIND",
    "SOREN",   "TAMSIN",  "ULRIC",   "VERITY",   "WYNFORD",  "XANTHE",
    "YORICK",  "ZELDA",   "BARNABY", "CORDELIA", "DORIAN",   "ESTELLE",
    "FARLEY",  "GWENDA",  "HOLLIS",  "ISOLDE",   "JASPER",   "KELDA",
    "LEOPOLD", "MIRABEL", "NORRIS",  "OLWEN",    "PERCIVAL", "RHOSWEN"};

const std::vector<std::string> kLastNames = {
    "ASHGROVE",    "BRACKENRIDGE", "COLDWATER",  "DUNMORE",    "ELLERBY",
    "FAIRWEATHER", "GILLINGHAM",   "HARROWGATE", "INGLEBY",    "JESSOP",
    "KETTLEWELL",  "LANGSTAFF",    "MARCHBANK",  "NETHERCOTT", "OAKENSHAW",
    "PENWARDEN",   "QUARRINGTON",  "ROOKSBY",    "STAVELEY",   "THORNTHWAITE",
    "UPCHURCH",    "VARLEY",       "WHITLOCK",   "YARDLEY",    "ZOUCHE",
    "BELLWETHER",  "CRANSHAW",     "DRAYCOTT",   "EMBERTON",   "FOXLEY"};

const std::vector<std::string> kTowns = {
    "MILLBROOK FALLS, OR",  "CEDAR HOLLOW, WA", "PINEGATE, ID",
    "NORTH ASHBY, OR",      "RIVERMEET, WA",    "STONEBRIDGE, OR",
    "LOWER WICKHAM, WA",    "HARTSFIELD, OR",   "GREYMOOR, ID",
    "FENWICK CROSSING, WA", "BLACKSTAFF, OR",   "WILLOWMERE, WA",
    "COPPER VALE, ID",      "EASTON MARSH, OR", "HAZELDEAN, WA",
    "KINGSFORD BAY, OR"};

const std::vector<std::string> kFiles = {
    "TERMKIT.ZIP",  "ORBITWAR.ARC", "FONTPAK3.ZIP", "TAXCALC2.ZIP",
    "MAPMAKER.LZH", "STARCHRT.ZIP", "RECIPES.ARC",  "DISKTOOL.ZIP",
    "MODEMFAQ.TXT", "PUZZLE12.ZIP", "ASMTUTOR.ZIP", "GARDENDB.ARC",
    "WXFAX21.ZIP",  "CHESSLIB.ZIP", "BOARDNWS.TXT", "SPRITES4.LZH"};

const std::vector<std::string> kDoors = {"STARFALL TRADERS", "DUNGEON OF KARST",
                                         "WORD LADDER",      "TRIVIA TAVERN",
                                         "HARBOR MASTER",    "LUNAR MINER"};

const std::vector<std::string> kConferences = {
    "PROGRAMMING",  "HAM RADIO", "GENEALOGY", "GAMES",
    "TRADING POST", "HARDWARE",  "WRITERS"};

// Events during a call that none of the analyser's keywords describe.
const std::vector<std::string> kQuietEvents = {"Read Messages in Main Board",
                                               "Scanned Files for New Uploads",
                                               "Paged the Sysop",
                                               "Searched Files for TERM",
                                               "Read Mail Waiting",
                                               "Changed Terminal Settings",
                                               "Listed Files in Area 3",
                                               "Read Messages in Conference"};

// Texts built from the tables above are checked against every keyword the
// program reacts to, so a name can never count as a keyword by accident.
bool HoldsKeyword(std::string_view text) {
  for (std::string_view k : talvor::kRecordKeywords) {
    if (text.find(k) != std::string_view::npos) return true;
  }
  return false;
}

bool CheckTables() {
  for (const auto* table : {&kFirstNames, &kLastNames, &kTowns, &kFiles,
                            &kDoors, &kConferences, &kQuietEvents}) {
    for (const std::string& s : *table) {
      if (HoldsKeyword(s)) {
        std::fprintf(stderr, "internal: table text holds a keyword: %s\n",
                     s.c_str());
        return false;
      }
    }
  }
  return true;
}

struct Options {
  long records = 32767;
  std::uint64_t seed = 1;
  int startMinute = 7 * 60 + 30;
  int meanGap = 14;  // average idle minutes between calls
  std::string path;
};

struct Caller {
  std::string name;
  std::string town;
};

class LogWriter {
 public:
  LogWriter(std::ostream& out, long limit) : out_(out), limit_(limit) {}

  bool Full() const { return written_ >= limit_; }
  long Written() const { return written_; }

  // node 0 leaves columns 7-8 blank.
  void Record(int minute, int node, std::string_view text) {
    if (Full()) return;
    const int m = ((minute % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay;
    char head[48];
    if (node > 0) {
      std::snprintf(head, sizeof head, "%02d:%02d %02d       ", m / 60, m % 60,
                    node);
    } else {
      std::snprintf(head, sizeof head, "%02d:%02d          ", m / 60, m % 60);
    }
    std::string line(head, kCallerColumn - 1);
    line.append(text.substr(0, kTextWidth - (kCallerColumn - 1)));
    line.resize(kTextWidth, ' ');
    line += "\r\n";
    out_.write(line.data(), kRecordLength);
    ++written_;
  }

 private:
  std::ostream& out_;
  long limit_;
  long written_ = 0;
};

class LogBuilder {
 public:
  LogBuilder(const Options& opt, LogWriter& log)
      : rnd_(opt.seed), log_(log), clock_(opt.startMinute), gap_(opt.meanGap) {
    for (int i = 0; i < 120; ++i) {
      regulars_.push_back({rnd_.Pick(kFirstNames) + " " + rnd_.Pick(kLastNames),
                           rnd_.Pick(kTowns)});
    }
  }

  void Run() {
    while (!log_.Full()) {
      Idle();
      if (log_.Full()) break;
      Call();
    }
  }

 private:
  // Minute of day the clock shows.
  int Now() const { return clock_ % kMinutesPerDay; }

  // Advances the clock; runs the nightly events whose time is passed.
  void Advance(int minutes, bool inCall) {
    for (int i = 0; i < minutes; ++i) {
      ++clock_;
      if (Now() == kNightlyEvent) nightlyDue_ = true;
      if (Now() == kMiddayEvent && rnd_.Percent(60)) middayDue_ = true;
      if (!inCall) RunDueEvents();
    }
  }

  // An event whose time falls inside a call runs right after that call.
  void RunDueEvents() {
    if (nightlyDue_) {
      nightlyDue_ = false;
      log_.Record(clock_, 0, "Event #1 Executed (NIGHTLY MAINT)");
      ++clock_;
    }
    if (middayDue_) {
      middayDue_ = false;
      log_.Record(clock_, 0, "Event #2 Executed (MAIL EXCHANGE)");
    }
  }

  // Fewer callers at night than in the evening.
  int GapFor(int minuteOfDay) {
    const int hour = minuteOfDay / 60;
    int scale = 100;
    if (hour >= 1 && hour < 7)
      scale = 350;
    else if (hour >= 7 && hour < 17)
      scale = 110;
    else if (hour >= 17 && hour < 23)
      scale = 55;
    const int mean = gap_ * scale / 100;
    // A rough exponential: sum of a few uniforms, skewed by chance.
    int g = rnd_.Between(0, mean) + rnd_.Between(0, mean) / 2;
    if (rnd_.Percent(15)) g += rnd_.Between(0, 2 * mean);
    return g;
  }

  void Idle() { Advance(GapFor(Now()), false); }

  void Call() {
    const int node = PickNode();
    const bool local = rnd_.Percent(4);
    const bool newUser = !local && rnd_.Percent(9);
    Caller caller;
    if (local) {
      caller = {"SYSOP", ""};
    } else if (newUser) {
      caller = {rnd_.Pick(kFirstNames) + " " + rnd_.Pick(kLastNames),
                rnd_.Pick(kTowns)};
    } else {
      caller = regulars_[static_cast<std::size_t>(
          rnd_.Between(0, static_cast<int>(regulars_.size()) - 1))];
    }

    // Nightly event: a call that would run into it is cut off.
    const int limit = newUser ? 30 : 60;
    const int untilEvent =
        (kNightlyEvent - Now() + kMinutesPerDay) % kMinutesPerDay;

    std::string logon = caller.name + " ";
    if (!local) logon += "(" + caller.town + ") ";
    logon += local ? "(Local)" : SpeedTag();
    logon += " ";
    logon += ModeTag(local);
    if (newUser) logon += " (New)";
    log_.Record(clock_, node, logon);

    const int start = clock_;
    int planned = PlannedLength(limit);
    bool eventCut = false;
    if (planned >= untilEvent && untilEvent > 1) {
      planned = untilEvent - 1;
      eventCut = true;
    }

    if (newUser && rnd_.Percent(30)) {
      Advance(rnd_.Between(1, 4), true);
      log_.Record(clock_, 0, "Refused to Register");
      Advance(rnd_.Between(0, 1), true);
      Logoff(node, caller, "Logged Off");
      return;
    }

    while (clock_ - start < planned && !log_.Full()) {
      Advance(rnd_.Between(0, 4), true);
      if (clock_ - start >= planned) break;
      Activity();
    }

    std::string cause;
    if (eventCut) {
      cause = "Forced Off for Event Time";
    } else if (clock_ - start >= limit) {
      cause = "Time Expired";
    } else {
      const int r = rnd_.Between(1, 100);
      if (r <= 74)
        cause = "Logged Off";
      else if (r <= 89)
        cause = "Dropped Carrier";
      else if (r <= 97)
        cause = "Idle Time Up";
      else
        cause = "Forced Off by Sysop";
    }
    if (cause == "Idle Time Up") Advance(rnd_.Between(3, 5), true);
    Logoff(node, caller, cause);
  }

  void Logoff(int node, const Caller& caller, const std::string& cause) {
    if (cause == "Dropped Carrier") {
      log_.Record(clock_, node, caller.name + " - Dropped Carrier");
    } else {
      log_.Record(clock_, node, caller.name + " " + cause);
    }
    Advance(1, false);
  }

  int PickNode() {
    const int r = rnd_.Between(1, 100);
    if (r <= 55) return 1;
    if (r <= 80) return 2;
    if (r <= 93) return 3;
    return 4;
  }

  std::string SpeedTag() {
    const int r = rnd_.Between(1, 100);
    if (r <= 42) return "(2400)";
    if (r <= 70) return "(9600)";
    if (r <= 92) return "(1200)";
    return "(300)";
  }

  std::string ModeTag(bool local) {
    if (local) return "(GR)";
    const int r = rnd_.Between(1, 100);
    if (r <= 68) return "(GR)";
    if (r <= 94) return "(NG)";
    return "(7E1)";
  }

  int PlannedLength(int limit) {
    const int r = rnd_.Between(1, 100);
    if (r <= 40) return rnd_.Between(1, 10);
    if (r <= 80) return rnd_.Between(8, 30);
    if (r <= 94) return rnd_.Between(25, limit - 2);
    return limit + rnd_.Between(0, 3);  // stays to the end of the allowance
  }

  std::string File() { return rnd_.Pick(kFiles); }

  void Activity() {
    const int r = rnd_.Between(1, 100);
    std::string t;
    if (r <= 14) {
      t = "Message Left to " +
          (rnd_.Percent(40)
               ? std::string("ALL")
               : rnd_.Pick(kFirstNames) + " " + rnd_.Pick(kLastNames)) +
          " (#" + std::to_string(rnd_.Between(1000, 9999)) + ")";
    } else if (r <= 26) {
      t = "Viewed Bulletin #" + std::to_string(rnd_.Between(1, 12));
    } else if (r <= 40) {
      t = "Download: " + File() + " (" + std::to_string(rnd_.Between(4, 380)) +
          "k) " + (rnd_.Percent(12) ? "Aborted" : "Complete");
    } else if (r <= 46) {
      t = "Upload: " + File() + " (" + std::to_string(rnd_.Between(4, 380)) +
          "k) " + (rnd_.Percent(10) ? "Errors" : "Complete");
    } else if (r <= 54) {
      t = "Door Opened: " + rnd_.Pick(kDoors);
    } else if (r <= 59) {
      t = "Using a Compressed File View on " + File();
    } else if (r <= 64) {
      t = "Joined Conference " + std::to_string(rnd_.Between(1, 7)) + " (" +
          rnd_.Pick(kConferences) + ")";
    } else if (r <= 68) {
      t = "User List Viewed";
    } else if (r <= 71) {
      t = "Kilobyte Ratio Exceeded, " + File() + " Refused";
    } else if (r <= 76) {
      const int conferences = rnd_.Between(1, 6);
      t = "Preparing Offline Reading Packet (" + std::to_string(conferences) +
          (conferences == 1 ? " Conference)" : " Conferences)");
      log_.Record(clock_, 0, t);
      Advance(rnd_.Between(0, 2), true);
      if (rnd_.Percent(85)) {
        t = "Mail Packet Success, " + std::to_string(rnd_.Between(3, 240)) +
            " Messages";
      } else {
        t = "Mail Packet Download: Aborted";
      }
    } else if (r <= 80) {
      t = std::to_string(rnd_.Between(1, 25)) +
          " Replies Received From Offline Reader";
    } else {
      t = rnd_.Pick(kQuietEvents);
    }
    log_.Record(clock_, 0, t);
  }

  static constexpr int kNightlyEvent = 4 * 60 + 15;
  static constexpr int kMiddayEvent = 12 * 60;

  Random rnd_;
  LogWriter& log_;
  int clock_;  // minutes since midnight of the first day
  int gap_;
  std::vector<Caller> regulars_;
  bool nightlyDue_ = false;
  bool middayDue_ = false;
};

void Usage() {
  std::fprintf(
      stderr,
      "usage: talvor_generate_log [--records N] [--seed S] "
      "[--start HH:MM] [--gap MINUTES] PATH\n"
      "       talvor_generate_log --keywords\n"
      "  --records N   number of 79-byte records (default 32767)\n"
      "  --seed S      random seed (default 1)\n"
      "  --start HH:MM clock time where the log begins (default 07:30)\n"
      "  --gap M       average idle minutes between calls (default 14)\n"
      "  PATH          output file, or - for standard output\n"
      "  --keywords    print every keyword TALVOR reacts to, one a line\n");
}

bool ParseLong(const char* s, long& out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (end == s || *end != '\0') return false;
  out = v;
  return true;
}

bool ParseOptions(int argc, char** argv, Options& opt) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&]() -> const char* {
      return i + 1 < argc ? argv[++i] : nullptr;
    };
    if (a == "--records") {
      const char* v = value();
      if (!v || !ParseLong(v, opt.records) || opt.records < 0) return false;
    } else if (a == "--seed") {
      const char* v = value();
      long s = 0;
      if (!v || !ParseLong(v, s)) return false;
      opt.seed = static_cast<std::uint64_t>(s);
    } else if (a == "--start") {
      const char* v = value();
      int h = 0, m = 0;
      if (!v || std::strlen(v) != 5 || std::sscanf(v, "%2d:%2d", &h, &m) != 2 ||
          h < 0 || h > 23 || m < 0 || m > 59)
        return false;
      opt.startMinute = h * 60 + m;
    } else if (a == "--gap") {
      const char* v = value();
      long g = 0;
      if (!v || !ParseLong(v, g) || g < 1 || g > 600) return false;
      opt.meanGap = static_cast<int>(g);
    } else if (a == "--keywords") {
      for (std::string_view k : talvor::kRecordKeywords) {
        std::cout << k << '\n';
      }
      std::exit(0);
    } else if (a == "-h" || a == "--help") {
      Usage();
      std::exit(0);
    } else if (a.size() > 1 && a[0] == '-') {
      return false;
    } else if (opt.path.empty()) {
      opt.path = std::string(a);
    } else {
      return false;
    }
  }
  return !opt.path.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!ParseOptions(argc, argv, opt)) {
    Usage();
    return 2;
  }
  if (!CheckTables()) return 1;

  std::ofstream file;
  std::ostream* out = &std::cout;
  if (opt.path != "-") {
    file.open(opt.path, std::ios::binary | std::ios::trunc);
    if (!file) {
      std::fprintf(stderr, "talvor_generate_log: cannot write %s\n",
                   opt.path.c_str());
      return 1;
    }
    out = &file;
  }

  LogWriter log(*out, opt.records);
  LogBuilder builder(opt, log);
  builder.Run();
  out->flush();
  if (!*out) {
    std::fprintf(stderr, "talvor_generate_log: write failed\n");
    return 1;
  }
  return 0;
}
