// Acting as a board's own account when the program runs as root, and the
// rules that hold while root works on a board that root owns.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/platform.h"

namespace talvor {

// What the program may reach while it acts for a board.
struct Reachable {
  // Set while root works on a board that root owns: only root's links are
  // followed and only root's files opened.
  bool rootsAlone = false;
};

// For a program that runs as root, on a board whose directory `owner` and
// `group` own: acts as them, with the groups of `owner`'s account (only
// `group` when the account has no entry), until the result is destroyed;
// for `owner` root, sets `reach.rootsAlone` as long. Nothing for any other
// program. Fails with the system's words when the account cannot be taken.
std::unique_ptr<Account> TakeBoardAccount(uid_t owner, gid_t group,
                                          Reachable& reach);

// While `reach.rootsAlone`: "Path/File access error" for a path on whose
// way, or on the way of a link on it, stands a symbolic link that another
// account owns.
void CheckLinksOnTheWay(const std::string& path, const Reachable& reach);
// While `reach.rootsAlone`: "Path/File access error" for a file that
// another account owns.
void CheckOwner(const struct stat& info, const Reachable& reach);

// Whether a symbolic link stands on the way of `path`, at its last name
// included.
bool LinkOnTheWay(const std::string& path);

}  // namespace talvor
