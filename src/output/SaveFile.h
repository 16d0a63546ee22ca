#pragma once
#include <string>
#include <string_view>
#include <vector>

struct TSaveResult {
  bool Ok = false;
  std::string Error;  // names the path and the system's reason when !Ok
};

// Writes bytes to path in one piece through a temporary file in the same folder that is
// renamed over the target, so a failed save never replaces a good file. A symbolic link,
// device or pipe at path is handled as SaveTarget.h says.
TSaveResult SaveFileBytes(const std::string& path, std::string_view bytes);

// The folder a file path names its file in: "." for a bare name, "/" for a file in the root.
std::string FolderOf(const std::string& path);
struct TFileBytes {
  std::string Path;
  std::string Bytes;
};

// Saves a set of files that belong together (the parts of a site map and their index) so
// that a failure leaves the old set standing: every target is checked and every file is
// first written to a temporary file beside its target, and only when all are written are
// they renamed over their targets, in the order given (so put the file that refers to the
// others last: its rename is the moment the set changes). A failure removes every temporary
// file, and the files it had newly created, and replaces nothing the old set holds unless
// the set's files share names with it.
// Temporary files are named ".<name>.<16 hex digits>.tmp"; a save removes the caller's
// leftovers of its own names (from a save that was killed) first.
TSaveResult SaveFileSet(const std::vector<TFileBytes>& files);

// Whether entryName is a temporary file of a save of the file named fileName.
bool IsTemporaryOf(std::string_view entryName, std::string_view fileName);

// Removes path if it is a regular file (not a link) of the caller's; quietly does nothing
// otherwise.
void RemoveOwnFile(const std::string& path);

// Test seam: called after each rename of a save with the number of files renamed so far, so
// that a test can end the process there as a kill would. Null (the default) calls nothing.
void SetAfterRenameHook(void (*hook)(std::size_t renamed));

// Writes all of bytes to an open descriptor, over short writes and interruptions.
// False with errno set when the system refuses.
bool WriteAllBytes(int fd, std::string_view bytes);
