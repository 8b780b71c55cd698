#include "platform/board_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>

#include <csignal>

namespace talvor {
namespace {

class DirectoryLock : public BoardLock {
 public:
  DirectoryLock(FileDescriptor fd, int operation)
      : fd_(std::move(fd)), operation_(operation) {}
  int Descriptor() const { return fd_.Get(); }
  // LOCK_EX or LOCK_SH.
  int Operation() const { return operation_; }

 private:
  FileDescriptor fd_;
  int operation_;
};

volatile std::sig_atomic_t lockWaitOver = 0;

void EndLockWait(int) { lockWaitOver = 1; }

}  // namespace

LockAttempt TryLockBoard(const char* path, LockHolder holder) {
  const int operation = holder == LockHolder::kAlone ? LOCK_EX : LOCK_SH;
  // The directory stays while the files in it are replaced.
  FileDescriptor fd(OpenRetrying(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen()) {
    const int error = errno;
    return {std::make_unique<BoardLock>(), false, error};
  }
  const int descriptor = fd.Get();
  if (::flock(descriptor, operation | LOCK_NB) == 0) {
    return {std::make_unique<DirectoryLock>(std::move(fd), operation), false,
            0};
  }
  const int error = errno;
  if (error != EWOULDBLOCK)
    return {std::make_unique<BoardLock>(), false, error};
  return {std::make_unique<DirectoryLock>(std::move(fd), operation), true, 0};
}

bool LockCannotBeHad(int error) {
  for (int refused :
       {EACCES, EPERM, ENOLCK, EOPNOTSUPP, ENOTSUP, EINVAL, ENOSYS}) {
    if (error == refused) return true;
  }
  return false;
}

// A timer signal breaks off the blocking lock; it repeats, so that a signal
// that comes just before the lock call is not lost.
LockWait WaitForBoard(BoardLock& board, std::chrono::milliseconds wait) {
  const auto& lock = static_cast<DirectoryLock&>(board);
  const int fd = lock.Descriptor();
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
  itimerval earlier{};
  ::setitimer(ITIMER_REAL, &timer, &earlier);
  LockWait result{LockWait::kTimedOut, 0};
  while (!lockWaitOver) {
    if (::flock(fd, lock.Operation()) == 0) {
      result = {LockWait::kTaken, 0};
      break;
    }
    if (errno != EINTR) {
      result = {LockWait::kFailed, errno};
      break;
    }
  }
  // Whoever started the program gets its own timer back.
  ::setitimer(ITIMER_REAL, &earlier, nullptr);
  ::sigaction(SIGALRM, &saved, nullptr);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return result;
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
