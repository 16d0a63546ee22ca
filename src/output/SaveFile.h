#pragma once
#include <string>
#include <string_view>

struct TSaveResult {
  bool Ok = false;
  std::string Error;  // names the path and the system's reason when !Ok
};

// Writes bytes to path in one piece through a temporary file in the same folder that is
// renamed over the target, so a failed save never replaces a good file.
TSaveResult SaveFileBytes(const std::string& path, std::string_view bytes);

// The folder a file path names its file in: "." for a bare name, "/" for a file in the root.
std::string FolderOf(const std::string& path);

// Writes all of bytes to an open descriptor, over short writes and interruptions.
// False with errno set when the system refuses.
bool WriteAllBytes(int fd, std::string_view bytes);
