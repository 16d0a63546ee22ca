#pragma once
// A file written piece by piece, for output too large to hold in memory (the audit report of
// a large crawl), saved as SaveFileBytes saves: the pieces go to a temporary file beside the
// target (gzip-compressed when the name ends in ".gz") and Commit renames it into place, so
// a failed save leaves the old file standing. A device, pipe or another owner's file behind
// a link is written into, as SaveTarget.h says.

#include <memory>
#include <string>
#include <string_view>

#include "output/SaveFile.h"

class TStreamedSave {
 public:
  // Opens the temporary file; a failure is kept and told by Commit (every Write then does nothing).
  explicit TStreamedSave(std::string path);
  ~TStreamedSave();  // removes the temporary file of a save never committed
  TStreamedSave(const TStreamedSave&) = delete;
  TStreamedSave& operator=(const TStreamedSave&) = delete;

  // Adds bytes to the file; false once a write failed.
  bool Write(std::string_view bytes);
  // Finishes the file and puts it in place; the error names the path and the reason.
  TSaveResult Commit();

 private:
  struct TGzip;
  bool WriteOut(std::string_view bytes);
  bool Flush();
  void Fail(int error);

  std::string Path;
  std::string RealPath;
  std::string TempPath;  // empty when written into in place
  int Fd = -1;
  int Error = 0;
  bool Committed = false;
  std::string Buffer;  // what goes out next, written in blocks
  std::unique_ptr<TGzip> Gzip;
};
