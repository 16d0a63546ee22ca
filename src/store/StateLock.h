#pragma once
// The lock that keeps a second crawl out of a store while one uses it: an exclusive flock on
// "<store>.lock", which holds the holder's process id. The system drops the lock when the
// process ends, however it ends.

#include <sys/types.h>

#include <string>

struct TStateLock {
  int Fd = -1;           // held while >= 0
  pid_t HolderPid = 0;   // when not taken: the process that holds it (0: unknown)
  std::string Problem;   // when not taken and no process holds it: why
};

TStateLock TakeStateLock(const std::string& storePath);
void ReleaseStateLock(int fd);
