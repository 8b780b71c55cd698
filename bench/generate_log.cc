// talvor_generate_log: writes a synthetic caller log for trying out and
// timing TALVOR.
//
// Every record is kRecordSize (79) bytes, as the program reads them: 77
// characters of text filled out with blanks, then CR LF. Columns 1-2 hold
// the hour, column 3 ':', columns 4-5 the minute, columns 7-8 the node
// number on the log-on and log-off record of each call (blank on the records
// in between), and the caller or event text begins in column 16.
//
// By default the board takes one call at a time, on lines 1 to 4 in turn.
// With --lines K it has K lines that each take calls of their own, so that
// calls on different lines overlap: each line's calls are made as the
// single stream is (with a seed of its own, and the events written by line
// 1 alone), and the records of all lines are mixed in time order, a line's
// own records keeping their order. --figures writes the callers' real
// figures beside the log: the calls whose log-off record is in the log, the
// minutes from each one's log-on to its log-off, and the longest.
//
// All caller names, towns, files, doors and conferences are invented here.
// The output depends only on the options, so a seed always gives the same
// log on every platform: the random numbers come from our own generator,
// not from the library's distributions, and each draw is a statement of its
// own, so that no compiler picks their order. That order is part of the
// output, and within a text it is not always the order of the words.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench_random.h"
#include "scan/call_time.h"
#include "scan/record_keywords.h"
#include "stats/log_record.h"

namespace {

using talvor_bench::Random;
using talvor_bench::Weighted;

using talvor::kMinutesPerDay;
using talvor::kRecordSize;

constexpr std::size_t kTextWidth = kRecordSize - 2;  // then CR LF
constexpr std::size_t kCallerColumn = 16;

// One row of a weighted draw, chosen with the chance of its weight over the
// total of its table. Our tables total 100, so each weight is a percentage.

// Caller names and towns are upper case, as the host writes them; upper case
// also keeps them clear of every mixed-case keyword the analyser looks for.
constexpr std::string_view kFirstNames[] = {
    "ALVARO",  "BRINA",   "CASPER",  "DELLA",    "EMRYS",    "FENNA",
    "GODRIC",  "HALLIE",  "IVOR",    "JOLENE",   "KESTER",   "LORNA",
    "MARIUS",  "NELDA",   "ORRIN",   "PRISCA",   "QUILLAN",  "ROSALIND",
    "SOREN",   "TAMSIN",  "ULRIC",   "VERITY",   "WYNFORD",  "XANTHE",
    "YORICK",  "ZELDA",   "BARNABY", "CORDELIA", "DORIAN",   "ESTELLE",
    "FARLEY",  "GWENDA",  "HOLLIS",  "ISOLDE",   "JASPER",   "KELDA",
    "LEOPOLD", "MIRABEL", "NORRIS",  "OLWEN",    "PERCIVAL", "RHOSWEN"};

constexpr std::string_view kLastNames[] = {
    "ASHGROVE",    "BRACKENRIDGE", "COLDWATER",  "DUNMORE",    "ELLERBY",
    "FAIRWEATHER", "GILLINGHAM",   "HARROWGATE", "INGLEBY",    "JESSOP",
    "KETTLEWELL",  "LANGSTAFF",    "MARCHBANK",  "NETHERCOTT", "OAKENSHAW",
    "PENWARDEN",   "QUARRINGTON",  "ROOKSBY",    "STAVELEY",   "THORNTHWAITE",
    "UPCHURCH",    "VARLEY",       "WHITLOCK",   "YARDLEY",    "ZOUCHE",
    "BELLWETHER",  "CRANSHAW",     "DRAYCOTT",   "EMBERTON",   "FOXLEY"};

constexpr std::string_view kTowns[] = {
    "MILLBROOK FALLS, OR",  "CEDAR HOLLOW, WA", "PINEGATE, ID",
    "NORTH ASHBY, OR",      "RIVERMEET, WA",    "STONEBRIDGE, OR",
    "LOWER WICKHAM, WA",    "HARTSFIELD, OR",   "GREYMOOR, ID",
    "FENWICK CROSSING, WA", "BLACKSTAFF, OR",   "WILLOWMERE, WA",
    "COPPER VALE, ID",      "EASTON MARSH, OR", "HAZELDEAN, WA",
    "KINGSFORD BAY, OR"};

constexpr std::string_view kFiles[] = {
    "TERMKIT.ZIP",  "ORBITWAR.ARC", "FONTPAK3.ZIP", "TAXCALC2.ZIP",
    "MAPMAKER.LZH", "STARCHRT.ZIP", "RECIPES.ARC",  "DISKTOOL.ZIP",
    "MODEMFAQ.TXT", "PUZZLE12.ZIP", "ASMTUTOR.ZIP", "GARDENDB.ARC",
    "WXFAX21.ZIP",  "CHESSLIB.ZIP", "BOARDNWS.TXT", "SPRITES4.LZH"};

constexpr std::string_view kDoors[] = {"STARFALL TRADERS", "DUNGEON OF KARST",
                                       "WORD LADDER",      "TRIVIA TAVERN",
                                       "HARBOR MASTER",    "LUNAR MINER"};

constexpr std::string_view kConferences[] = {
    "PROGRAMMING",  "HAM RADIO", "GENEALOGY", "GAMES",
    "TRADING POST", "HARDWARE",  "WRITERS"};

// Events during a call that none of the analyser's keywords describe.
constexpr std::string_view kQuietEvents[] = {"Read Messages in Main Board",
                                             "Scanned Files for New Uploads",
                                             "Paged the Sysop",
                                             "Searched Files for TERM",
                                             "Read Mail Waiting",
                                             "Changed Terminal Settings",
                                             "Listed Files in Area 3",
                                             "Read Messages in Conference"};

// Texts built from these tables must never count as a keyword by accident.
constexpr std::span<const std::string_view> kPlainTables[] = {
    kFirstNames, kLastNames,   kTowns,      kFiles,
    kDoors,      kConferences, kQuietEvents};

constexpr bool NoPlainTextHoldsAKeyword() {
  for (std::span<const std::string_view> table : kPlainTables) {
    for (std::string_view text : table) {
      for (std::string_view keyword : talvor::kRecordKeywords) {
        if (text.find(keyword) != std::string_view::npos) return false;
      }
    }
  }
  return true;
}
static_assert(NoPlainTextHoldsAKeyword(), "a table text holds a keyword");

constexpr Weighted<int> kNodes[] = {{55, 1}, {25, 2}, {13, 3}, {7, 4}};

constexpr Weighted<std::string_view> kSpeeds[] = {
    {42, "(2400)"}, {28, "(9600)"}, {22, "(1200)"}, {8, "(300)"}};

// The sysop's own logon is always in graphics mode.
constexpr std::string_view kLocalMode = "(GR)";
constexpr Weighted<std::string_view> kModes[] = {
    {68, "(GR)"}, {26, "(NG)"}, {6, "(7E1)"}};

// A bound of a call's planned length, in minutes, counted from the caller's
// allowance when `fromAllowance`.
struct LengthBound {
  int minutes;
  bool fromAllowance = false;

  int For(int allowance) const {
    return fromAllowance ? allowance + minutes : minutes;
  }
};

struct LengthRange {
  LengthBound least;
  LengthBound most;
};

constexpr Weighted<LengthRange> kPlannedLengths[] = {
    {40, {{1}, {10}}},
    {40, {{8}, {30}}},
    {14, {{25}, {-2, true}}},
    {6, {{0, true}, {3, true}}},  // stays to the end of the allowance
};

// Callers come far less often at night than in the evening: the mean gap
// between calls is scaled, in percent, by the hour.
struct HourScale {
  int untilHour;
  int percent;
};

constexpr HourScale kGapScales[] = {
    {1, 100}, {7, 350}, {17, 110}, {23, 55}, {24, 100}};

// How a call ends, as its log-off record says.
struct LogoffCause {
  std::string_view text;
  // What stands between the caller's name and the text.
  std::string_view separator = " ";
  // The caller sits idle for a number of minutes in [idleLeast, idleMost]
  // before the host hangs up; with idleMost 0, for none, and nothing is
  // drawn.
  int idleLeast = 0;
  int idleMost = 0;
};

constexpr LogoffCause kLoggedOff = {"Logged Off"};
constexpr LogoffCause kDroppedCarrier = {"Dropped Carrier", " - "};
constexpr LogoffCause kIdleTimeUp = {"Idle Time Up", " ", 3, 5};
constexpr LogoffCause kForcedBySysop = {"Forced Off by Sysop"};
constexpr LogoffCause kTimeExpired = {"Time Expired"};
constexpr LogoffCause kForcedForEvent = {"Forced Off for Event Time"};

// The end of a call that neither runs out of time nor into an event.
constexpr Weighted<const LogoffCause*> kChosenLogoffs[] = {
    {74, &kLoggedOff},
    {15, &kDroppedCarrier},
    {8, &kIdleTimeUp},
    {3, &kForcedBySysop},
};

// An event that the host runs at a set minute of the day.
struct Event {
  std::string_view text;
  int minuteOfDay;
  int percentOfDays;  // 100: every day, with nothing drawn
  int minutesTaken;
};

// A call that would run into the nightly maintenance is forced off before.
constexpr Event kNightlyMaintenance = {"Event #1 Executed (NIGHTLY MAINT)",
                                       4 * 60 + 15, 100, 1};
constexpr Event kMailExchange = {"Event #2 Executed (MAIL EXCHANGE)", 12 * 60,
                                 60, 0};
constexpr const Event* kEvents[] = {&kNightlyMaintenance, &kMailExchange};

// A download or an upload: how often it fails, and the word that says so.
struct Transfer {
  std::string_view kind;
  int failurePercent;
  std::string_view failure;
};

constexpr Transfer kDownload = {"Download: ", 12, "Aborted"};
constexpr Transfer kUpload = {"Upload: ", 10, "Errors"};

std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

struct Options {
  long records = 32767;
  std::uint64_t seed = 1;
  int startMinute = 7 * 60 + 30;
  int meanGap = 14;  // average idle minutes between calls
  int lines = 0;     // 0: one call at a time, on lines 1 to 4 in turn
  std::string figuresPath;
  std::string path;
};

struct Caller {
  std::string name;
  std::string_view town;
};

// One record as written, with the minute it falls on and, on a log-off
// record, the length of its call.
struct LogEntry {
  int minute;  // since midnight of the first day
  std::string text;
  int callMinutes;  // -1 on every record but a log-off
};

class LogWriter {
 public:
  explicit LogWriter(long limit) : limit_(limit) {}

  bool Full() const { return static_cast<long>(entries_.size()) >= limit_; }

  // `minute` counts from midnight of the first day. Node 0 leaves columns
  // 7-8 blank.
  void Record(int minute, int node, std::string_view text,
              int callMinutes = -1) {
    if (Full()) return;
    const int m = minute % kMinutesPerDay;
    char head[32];
    if (node > 0) {
      std::snprintf(head, sizeof head, "%02d:%02d %02d", m / 60, m % 60, node);
    } else {
      std::snprintf(head, sizeof head, "%02d:%02d", m / 60, m % 60);
    }
    std::string line(head);
    line.resize(kCallerColumn - 1, ' ');
    line.append(text.substr(0, kTextWidth - line.size()));
    line.resize(kTextWidth, ' ');
    line += "\r\n";
    entries_.push_back({minute, std::move(line), callMinutes});
  }

  std::vector<LogEntry>& Entries() { return entries_; }

 private:
  long limit_;
  std::vector<LogEntry> entries_;
};

// How one stream of calls is made: on the lines 1 to 4 in turn (node 0) or
// on one line of its own, and whether it writes the host's events.
struct Stream {
  int node = 0;
  bool writesEvents = true;
};

class LogBuilder {
 public:
  LogBuilder(const Options& options, std::uint64_t seed, Stream stream,
             LogWriter& log)
      : random_(seed),
        log_(log),
        clock_(options.startMinute),
        meanGap_(options.meanGap),
        stream_(stream) {
    for (int i = 0; i < kRegulars; ++i) regulars_.push_back(NewCaller());
  }

  void Run() {
    while (!log_.Full()) {
      Idle();
      if (log_.Full()) break;
      Call();
    }
  }

 private:
  static constexpr int kRegulars = 120;

  // Minute of day the clock shows.
  int Now() const { return clock_ % kMinutesPerDay; }

  std::string Name() {
    const std::string_view last = random_.Pick(kLastNames);
    const std::string_view first = random_.Pick(kFirstNames);
    return Joined({first, " ", last});
  }

  Caller NewCaller() {
    Caller caller;
    caller.name = Name();
    caller.town = random_.Pick(kTowns);
    return caller;
  }

  std::string_view File() { return random_.Pick(kFiles); }

  // Advances the clock; runs the events whose time is passed. An event that
  // falls due during a call runs right after that call.
  void Advance(int minutes, bool inCall) {
    for (int i = 0; i < minutes; ++i) {
      ++clock_;
      for (std::size_t e = 0; e < std::size(kEvents); ++e) {
        const Event& event = *kEvents[e];
        if (Now() == event.minuteOfDay &&
            (event.percentOfDays == 100 ||
             random_.Percent(event.percentOfDays))) {
          due_[e] = true;
        }
      }
      if (!inCall) RunDueEvents();
    }
  }

  void RunDueEvents() {
    for (std::size_t e = 0; e < std::size(kEvents); ++e) {
      if (!due_[e]) continue;
      due_[e] = false;
      if (stream_.writesEvents) log_.Record(clock_, 0, kEvents[e]->text);
      clock_ += kEvents[e]->minutesTaken;
    }
  }

  int Gap() {
    const int hour = Now() / 60;
    int scale = 100;
    for (const HourScale& band : kGapScales) {
      if (hour < band.untilHour) {
        scale = band.percent;
        break;
      }
    }
    const int mean = meanGap_ * scale / 100;
    // A rough exponential: sum of a few uniforms, skewed by chance.
    const int first = random_.Between(0, mean);
    const int second = random_.Between(0, mean);
    int gap = first + second / 2;
    if (random_.Percent(15)) gap += random_.Between(0, 2 * mean);
    return gap;
  }

  void Idle() { Advance(Gap(), false); }

  void Call() {
    const int node = stream_.node > 0 ? stream_.node : random_.Choose(kNodes);
    const bool local = random_.Percent(4);
    const bool newUser = !local && random_.Percent(9);
    Caller caller;
    if (local) {
      caller = {"SYSOP", ""};
    } else if (newUser) {
      caller = NewCaller();
    } else {
      caller = random_.Pick(regulars_);
    }

    const int allowance = newUser ? 30 : 60;
    const int untilEvent =
        (kNightlyMaintenance.minuteOfDay - Now() + kMinutesPerDay) %
        kMinutesPerDay;

    std::string logon = caller.name + " ";
    if (!local) logon += Joined({"(", caller.town, ") "});
    logon += local ? "(Local)" : random_.Choose(kSpeeds);
    logon += " ";
    logon += local ? kLocalMode : random_.Choose(kModes);
    if (newUser) logon += " (New)";
    log_.Record(clock_, node, logon);
    const int start = clock_;
    const LengthRange& range = random_.Choose(kPlannedLengths);
    int planned =
        random_.Between(range.least.For(allowance), range.most.For(allowance));
    bool eventCut = false;
    if (planned >= untilEvent && untilEvent > 1) {
      planned = untilEvent - 1;
      eventCut = true;
    }

    if (newUser && random_.Percent(30)) {
      Advance(random_.Between(1, 4), true);
      log_.Record(clock_, 0, "Refused to Register");
      Advance(random_.Between(0, 1), true);
      Logoff(start, node, caller, kLoggedOff);
      return;
    }

    while (clock_ - start < planned && !log_.Full()) {
      Advance(random_.Between(0, 4), true);
      if (clock_ - start >= planned) break;
      Activity();
    }

    if (eventCut) {
      Logoff(start, node, caller, kForcedForEvent);
    } else if (clock_ - start >= allowance) {
      Logoff(start, node, caller, kTimeExpired);
    } else {
      Logoff(start, node, caller, *random_.Choose(kChosenLogoffs));
    }
  }

  // Ends the call that began at minute `start`.
  void Logoff(int start, int node, const Caller& caller,
              const LogoffCause& cause) {
    if (cause.idleMost > 0) {
      Advance(random_.Between(cause.idleLeast, cause.idleMost), true);
    }
    log_.Record(clock_, node,
                Joined({caller.name, cause.separator, cause.text}),
                clock_ - start);
    Advance(1, false);
  }

  void Activity() {
    using Text = std::string (LogBuilder::*)();
    static constexpr Weighted<Text> kActivities[] = {
        {14, &LogBuilder::MessageLeft},  {12, &LogBuilder::BulletinViewed},
        {14, &LogBuilder::Downloaded},   {6, &LogBuilder::Uploaded},
        {8, &LogBuilder::DoorOpened},    {5, &LogBuilder::CompressedView},
        {5, &LogBuilder::Conference},    {4, &LogBuilder::UserListViewed},
        {3, &LogBuilder::RatioRefused},  {5, &LogBuilder::MailPacket},
        {4, &LogBuilder::PacketReplies}, {20, &LogBuilder::QuietEvent},
    };
    const Text text = random_.Choose(kActivities);
    // Some activities move the clock while they make their text.
    const std::string record = (this->*text)();
    log_.Record(clock_, 0, record);
  }

  std::string MessageLeft() {
    const int number = random_.Between(1000, 9999);
    const std::string to = random_.Percent(40) ? "ALL" : Name();
    return Joined({"Message Left to ", to, " (#", std::to_string(number), ")"});
  }

  std::string BulletinViewed() {
    return "Viewed Bulletin #" + std::to_string(random_.Between(1, 12));
  }

  std::string Transferred(const Transfer& transfer) {
    const bool failed = random_.Percent(transfer.failurePercent);
    const int kilobytes = random_.Between(4, 380);
    return Joined({transfer.kind, File(), " (", std::to_string(kilobytes),
                   "k) ", failed ? transfer.failure : "Complete"});
  }

  std::string Downloaded() { return Transferred(kDownload); }
  std::string Uploaded() { return Transferred(kUpload); }

  std::string DoorOpened() {
    return Joined({"Door Opened: ", random_.Pick(kDoors)});
  }

  std::string CompressedView() {
    return Joined({"Using a Compressed File View on ", File()});
  }

  std::string Conference() {
    const std::string_view name = random_.Pick(kConferences);
    const int number = random_.Between(1, 7);
    return Joined(
        {"Joined Conference ", std::to_string(number), " (", name, ")"});
  }

  std::string UserListViewed() { return "User List Viewed"; }

  std::string RatioRefused() {
    return Joined({"Kilobyte Ratio Exceeded, ", File(), " Refused"});
  }

  // Two records: the packet is prepared, then sent.
  std::string MailPacket() {
    const int conferences = random_.Between(1, 6);
    log_.Record(clock_, 0,
                Joined({"Preparing Offline Reading Packet (",
                        std::to_string(conferences),
                        conferences == 1 ? " Conference)" : " Conferences)"}));
    Advance(random_.Between(0, 2), true);
    if (!random_.Percent(85)) return "Mail Packet Download: Aborted";
    return Joined({"Mail Packet Success, ",
                   std::to_string(random_.Between(3, 240)), " Messages"});
  }

  std::string PacketReplies() {
    return std::to_string(random_.Between(1, 25)) +
           " Replies Received From Offline Reader";
  }

  std::string QuietEvent() { return std::string(random_.Pick(kQuietEvents)); }

  Random random_;
  LogWriter& log_;
  int clock_;  // minutes since midnight of the first day
  int meanGap_;
  Stream stream_;
  std::vector<Caller> regulars_;
  bool due_[std::size(kEvents)] = {};
};

// %zu: the record size.
constexpr char kUsage[] =
    "usage: talvor_generate_log [--records N] [--seed S] "
    "[--start HH:MM] [--gap MINUTES] [--lines K] [--figures FILE] PATH\n"
    "       talvor_generate_log --keywords\n"
    "  --records N    number of %zu-byte records (default 32767)\n"
    "  --seed S       random seed (default 1)\n"
    "  --start HH:MM  clock time where the log begins (default 07:30)\n"
    "  --gap M        average idle minutes between calls (default 14)\n"
    "  --lines K      K lines (1 to 99) whose calls overlap, each with calls\n"
    "                 of its own (default: one call at a time, on lines 1 to\n"
    "                 4 in turn)\n"
    "  --figures FILE write the callers' real figures to FILE: one line of\n"
    "                 calls, minutes online and the longest call\n"
    "  PATH           output file, or - for standard output\n"
    "  --keywords     print every keyword TALVOR reacts to, one a line\n";

void PrintUsage() { std::fprintf(stderr, kUsage, kRecordSize); }

bool ParseLong(const char* s, long& out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (end == s || *end != '\0') return false;
  out = v;
  return true;
}

bool SetRecords(const char* value, Options& options) {
  return ParseLong(value, options.records) && options.records >= 0;
}

bool SetSeed(const char* value, Options& options) {
  long seed = 0;
  if (!ParseLong(value, seed)) return false;
  options.seed = static_cast<std::uint64_t>(seed);
  return true;
}

bool SetStart(const char* value, Options& options) {
  int hour = 0;
  int minute = 0;
  if (std::strlen(value) != 5 ||
      std::sscanf(value, "%2d:%2d", &hour, &minute) != 2 || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59) {
    return false;
  }
  options.startMinute = hour * 60 + minute;
  return true;
}

bool SetGap(const char* value, Options& options) {
  long gap = 0;
  if (!ParseLong(value, gap) || gap < 1 || gap > 600) return false;
  options.meanGap = static_cast<int>(gap);
  return true;
}

bool SetLines(const char* value, Options& options) {
  long lines = 0;
  if (!ParseLong(value, lines) || lines < 1 || lines > 99) return false;
  options.lines = static_cast<int>(lines);
  return true;
}

bool SetFigures(const char* value, Options& options) {
  options.figuresPath = value;
  return !options.figuresPath.empty();
}

// An option and what it does with the word after it: false when that word
// is not a value it takes.
struct ValueOption {
  std::string_view name;
  bool (*set)(const char* value, Options& options);
};

constexpr ValueOption kValueOptions[] = {
    {"--records", SetRecords}, {"--seed", SetSeed},   {"--start", SetStart},
    {"--gap", SetGap},         {"--lines", SetLines}, {"--figures", SetFigures},
};

enum class Request { kLog, kKeywords, kUsage, kMisuse };

// A word that ends the reading of the options, whatever follows.
struct RequestWord {
  std::string_view name;
  Request request;
};

constexpr RequestWord kRequestWords[] = {
    {"--keywords", Request::kKeywords},
    {"-h", Request::kUsage},
    {"--help", Request::kUsage},
};

const ValueOption* ValueOptionNamed(std::string_view word) {
  for (const ValueOption& option : kValueOptions) {
    if (word == option.name) return &option;
  }
  return nullptr;
}

// Reads the options from left to right, up to the first that is misused.
Request ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    for (const RequestWord& request : kRequestWords) {
      if (word == request.name) return request.request;
    }
    if (const ValueOption* option = ValueOptionNamed(word)) {
      if (i + 1 == argc || !option->set(argv[++i], options)) {
        return Request::kMisuse;
      }
    } else if ((word.size() > 1 && word[0] == '-') || !options.path.empty()) {
      return Request::kMisuse;
    } else {
      options.path = std::string(word);
    }
  }
  return options.path.empty() ? Request::kMisuse : Request::kLog;
}

// The log's records: one stream of calls, or one per line mixed in time
// order, cut to the records asked for.
std::vector<LogEntry> MakeLog(const Options& options) {
  if (options.lines == 0) {
    LogWriter log(options.records);
    LogBuilder(options, options.seed, Stream{}, log).Run();
    return std::move(log.Entries());
  }
  Random seeds(options.seed);
  std::vector<LogEntry> entries;
  for (int line = 1; line <= options.lines; ++line) {
    // Each line alone fills the log, so that none runs out before the cut.
    LogWriter log(options.records);
    LogBuilder(options, seeds.Next(),
               Stream{.node = line, .writesEvents = line == 1}, log)
        .Run();
    std::move(log.Entries().begin(), log.Entries().end(),
              std::back_inserter(entries));
  }
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const LogEntry& a, const LogEntry& b) { return a.minute < b.minute; });
  entries.resize(static_cast<std::size_t>(
      std::min<long>(options.records, static_cast<long>(entries.size()))));
  return entries;
}

// The calls whose log-off record is in the log, their minutes and the
// longest, on one line.
std::string FiguresOf(const std::vector<LogEntry>& entries) {
  long calls = 0;
  long minutes = 0;
  int longest = 0;
  for (const LogEntry& entry : entries) {
    if (entry.callMinutes < 0) continue;
    ++calls;
    minutes += entry.callMinutes;
    longest = std::max(longest, entry.callMinutes);
  }
  return std::to_string(calls) + " " + std::to_string(minutes) + " " +
         std::to_string(longest) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  switch (ParseOptions(argc, argv, options)) {
    case Request::kLog:
      break;
    case Request::kKeywords:
      for (std::string_view keyword : talvor::kRecordKeywords) {
        std::cout << keyword << '\n';
      }
      return 0;
    case Request::kUsage:
      PrintUsage();
      return 0;
    case Request::kMisuse:
      PrintUsage();
      return 2;
  }

  std::ofstream file;
  std::ostream* out = &std::cout;
  if (options.path != "-") {
    file.open(options.path, std::ios::binary | std::ios::trunc);
    if (!file) {
      std::fprintf(stderr, "talvor_generate_log: cannot write %s\n",
                   options.path.c_str());
      return 1;
    }
    out = &file;
  }

  const std::vector<LogEntry> entries = MakeLog(options);
  for (const LogEntry& entry : entries) {
    out->write(entry.text.data(),
               static_cast<std::streamsize>(entry.text.size()));
  }
  out->flush();
  if (!*out) {
    std::fprintf(stderr, "talvor_generate_log: write failed\n");
    return 1;
  }
  if (!options.figuresPath.empty()) {
    std::ofstream figures(options.figuresPath, std::ios::trunc);
    figures << FiguresOf(entries);
    if (!figures.flush()) {
      std::fprintf(stderr, "talvor_generate_log: cannot write %s\n",
                   options.figuresPath.c_str());
      return 1;
    }
  }
  return 0;
}
