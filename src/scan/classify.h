// The event counters a caller-log record raises, and its dropped-carrier line.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "scan/record_keywords.h"
#include "stats/counter_set.h"

namespace talvor {

// Raises, in both sets, the counters of the keyword table that `record` (79
// bytes) shows. When `dropLog` is given and the record counts as a dropped
// carrier, appends the caller text of columns 16 up to the keyword as one
// line; a keyword that begins before column 16 gives an empty line.
void ClassifyRecord(std::string_view record, CounterSet& allTime,
                    CounterSet& today, OutputFile* dropLog);

// The same, with the keywords of the record that kRecordScanner found, for
// instance in a pass over a whole block of records.
void ClassifyRecord(std::string_view record, RecordKeywords keywords,
                    CounterSet& allTime, CounterSet& today,
                    OutputFile* dropLog);

}  // namespace talvor
