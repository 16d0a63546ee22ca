#pragma once
// The steps of an atomic save (SaveFile.cpp), for the saves that write their file piece by
// piece (StreamedSave.h).

#include <string>

// "Cannot save "path": reason".
std::string SaveError(const std::string& path, int error);
// Creates a new file with a unique name beside the target (".<name>.<16 hex digits>.tmp");
// returns its descriptor, or -1 with errno set.
int CreateTemporary(const std::string& target, std::string& tempPath);
// Removes the caller's temporary files of the target's name that a killed save left behind.
void RemoveLeftoverTemporaries(const std::string& target);
// Syncs a folder after a rename in it (best effort).
void SyncFolder(const std::string& folder);
