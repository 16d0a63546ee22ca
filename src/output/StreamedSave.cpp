/*
 * Saves a file whose bytes arrive in pieces, compressing them on the way when the name asks for
 * gzip. The constructor opens either the destination or a temporary, Write takes the bytes, and
 * Commit finishes and renames. Error holds the first failure and turns later writes into no-ops,
 * so a caller may learn of it only at Commit. Without a successful Commit the destructor removes
 * the temporary.
 */
#include "output/StreamedSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>

#include "output/Gzip.h"
#include "output/SaveSteps.h"
#include "output/SaveTarget.h"

namespace {
constexpr std::size_t BlockBytes = 64 * 1024;
}  // namespace

// One gzip member written as the bytes come (no file name, time 0, as GzipBytes).
struct TStreamedSave::TGzip {
  z_stream Stream{};
  bool Ready = false;
  // 15 is the largest window, 32 KiB, and adding 16 makes zlib write a gzip header and trailer.
  TGzip() { Ready = deflateInit2(&Stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~TGzip() {
    if (Ready) deflateEnd(&Stream);
  }
};

TStreamedSave::TStreamedSave(std::string path) : Path(std::move(path)) {
  const TSaveTarget target = PlanSaveTarget(Path);
  if (target.Kind == TSaveKind::Refused) {
    Error = target.Error;
    return;
  }
  RealPath = target.RealPath;
  if (target.Kind == TSaveKind::WriteInto || target.Kind == TSaveKind::Stream) {
    // Written in place, with TempPath left empty, so Commit has nothing to sync or rename and a
    // failure can't bring the old content back.
    Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
  } else {
    RemoveLeftoverTemporaries(RealPath);
    Fd = CreateTemporary(RealPath, TempPath);
    if (Fd < 0) TempPath.clear();
    else if (target.Kind == TSaveKind::Replace && fchmod(Fd, target.Mode) != 0) Fail(errno);
  }
  if (Fd < 0 && Error == 0) Error = errno;
  if (Error == 0 && IsGzipPath(Path)) {
    // Held by pointer because zlib's state refers back to its z_stream, which must not move.
    Gzip = std::make_unique<TGzip>();
    if (!Gzip->Ready) Error = ENOMEM;
  }
  Buffer.reserve(BlockBytes);
}

TStreamedSave::~TStreamedSave() {
  if (Fd >= 0) close(Fd);
  if (!Committed && !TempPath.empty()) unlink(TempPath.c_str());
}

void TStreamedSave::Fail(int error) {
  // Zero means no failure in Error, so an unset errno is stored as EIO.
  if (Error == 0) Error = error != 0 ? error : EIO;
}

bool TStreamedSave::WriteOut(std::string_view bytes) {
  if (Error != 0) return false;
  if (!WriteAllBytes(Fd, bytes)) Fail(errno);
  return Error == 0;
}

bool TStreamedSave::Write(std::string_view bytes) {
  if (Error != 0) return false;
  if (!Gzip) {
    Buffer.append(bytes);
    if (Buffer.size() >= BlockBytes) return Flush();
    return true;
  }
  z_stream& stream = Gzip->Stream;
  char out[BlockBytes];
  while (!bytes.empty()) {
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(bytes.size(), BlockBytes));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = chunk;
    // A full output block may mean more is waiting, so deflate runs again until it leaves room.
    // That extra call can return Z_BUF_ERROR, which is harmless; hence only Z_STREAM_ERROR fails.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(out);
      stream.avail_out = sizeof out;
      if (deflate(&stream, Z_NO_FLUSH) == Z_STREAM_ERROR) {
        Fail(EIO);
        return false;
      }
      if (!WriteOut(std::string_view(out, sizeof out - stream.avail_out))) return false;
    } while (stream.avail_out == 0);
    bytes.remove_prefix(chunk - stream.avail_in);
  }
  return true;
}

bool TStreamedSave::Flush() {
  const bool written = WriteOut(Buffer);
  Buffer.clear();
  return written;
}

TSaveResult TStreamedSave::Commit() {
  TSaveResult result;
  if (Gzip && Error == 0) {
    z_stream& stream = Gzip->Stream;
    char out[BlockBytes];
    stream.next_in = nullptr;
    stream.avail_in = 0;
    int status = Z_OK;
    // Z_OK means the block filled up before the end; Z_STREAM_END means the trailer is out.
    while (status == Z_OK && Error == 0) {
      stream.next_out = reinterpret_cast<Bytef*>(out);
      stream.avail_out = sizeof out;
      status = deflate(&stream, Z_FINISH);
      if (status != Z_OK && status != Z_STREAM_END) Fail(EIO);
      else WriteOut(std::string_view(out, sizeof out - stream.avail_out));
    }
  } else {
    Flush();
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (Error == 0 && !TempPath.empty() && fsync(Fd) != 0) Fail(errno);
  if (Fd >= 0 && close(Fd) != 0) Fail(errno);
  // Keeps the destructor from closing the descriptor a second time.
  Fd = -1;
  if (Error == 0 && !TempPath.empty()) {
    if (rename(TempPath.c_str(), RealPath.c_str()) != 0) Fail(errno);
    else SyncFolder(FolderOf(RealPath));
  }
  if (Error != 0) {
    result.Error = SaveError(Path, Error);
    return result;
  }
  Committed = true;
  result.Ok = true;
  return result;
}
