#include "output/SaveTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "output/SaveFile.h"

namespace {

constexpr int MaxLinkHops = 40;  // as the kernel's limit on links in a path

// The kernel's rule for following a link with fs.protected_symlinks on.
bool MayFollowLink(const std::string& link, const struct stat& linkInfo) {
  struct stat folder{};
  if (stat(FolderOf(link).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || linkInfo.st_uid == geteuid() || linkInfo.st_uid == folder.st_uid;
}

// Where a chain of links ends when its last target does not exist yet; empty when a link
// on the way may not be followed or the chain does not end.
std::string EndOfDanglingChain(std::string path) {
  for (int hop = 0; hop < MaxLinkHops; ++hop) {
    struct stat info{};
    if (lstat(path.c_str(), &info) != 0) return path;
    if (!S_ISLNK(info.st_mode) || !MayFollowLink(path, info)) return {};
    char target[PATH_MAX];
    const ssize_t size = readlink(path.c_str(), target, sizeof target - 1);
    if (size <= 0) return {};
    const std::string next(target, static_cast<std::size_t>(size));
    path = next.front() == '/' ? next : FolderOf(path) + "/" + next;
  }
  return {};
}

TSaveTarget Refused(int error) {
  TSaveTarget target;
  target.Error = error;
  return target;
}

}  // namespace

TSaveTarget PlanSaveTarget(const std::string& path) {
  if (path.empty()) return Refused(ENOENT);
  struct stat linkInfo{};
  TSaveTarget target;
  target.RealPath = path;
  if (lstat(path.c_str(), &linkInfo) != 0) {
    if (errno != ENOENT) return Refused(errno);
    target.Kind = TSaveKind::Create;
    return target;
  }
  const bool link = S_ISLNK(linkInfo.st_mode);
  if (link && !MayFollowLink(path, linkInfo)) return Refused(EACCES);
  struct stat info = linkInfo;
  if (link && stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return Refused(errno);
    // A link to no file yet: open() would create its target, so the save writes through it.
    target.RealPath = EndOfDanglingChain(path);
    if (target.RealPath.empty()) return Refused(EACCES);
    target.Kind = TSaveKind::WriteInto;
    return target;
  }
  if (S_ISDIR(info.st_mode)) return Refused(EISDIR);
  if (!S_ISREG(info.st_mode)) {
    target.Kind = TSaveKind::Stream;
    return target;
  }
  if (link) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return Refused(errno);
    target.RealPath = resolved;
    if (info.st_uid != geteuid()) {
      target.Kind = TSaveKind::WriteInto;
      return target;
    }
  }
  // In a sticky folder only the file's or the folder's owner may rename over the file.
  struct stat folder{};
  if (geteuid() != 0 && info.st_uid != geteuid() && stat(FolderOf(target.RealPath).c_str(), &folder) == 0 &&
      (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != geteuid())
    return Refused(EPERM);
  target.Kind = TSaveKind::Replace;
  target.Mode = info.st_mode & 07777;
  return target;
}

int FolderProblem(const std::string& realPath) {
  const std::string folder = FolderOf(realPath);
  struct stat info{};
  if (stat(folder.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  return 0;
}
