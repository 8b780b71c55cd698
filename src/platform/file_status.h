// Looking names up: what stands at a path, and the failure for a lookup or
// an operation on a path that the system refused.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/failure.h"

namespace talvor {

// Whether an error of a lookup means that the name is not there: it, or a
// directory on its way, is missing (or is a file, not a directory).
bool IsAbsence(int error);

// What stands at `path` (the link itself with kLinkItself); nothing when
// the name is not there. Any other fault of the lookup fails.
enum class Follow { kLinks, kLinkItself };
std::optional<struct stat> StatOf(const std::string& path, Follow follow);
bool IsDirectory(const std::string& path);
// Whether anything has the name, a link that leads nowhere included.
bool HasEntry(const std::string& path);

// The failure for `error` from an operation on the resolved `path`: a
// missing name is "File not found" in a directory that is there, and "Path
// not found" when a directory on the way is missing.
Failure FailureFor(int error, const std::string& path);

}  // namespace talvor
