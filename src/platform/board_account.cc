#include "platform/board_account.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <vector>

#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/file_status.h"
#include "platform/path_text.h"
#include "platform/system_errors.h"

namespace talvor {
namespace {

constexpr std::string_view kForeignLink =
    "a symbolic link of another account stands on the way, which a run as "
    "root on a board of root's does not follow";
constexpr std::string_view kForeignFile =
    "the file belongs to another account, which a run as root on a board of "
    "root's does not open";
// As many links as the system follows on one path.
constexpr int kMostLinks = 40;

// The name of the account `owner`; empty when it has none.
std::string AccountName(uid_t owner) {
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    return {};
  }
  return entry.pw_name;
}

// Root again, with the group and the groups it had.
class BoardAccount : public Account {
 public:
  BoardAccount(uid_t owner, gid_t group) : group_(::getegid()) {
    const int count = ::getgroups(0, nullptr);
    if (count < 0) throw SystemFailure(errno);
    groups_.resize(static_cast<std::size_t>(count));
    if (::getgroups(count, groups_.data()) < 0) throw SystemFailure(errno);
    const std::string name = AccountName(owner);
    const bool grouped = name.empty() ? ::setgroups(1, &group) == 0
                                      : ::initgroups(name.c_str(), group) == 0;
    if (!grouped || ::setegid(group) != 0 || ::seteuid(owner) != 0) {
      const int error = errno;
      GiveBack();
      throw SystemFailure(error);
    }
  }
  ~BoardAccount() override { GiveBack(); }

 private:
  // Best effort, as the run is over when it gives the account back: where
  // root cannot come back, the program ends as the board's account, which
  // reaches less, never more.
  void GiveBack() noexcept {
    // In this order: only root may set the group and the groups.
    if (::seteuid(0) == 0 && ::setegid(group_) == 0) {
      ::setgroups(groups_.size(), groups_.data());
    }
  }

  gid_t group_;
  std::vector<gid_t> groups_;
};

class RootsAlone : public Account {
 public:
  explicit RootsAlone(Reachable& reach) : reach_(reach) {
    reach_.rootsAlone = true;
  }
  ~RootsAlone() override { reach_.rootsAlone = false; }

 private:
  Reachable& reach_;
};

// Calls visit(directory, prefix, entry) for the names of `path` in turn,
// with the path up to and including each and what lstat finds there, until
// visit returns false or a name is not there. Any other fault of a lookup
// fails.
template <typename Visit>
void ForEachName(const std::string& path, Visit visit) {
  std::string prefix = path.starts_with('/') ? "/" : "";
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    const std::string directory = prefix;
    if (!prefix.empty() && !prefix.ends_with('/')) prefix += '/';
    prefix += name;
    const std::optional<struct stat> entry =
        StatOf(prefix, Follow::kLinkItself);
    // Nothing is found below a name that is not there.
    if (!entry || !visit(directory, prefix, *entry)) return;
  }
}

// Checks the links on the way of `path`, and on the way of what they lead
// to; `links` counts those followed so far.
void CheckLinks(const std::string& path, int& links) {
  ForEachName(path, [&](const std::string& directory, const std::string& prefix,
                        const struct stat& entry) {
    if (!S_ISLNK(entry.st_mode)) return true;
    if (entry.st_uid != 0) {
      throw Failure(kPathFileAccessError, std::string(kForeignLink));
    }
    if (++links > kMostLinks) throw SystemFailure(ELOOP);
    char target[PATH_MAX];
    const ssize_t size = ::readlink(prefix.c_str(), target, sizeof target);
    if (size < 0) throw SystemFailure(errno);
    const std::string to(target, static_cast<std::size_t>(size));
    CheckLinks(
        to.starts_with('/') || directory.empty() ? to : JoinPath(directory, to),
        links);
    return true;
  });
}

}  // namespace

std::unique_ptr<Account> TakeBoardAccount(uid_t owner, gid_t group,
                                          Reachable& reach) {
  if (::geteuid() != 0) return std::make_unique<Account>();
  if (owner == 0) return std::make_unique<RootsAlone>(reach);
  return std::make_unique<BoardAccount>(owner, group);
}

void CheckLinksOnTheWay(const std::string& path, const Reachable& reach) {
  if (!reach.rootsAlone) return;
  int links = 0;
  CheckLinks(path, links);
}

void CheckOwner(const struct stat& info, const Reachable& reach) {
  if (reach.rootsAlone && info.st_uid != 0) {
    throw Failure(kPathFileAccessError, std::string(kForeignFile));
  }
}

bool LinkOnTheWay(const std::string& path) {
  bool link = false;
  ForEachName(path, [&](const std::string&, const std::string&,
                        const struct stat& entry) {
    link = S_ISLNK(entry.st_mode);
    return !link;
  });
  return link;
}

}  // namespace talvor
