// The keywords that the classification and the call timing of a caller-log
// record look for, in one scanner, so that one pass over a block of records
// finds them all.
#pragma once

#include <cstdint>
#include <string_view>

#include "scan/keyword_scan.h"

namespace talvor {

// The keywords of classify.cc's table and call_time.cc's log-off list; each
// of those files checks, as it compiles, that its own are all here.
inline constexpr std::string_view kRecordKeywords[] = {
    "(GR)",
    "Color",
    "(NG)",
    "(7E",
    "Non",
    "B&W",
    "(New)",
    "(300)",
    "(1200)",
    "(2400)",
    "(9600)",
    "(Local)",
    "Door Opened",
    "From Offline",
    "Message Left",
    "Viewed Bulletin",
    "Using a Compressed",
    "Event #",
    "Download:",
    "Aborted",
    "Upload:",
    "Errors",
    "Dropped Carrier",
    "Idle Time Up",
    "Logged Off",
    "Kilobyte Ratio",
    "Preparing Offline Reading",
    "Packet Success",
    "Time Expired",
    "User List",
    "Joined Conference",
    "Refused to Register",
    "Dropped",
    "Event Time",
    "Forced",
    "Idle",
};

inline constexpr KeywordScanner kRecordScanner(kRecordKeywords);

// The keywords of kRecordScanner in a record, as KeywordHits::found.
using RecordKeywords = std::uint64_t;

}  // namespace talvor
