#include "output/SaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

std::string SaveError(const std::string& path, int error) {
  return "Cannot save \"" + path + "\": " + std::strerror(error);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A symbolic link is followed, so saving replaces the file it points to, not the link.
std::string ResolveTarget(const std::string& path) {
  struct stat linkInfo{};
  if (lstat(path.c_str(), &linkInfo) != 0 || !S_ISLNK(linkInfo.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

// Creates a new file with a unique name beside the target; returns its descriptor or -1.
int CreateTemporary(const std::string& target, std::string& tempPath) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  // The name is shortened so the temporary one stays within the file system's name limit.
  const std::string stem = FolderOf(target) + "/." + NameOf(target).substr(0, 100) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    tempPath = stem + suffix + ".tmp";
    // Mode 0666 goes through the umask, like any file the user creates.
    const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // best effort: the rename has already taken place
  close(fd);
}

// A device or named pipe (such as /dev/null) is written into: renaming a file over it
// would replace the device itself.
TSaveResult WriteIntoSpecialFile(const std::string& path, const std::string& target, std::string_view bytes) {
  TSaveResult result;
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    result.Error = SaveError(path, errno);
    return result;
  }
  int error = WriteAllBytes(fd, bytes) ? 0 : errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    result.Error = SaveError(path, error);
    return result;
  }
  result.Ok = true;
  return result;
}

}  // namespace

TSaveResult SaveFileBytes(const std::string& path, std::string_view bytes) {
  TSaveResult result;
  if (path.empty()) {
    result.Error = SaveError(path, ENOENT);
    return result;
  }
  const std::string target = ResolveTarget(path);

  struct stat existing{};
  const bool replacing = stat(target.c_str(), &existing) == 0;
  if (replacing && S_ISDIR(existing.st_mode)) {
    result.Error = SaveError(path, EISDIR);
    return result;
  }
  if (replacing && !S_ISREG(existing.st_mode)) return WriteIntoSpecialFile(path, target, bytes);

  std::string tempPath;
  const int fd = CreateTemporary(target, tempPath);
  if (fd < 0) {
    result.Error = SaveError(path, errno);
    return result;
  }

  int error = 0;
  if (replacing && fchmod(fd, existing.st_mode & 07777) != 0) error = errno;
  if (error == 0 && !WriteAllBytes(fd, bytes)) error = errno;
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(tempPath.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(tempPath.c_str());
    result.Error = SaveError(path, error);
    return result;
  }
  SyncFolder(FolderOf(target));
  result.Ok = true;
  return result;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;  // nothing taken: give up rather than spin
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}
