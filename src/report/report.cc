/*
 * Turns two sets of call counters into fixed-layout text reports, one for all time and one for the
 * day. The tables of constants say what goes on each line, and WriteLines walks kLayout from top
 * to bottom, drawing sentences, counter rows and fixed text from them. The same walk fills a
 * replacement file or a string, so both hold the same lines for the same input. Each entry point
 * checks the title before it produces output, and the file writers hand back replacements that
 * their caller still has to put in place.
 */
#include "report/report.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>

#include "board/screen_text.h"
#include "build_settings.h"
#include "platform/failure.h"
#include "textio/line_writer.h"
#include "textio/number_text.h"

namespace talvor {
namespace {

constexpr std::string_view kAllTimeCaption = "Caller Log Analysis Through: ";
constexpr std::string_view kDailyCaption = "Daily Caller Log Analysis For: ";
constexpr std::string_view kCreditLead = "TALVOR v2.0  Written by: ";

// What follows the literal text of a sentence part.
enum class PartNumber { kNone, kCounter, kAverageCall };

// `counter` is read only when `number` is kCounter; the other kinds carry null, which must not be
// dereferenced. Text before a number ends without a blank, so any blank in front of the digits has
// to come from NumberText.
struct SentencePart {
  std::string_view text;
  PartNumber number;
  Counter counter;
};

// The four centred sentences, one after the other. A part without a number
// ends its sentence and so its line.
constexpr SentencePart kSentenceParts[] = {
    {"There have been", PartNumber::kCounter, &CounterSet::calls},
    {" callers for a total of", PartNumber::kCounter,
     &CounterSet::minutesOnline},
    {" minutes spent online.", PartNumber::kNone, nullptr},

    {"The average call was", PartNumber::kAverageCall, nullptr},
    {" minutes. The longest call was", PartNumber::kCounter,
     &CounterSet::longestCall},
    {" minutes.", PartNumber::kNone, nullptr},

    {"There were", PartNumber::kCounter, &CounterSet::newUsers},
    {" new users.", PartNumber::kCounter, &CounterSet::registrationRefusals},
    {" users refused to register.", PartNumber::kCounter,
     &CounterSet::graphicsCallers},
    {" callers used", PartNumber::kNone, nullptr},

    {"ANSI graphics mode and", PartNumber::kCounter, &CounterSet::plainCallers},
    {" used non-graphics mode.", PartNumber::kNone, nullptr},
};

// The baud rate row uses all five places and so has no null after its last counter. A row with
// more fields needs this raised.
constexpr std::size_t kMostFields = 5;

// A template row: each run of '#' is filled with the next counter; the
// counters after the last field are null.
struct TemplateRow {
  std::string_view fieldTemplate;
  // Entries a row leaves out are null by aggregate initialisation. Keep the counters without gaps,
  // since WriteRow stops at the first null, and as many as the template has runs of '#'.
  std::array<Counter, kMostFields> counters;
};

// Taken strictly in order, one for each kRow in kLayout: the first under the baud rate heading,
// the next two under "Other Stats", the last four after the blank line. Moving a row here moves it
// on the report.
constexpr TemplateRow kRows[] = {
    {"                           ####    ######    ######   ######    ######",
     {&CounterSet::baud300, &CounterSet::baud1200, &CounterSet::baud2400,
      &CounterSet::baud9600, &CounterSet::localLogons}},
    {"                Normal Logoff.. #####     Expired Time. #####",
     {&CounterSet::normalLogoffs, &CounterSet::timeExpired}},
    {"                Dropped Carrier #####      Idle Timout. #####",
     {&CounterSet::droppedCarriers, &CounterSet::idleTimeouts}},
    {"Message Left....... #####   Uploads............. #####   Doors Used.. "
     "#####",
     {&CounterSet::messagesLeft, &CounterSet::uploads,
      &CounterSet::doorsOpened}},
    {"Msg via Mail Packet #####   Downloads........... #####   Bultn Viewed "
     "#####",
     {&CounterSet::packetMessages, &CounterSet::downloads,
      &CounterSet::bulletinsViewed}},
    {"Mail Packet DL..... #####   Attempt DL KB Ratio. #####   Conf Joined. "
     "#####",
     {&CounterSet::packetDownloads, &CounterSet::ratioRefusals,
      &CounterSet::conferencesJoined}},
    {"                            Compressed File View #####   Events Run.. "
     "#####",
     {&CounterSet::compressedViews, &CounterSet::eventsRun}},
};

enum class LineKind { kTitle, kDate, kText, kSentence, kRow, kCredit };

// kSentence and kRow lines take the next sentence and the next row of the
// tables above.
struct ReportLine {
  LineKind kind;
  // Read for kText lines only; left empty, it makes a blank line.
  std::string_view text = {};
};

// The number of kSentence lines must match the kNone parts in kSentenceParts (four), and the
// number of kRow lines must match kRows (seven), because WriteLines indexes both tables without a
// bounds check.
constexpr ReportLine kLayout[] = {
    {LineKind::kTitle},
    {LineKind::kDate},
    {LineKind::kText},
    {LineKind::kSentence},
    {LineKind::kSentence},
    {LineKind::kSentence},
    {LineKind::kSentence},
    {LineKind::kText},
    {LineKind::kText,
     "The baud rate useage is:    300      1200      2400     9600     Local"},
    {LineKind::kRow},
    {LineKind::kText},
    {LineKind::kText, "                                       Other Stats"},
    {LineKind::kText, "                                       -----------"},
    {LineKind::kRow},
    {LineKind::kRow},
    {LineKind::kText},
    {LineKind::kRow},
    {LineKind::kRow},
    {LineKind::kRow},
    {LineKind::kRow},
    {LineKind::kText},
    {LineKind::kCredit},
};
// Counts lines only: exchanging one kind for another passes here but can still put the tables out
// of step.
static_assert(std::size(kLayout) == kScreenLines);

// RoundDown(minutesOnline / calls); a day without calls divides by 1.
double AverageCallLength(const CounterSet& counters) {
  // The divisor is a double, so the division keeps its fraction: 100 minutes over 8 calls hands
  // 12.5 to RoundDown. With no calls, the minutes themselves are passed.
  double divisor = counters.calls == 0 ? 1.0 : counters.calls;
  return RoundDown(counters.minutesOnline / divisor);
}

// Builds the sentence that starts at kSentenceParts[next]; returns it and
// moves `next` past its last part.
std::string Sentence(const CounterSet& counters, std::size_t& next) {
  std::string sentence;
  for (;;) {
    // Moves on before the part is used, so a return leaves `next` at the following sentence: from
    // 0, successive calls leave it at 3, 6, 10 and 12.
    const SentencePart& part = kSentenceParts[next++];
    sentence += part.text;
    switch (part.number) {
      case PartNumber::kNone:
        return sentence;
      case PartNumber::kCounter:
        sentence += NumberText(counters.*part.counter);
        break;
      case PartNumber::kAverageCall:
        sentence += NumberText(AverageCallLength(counters));
        break;
    }
  }
}

void WriteRow(OutputFile& file, const TemplateRow& row,
              const CounterSet& counters) {
  std::array<std::int16_t, kMostFields> values{};
  std::size_t count = 0;
  // The bound is tested first, so a row with all five counters set ends the loop without reading
  // past the array.
  while (count < kMostFields && row.counters[count] != nullptr) {
    values[count] = counters.*row.counters[count];
    ++count;
  }
  WriteFieldLine(file, row.fieldTemplate, std::span(values.data(), count));
}

// Writes the lines 1 to 22 of a report to `file`; the date of line 2 is
// `heldDate`, or else today's.
void WriteLines(Platform& platform, OutputFile& file,
                std::string_view dateCaption, std::string_view title,
                const CounterSet& counters,
                const std::optional<Date>& heldDate) {
  // Both positions belong to this call, so every report starts again at the first sentence and the
  // first row.
  std::size_t nextPart = 0;
  std::size_t nextRow = 0;
  for (const ReportLine& line : kLayout) {
    switch (line.kind) {
      case LineKind::kTitle:
        CentreLine(file, title);
        break;
      case LineKind::kDate:
        CentreLine(file,
                   std::string(dateCaption) + DateText(platform, heldDate));
        break;
      case LineKind::kText:
        WriteTextLine(file, line.text);
        break;
      case LineKind::kSentence:
        CentreLine(file, Sentence(counters, nextPart));
        break;
      case LineKind::kRow:
        WriteRow(file, kRows[nextRow++], counters);
        break;
      case LineKind::kCredit:
        WriteTextLine(file,
                      std::string(kCreditLead) + std::string(kCreditText));
        break;
    }
  }
}

// Writes one report beside the file at `path`.
std::unique_ptr<Replacement> WriteReport(Platform& platform,
                                         std::string_view path,
                                         std::string_view dateCaption,
                                         std::string_view title,
                                         const CounterSet& counters,
                                         const std::optional<Date>& heldDate) {
  FileScope scope(path);
  std::unique_ptr<Replacement> file = platform.OpenReplacement(path);
  WriteLines(platform, *file, dateCaption, title, counters, heldDate);
  // Called once all lines are written. The file is not put in place here; the returned object
  // carries that decision to the caller.
  file->StartSync();
  return file;
}

// Runs ahead of OpenReplacement in both file-writing entry points, so an exception from here
// leaves no replacement opened.
void CheckTitle(std::string_view title) {
  StepScope step(Location::kReportTitle);
  CheckCentredLength(title);
}

// Shared by WriteReports and WriteDailyReport, and does not check the title itself: call
// CheckTitle first.
std::unique_ptr<Replacement> WriteDaily(Platform& platform,
                                        const ReportSettings& config,
                                        const CounterSet& today) {
  StepScope step(Location::kDailyReport);
  return WriteReport(platform, config.dailyReportPath, kDailyCaption,
                     config.bbsName, today, config.heldDate);
}

}  // namespace

NewReports WriteReports(Platform& platform, const ReportSettings& config,
                        const CounterSet& allTime, const CounterSet& today) {
  CheckTitle(config.bbsName);
  NewReports reports;
  {
    // The block ends this step before WriteDaily opens its own, so the two steps never nest. If
    // the daily report then throws, `reports` is destroyed with the all-time replacement still not
    // put in place.
    StepScope step(Location::kAllTimeReport);
    reports.allTime =
        WriteReport(platform, config.allTimeReportPath, kAllTimeCaption,
                    config.bbsName, allTime, config.heldDate);
  }
  reports.daily = WriteDaily(platform, config, today);
  return reports;
}

std::unique_ptr<Replacement> WriteDailyReport(Platform& platform,
                                              const ReportSettings& config,
                                              const CounterSet& today) {
  CheckTitle(config.bbsName);
  return WriteDaily(platform, config, today);
}

std::string DailyReportText(Platform& platform, const ReportSettings& config,
                            const CounterSet& today) {
  CheckTitle(config.bbsName);
  std::string bytes;
  // Stands in for the file, so WriteLines needs no second version for text. `bytes` is declared
  // first and therefore outlives it.
  CollectedOutput lines(bytes);
  WriteLines(platform, lines, kDailyCaption, config.bbsName, today,
             config.heldDate);
  return bytes;
}

}  // namespace talvor
