// The one way from the system's errno to the failure report's words and to
// the status the program acts on. Only src/platform includes this.
#pragma once

#include <string_view>

#include "platform/failure.h"

namespace talvor {

// The failure report's message for the system's `error`.
std::string_view MessageFor(int error);
// What `error` says of the file: missing, refused, no file, a disk fault.
Status StatusFor(int error);
// The failure of a system call that set `error`, with its words.
Failure SystemFailure(int error);

}  // namespace talvor
