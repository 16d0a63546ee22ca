#pragma once
// Where the bytes of a save go and how, decided once for the save itself and for the check
// before a crawl. A symbolic link is followed only as open() would follow it with the
// kernel's protections on (fs.protected_symlinks): never a link in a sticky, world-writable
// folder (such as /tmp) whose owner is neither the caller nor the folder's owner. A regular
// file of the caller's is replaced whole (a temporary file renamed over it, in its real
// folder); a file of another owner reached through a link is written into, as the shell's
// ">" would, so it keeps its owner and the kernel's checks apply; a device or pipe is
// written into as one stream.

#include <string>

enum class TSaveKind {
  Refused,  // Error says why
  Create,   // no file yet: a temporary file is renamed into place
  Replace,  // a regular file the caller owns (or reached directly): replaced whole
  WriteInto,  // a regular file of another owner behind a link, or a link to no file yet
  Stream,   // a device, pipe or socket: written into, never split
};

struct TSaveTarget {
  TSaveKind Kind = TSaveKind::Refused;
  int Error = 0;         // errno when refused
  std::string RealPath;  // the file the bytes end up in: the path, or where its link leads
  unsigned Mode = 0;     // Replace: the permission bits to keep
};

TSaveTarget PlanSaveTarget(const std::string& path);

// Whether the folder of the real file takes the new file: it exists, is a folder and the
// caller may create files in it (checked with the effective ids, as the save runs). 0 when
// it does, else the errno a save would meet.
int FolderProblem(const std::string& realPath);
