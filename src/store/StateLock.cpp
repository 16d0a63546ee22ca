/*
 * Takes the lock without waiting and reports a held descriptor, the holder's process id or a
 * problem text. The caller keeps Fd open while it uses the store and then passes it to
 * ReleaseStateLock, whose close drops the lock.
 */
#include "store/StateLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

TStateLock TakeStateLock(const std::string& storePath) {
  TStateLock lock;
  const std::string path = storePath + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    lock.Problem = path + ": " + std::strerror(errno);
    return lock;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, since later calls may overwrite errno.
    const int error = errno;
    if (error == EWOULDBLOCK) {
      // The last byte stays zero, so atol stops within text; an empty file leaves HolderPid 0.
      char text[32] = {};
      const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
      if (got > 0) lock.HolderPid = static_cast<pid_t>(std::atol(text));
    } else {
      lock.Problem = path + ": " + std::strerror(error);
    }
    ::close(fd);
    return lock;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    // The lock holds without the id; a second crawl is kept out all the same.
  }
  lock.Fd = fd;
  return lock;
}

void ReleaseStateLock(int fd) {
  if (fd >= 0) ::close(fd);
}
