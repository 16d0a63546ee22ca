#include "output/SaveFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "output/SaveSteps.h"
#include "output/SaveTarget.h"

namespace {

void (*AfterRename)(std::size_t) = nullptr;

constexpr std::size_t TemporaryNameLimit = 100;  // keeps temporary names within the file system's limit

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string SaveError(const std::string& path, int error) {
  return "Cannot save \"" + path + "\": " + std::strerror(error);
}

int CreateTemporary(const std::string& target, std::string& tempPath) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  // The name is shortened so the temporary one stays within the file system's name limit.
  const std::string stem = FolderOf(target) + "/." + NameOf(target).substr(0, TemporaryNameLimit) + ".";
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

void RemoveLeftoverTemporaries(const std::string& target) {
  const std::string folder = FolderOf(target), name = NameOf(target);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> leftovers;
  while (const dirent* entry = readdir(dir)) {
    if (IsTemporaryOf(entry->d_name, name)) leftovers.push_back(folder + "/" + entry->d_name);
  }
  closedir(dir);
  for (const std::string& leftover : leftovers) RemoveOwnFile(leftover);
}

namespace {

// A device, pipe or another owner's file behind a link is written into through the path, as
// open() follows it: renaming a file over it would replace the device, or the other
// owner's file, itself.
TSaveResult WriteIntoFile(const std::string& path, std::string_view bytes) {
  TSaveResult result;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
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

// One file of a set on its way: written to TempPath, waiting to be renamed over its real path.
struct TPendingFile {
  const std::string* Path;
  std::string_view Bytes;
  TSaveTarget Target;
  std::string TempPath;  // empty for a file written into at commit time
};

bool WrittenInPlace(const TSaveTarget& target) {
  return target.Kind == TSaveKind::WriteInto || target.Kind == TSaveKind::Stream;
}

// Decides where the file goes and clears the caller's leftovers there; false with
// result.Error set when it cannot go there.
bool PlanFile(TPendingFile& file, TSaveResult& result) {
  file.Target = PlanSaveTarget(*file.Path);
  if (file.Target.Kind == TSaveKind::Refused) {
    result.Error = SaveError(*file.Path, file.Target.Error);
    return false;
  }
  if (!WrittenInPlace(file.Target)) RemoveLeftoverTemporaries(file.Target.RealPath);
  return true;
}

// Writes the bytes to a new temporary file beside the real target; false with result.Error set.
bool WriteTemporary(TPendingFile& file, TSaveResult& result) {
  const std::string& path = *file.Path;
  if (WrittenInPlace(file.Target)) return true;
  const int fd = CreateTemporary(file.Target.RealPath, file.TempPath);
  if (fd < 0) {
    file.TempPath.clear();
    result.Error = SaveError(path, errno);
    return false;
  }
  int error = 0;
  if (file.Target.Kind == TSaveKind::Replace && fchmod(fd, file.Target.Mode) != 0) error = errno;
  if (error == 0 && !WriteAllBytes(fd, file.Bytes)) error = errno;
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    result.Error = SaveError(path, error);
    return false;
  }
  return true;
}

void RemoveTemporaries(std::vector<TPendingFile>& files, std::size_t from) {
  for (std::size_t i = from; i < files.size(); ++i) {
    if (!files[i].TempPath.empty()) unlink(files[i].TempPath.c_str());
  }
}

// The files a failed save had already created anew (none of them existed before it).
void RemoveCreated(std::vector<TPendingFile>& files, std::size_t before) {
  for (std::size_t i = 0; i < before; ++i) {
    if (files[i].Target.Kind == TSaveKind::Create) RemoveOwnFile(files[i].Target.RealPath);
  }
}

TSaveResult SavePending(std::vector<TPendingFile>& files) {
  TSaveResult result;
  // Every target is checked before anything is written.
  for (TPendingFile& file : files) {
    if (!PlanFile(file, result)) return result;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!WriteTemporary(files[i], result)) {
      RemoveTemporaries(files, 0);
      return result;
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    TPendingFile& file = files[i];
    if (WrittenInPlace(file.Target)) {
      result = WriteIntoFile(*file.Path, file.Bytes);
      if (!result.Ok) {
        RemoveTemporaries(files, i + 1);
        RemoveCreated(files, i);
        return result;
      }
      continue;
    }
    if (rename(file.TempPath.c_str(), file.Target.RealPath.c_str()) != 0) {
      result.Error = SaveError(*file.Path, errno);
      RemoveTemporaries(files, i);
      RemoveCreated(files, i);
      return result;
    }
    file.TempPath.clear();
    if (AfterRename) AfterRename(i + 1);
  }
  std::vector<std::string> folders;
  for (const TPendingFile& file : files) {
    const std::string folder = FolderOf(file.Target.RealPath);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  for (const std::string& folder : folders) SyncFolder(folder);
  result.Ok = true;
  result.Error.clear();
  return result;
}

}  // namespace

TSaveResult SaveFileBytes(const std::string& path, std::string_view bytes) {
  std::vector<TPendingFile> files{{&path, bytes, {}, {}}};
  return SavePending(files);
}

TSaveResult SaveFileSet(const std::vector<TFileBytes>& files) {
  std::vector<TPendingFile> pending;
  pending.reserve(files.size());
  for (const TFileBytes& file : files) pending.push_back({&file.Path, file.Bytes, {}, {}});
  return SavePending(pending);
}

bool IsTemporaryOf(std::string_view entryName, std::string_view fileName) {
  constexpr std::size_t HexDigits = 16;
  constexpr std::string_view Suffix = ".tmp";
  const std::string_view stem = fileName.substr(0, TemporaryNameLimit);
  if (entryName.size() != 1 + stem.size() + 1 + HexDigits + Suffix.size()) return false;
  if (entryName[0] != '.' || entryName.substr(1, stem.size()) != stem || entryName[1 + stem.size()] != '.' ||
      !entryName.ends_with(Suffix))
    return false;
  for (const char c : entryName.substr(2 + stem.size(), HexDigits)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void RemoveOwnFile(const std::string& path) {
  struct stat info{};
  if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()) unlink(path.c_str());
}

void SetAfterRenameHook(void (*hook)(std::size_t renamed)) { AfterRename = hook; }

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
