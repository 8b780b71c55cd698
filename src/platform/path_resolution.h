// Finding a path the way a disk that ignores case does, with the names of
// each directory read once for a run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talvor {

// The names in the directories that a run looked through for a name in
// another case. Reading a directory costs more than all the rest of opening
// a file, and a first run looks for several names that are not there yet,
// so each directory is read once: the run's own new files are added as it
// makes them, and a name found here that has gone since makes the directory
// be read again. A name in another case that some other program makes while
// the run goes on is seen from the next run on.
class DirectoryNames {
 public:
  // The entries of `directory` equal to `name` ignoring ASCII case, in byte
  // order.
  std::vector<std::string> Find(const std::string& directory,
                                std::string_view name);
  // `path`, as resolved, names a file that now exists, or one that is gone.
  void Added(const std::string& path);
  void Removed(const std::string& path);

 private:
  struct Listing {
    std::string directory;
    std::vector<std::string> names;
  };
  // The names read from `directory`; null when it has not been read.
  std::vector<std::string>* NamesOf(const std::string& directory);

  std::vector<Listing> listings_;
};

// Resolves `path` the way a disk that ignores case does: "\" and "/" both
// separate directories; each component is the exact name when it exists,
// otherwise a directory entry equal to it ignoring ASCII case, otherwise the
// name as given. Of several such entries the upper-case one is taken, else
// the first in byte order under which the rest of the path is found, else
// the first in byte order. Time and memory grow with the path's length
// alone: "Bad file name" for a path longer than the system takes. Without
// `names`, each directory is read when it is looked through.
std::string ResolvePath(std::string_view path, DirectoryNames* names = nullptr);

}  // namespace talvor
