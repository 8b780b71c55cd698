#include "platform/path_resolution.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <span>

#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/file_status.h"
#include "platform/path_text.h"
#include "platform/platform.h"
#include "platform/system_errors.h"

namespace talvor {
namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 'a' - 'A';
    if (y >= 'a' && y <= 'z') y -= 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

struct CloseDirectory {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The entries of `directory`; none when it is not there or its names may
// not be read (exact names still open there). Any other fault fails.
std::vector<std::string> EntriesOf(const std::string& directory) {
  std::vector<std::string> entries;
  const std::unique_ptr<DIR, CloseDirectory> dir(::opendir(directory.c_str()));
  if (!dir) {
    if (IsAbsence(errno) || errno == EACCES) return entries;
    throw SystemFailure(errno);
  }
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    entries.emplace_back(entry->d_name);
  }
  if (errno != 0) throw SystemFailure(errno);
  return entries;
}

// The entries that equal `name` ignoring case, in byte order.
std::vector<std::string> MatchesOf(const std::vector<std::string>& entries,
                                   std::string_view name) {
  std::vector<std::string> matches;
  for (const std::string& candidate : entries) {
    if (EqualIgnoringCase(candidate, name)) matches.push_back(candidate);
  }
  std::sort(matches.begin(), matches.end());
  return matches;
}

}  // namespace

std::vector<std::string>* DirectoryNames::NamesOf(
    const std::string& directory) {
  for (Listing& listing : listings_) {
    if (listing.directory == directory) return &listing.names;
  }
  return nullptr;
}

std::vector<std::string> DirectoryNames::Find(const std::string& directory,
                                              std::string_view name) {
  std::vector<std::string>* names = NamesOf(directory);
  if (names != nullptr) {
    std::vector<std::string> found = MatchesOf(*names, name);
    if (std::all_of(found.begin(), found.end(), [&](const std::string& match) {
          return HasEntry(JoinPath(directory, match));
        })) {
      return found;
    }
    // Gone since the directory was read.
    *names = EntriesOf(directory);
  } else {
    names =
        &listings_.emplace_back(Listing{directory, EntriesOf(directory)}).names;
  }
  return MatchesOf(*names, name);
}

void DirectoryNames::Added(const std::string& path) {
  std::vector<std::string>* names = NamesOf(DirectoryOf(path));
  if (names == nullptr) return;
  std::string name = NameOf(path);
  if (std::find(names->begin(), names->end(), name) == names->end()) {
    names->push_back(std::move(name));
  }
}

void DirectoryNames::Removed(const std::string& path) {
  std::vector<std::string>* names = NamesOf(DirectoryOf(path));
  if (names != nullptr) std::erase(*names, NameOf(path));
}

namespace {

// The names of `path` between its separators, empty ones left out.
std::vector<std::string_view> ComponentsOf(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

bool IsDotName(std::string_view name) { return name == "." || name == ".."; }

// The entries of `directory` equal to `name` ignoring case, in byte order.
std::vector<std::string> MatchesIn(const std::string& directory,
                                   std::string_view name,
                                   DirectoryNames* names) {
  return names != nullptr ? names->Find(directory, name)
                          : MatchesOf(EntriesOf(directory), name);
}

// Resolves `components` one by one below `resolved` (which ends in "/" or
// is empty). With `firstOnly`, several names in other cases are settled by
// the upper-case one, then by byte order, without looking further down;
// that is how the rest of the path is tried for the choice among them.
// Returns whether every component was found.
bool ResolveBelow(std::string& resolved,
                  std::span<const std::string_view> components,
                  DirectoryNames* names, bool firstOnly) {
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) resolved.push_back('/');
    const std::string_view name = components[i];
    const std::size_t at = resolved.size();
    resolved.append(name);
    if (IsDotName(name) || HasEntry(resolved)) continue;
    const std::vector<std::string> matches =
        MatchesIn(DirectoryOf(resolved), name, names);
    if (matches.empty()) {
      // Nothing can be found below a name that is not there.
      for (std::size_t rest = i + 1; rest < components.size(); ++rest) {
        resolved.push_back('/');
        resolved.append(components[rest]);
      }
      return false;
    }
    const std::string upper = UpperCase(name);
    std::string chosen = matches.front();
    if (std::find(matches.begin(), matches.end(), upper) != matches.end()) {
      chosen = upper;
    } else if (!firstOnly && matches.size() > 1 && i + 1 < components.size()) {
      for (const std::string& match : matches) {
        std::string below = resolved.substr(0, at) + match + "/";
        if (ResolveBelow(below, components.subspan(i + 1), names, true)) {
          chosen = match;
          break;
        }
      }
    }
    resolved.replace(at, name.size(), chosen);
  }
  return true;
}

}  // namespace

std::string ResolvePath(std::string_view path, DirectoryNames* names) {
  // The system takes no longer path, and a path of any length must cost
  // time and memory in proportion to its length only.
  if (path.size() >= PATH_MAX) throw Failure(kBadFileName, ENAMETOOLONG);
  std::string resolved;
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
    resolved.push_back('/');
  }
  const std::vector<std::string_view> components = ComponentsOf(path);
  ResolveBelow(resolved, components, names, false);
  return resolved;
}

}  // namespace talvor
