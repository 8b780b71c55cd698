// Paths as the platform resolves them, with "/" between names.
#pragma once

#include <string>
#include <string_view>

namespace talvor {

// The directory of `path`: "." for a name alone, "/" for one at the root.
std::string DirectoryOf(const std::string& path);
// The last name of `path`, after its last "/".
std::string NameOf(const std::string& path);
std::string JoinPath(const std::string& directory, std::string_view name);

}  // namespace talvor
