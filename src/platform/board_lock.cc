#include "platform/board_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>

#include <csignal>

namespace talvor {
namespace {

class DirectoryLock : public BoardLock {
 public:
  explicit DirectoryLock(FileDescriptor fd) : fd_(std::move(fd)) {}
  int Descriptor() const { return fd_.Get(); }

 private:
  FileDescriptor fd_;
};

volatile std::sig_atomic_t lockWaitOver = 0;

void EndLockWait(int) { lockWaitOver = 1; }

}  // namespace

LockAttempt TryLockBoard(const char* path) {
  // The directory stays while the files in it are replaced.
  FileDescriptor fd(OpenRetrying(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen()) return {std::make_unique<BoardLock>(), false, errno};
  auto lock = std::make_unique<DirectoryLock>(std::move(fd));
  if (::flock(lock->Descriptor(), LOCK_EX | LOCK_NB) == 0) {
    return {std::move(lock), false, 0};
  }
  if (errno != EWOULDBLOCK)
    return {std::make_unique<BoardLock>(), false, errno};
  return {std::move(lock), true, 0};
}

// A timer signal breaks off the blocking lock; it repeats, so that a signal
// that comes just before the lock call is not lost.
bool WaitForBoard(BoardLock& board, std::chrono::milliseconds wait) {
  const int fd = static_cast<DirectoryLock&>(board).Descriptor();
  struct sigaction quiet {
  }, saved{};
  quiet.sa_handler = EndLockWait;
  ::sigemptyset(&quiet.sa_mask);
  quiet.sa_flags = 0;  // no SA_RESTART: the signal must end the lock call
  ::sigaction(SIGALRM, &quiet, &saved);
  // An alarm blocked by whoever started the program would never end the
  // wait.
  sigset_t alarm, before;
  ::sigemptyset(&alarm);
  ::sigaddset(&alarm, SIGALRM);
  ::sigprocmask(SIG_UNBLOCK, &alarm, &before);
  lockWaitOver = 0;
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(wait);
  itimerval timer{};
  timer.it_value.tv_sec = static_cast<time_t>(micros.count() / 1000000);
  timer.it_value.tv_usec = static_cast<suseconds_t>(micros.count() % 1000000);
  if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0) {
    timer.it_value.tv_usec = 1;
  }
  timer.it_interval.tv_usec = 10000;
  ::setitimer(ITIMER_REAL, &timer, nullptr);
  bool locked = false;
  while (!lockWaitOver) {
    if (::flock(fd, LOCK_EX) == 0) {
      locked = true;
      break;
    }
    if (errno != EINTR) break;
  }
  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &saved, nullptr);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return locked || !lockWaitOver;
}

BlockedSignals::BlockedSignals() {
  sigset_t stops;
  ::sigemptyset(&stops);
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    ::sigaddset(&stops, signal);
  }
  ::sigprocmask(SIG_BLOCK, &stops, &before_);
}

BlockedSignals::~BlockedSignals() {
  ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace talvor
