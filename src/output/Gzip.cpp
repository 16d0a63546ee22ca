/*
 * Compresses and inflates whole gzip members in memory through zlib's streaming calls. GzipBytes
 * feeds its input in chunks into a string that grows until the stream ends, while InflateGzip
 * drains a fixed buffer into its result and stops at the size limit. GunzipBytes is a thin layer
 * over InflateGzip that reduces its three results to bytes or none. Each zlib stream lives within
 * one call, so the functions share no state.
 */
#include "output/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <utility>

bool IsGzipPath(std::string_view path) {
  if (path.size() < 3) return false;
  const std::string_view end = path.substr(path.size() - 3);
  return end[0] == '.' && (end[1] | 0x20) == 'g' && (end[2] | 0x20) == 'z';
}

std::optional<std::string> GzipBytes(std::string_view bytes) {
  z_stream stream{};
  // 15 window bits + 16: a gzip header and trailer around the deflate data.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  std::string out;
  out.resize(deflateBound(&stream, static_cast<uLong>(std::min<std::size_t>(bytes.size(), ULONG_MAX))) + 64);
  std::size_t produced = 0;
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    // zlib counts in unsigned int: the input goes in chunks, the output grows as needed.
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX / 2));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next));
    stream.avail_in = chunk;
    // A call with no output room makes no progress, so at least 1024 bytes are free before each
    // deflate.
    if (out.size() - produced < 1024) out.resize(out.size() * 2 + 1024);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    stream.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, UINT_MAX / 2));
    const uInt outBefore = stream.avail_out;
    // Z_FINISH goes with the last chunk and is repeated until Z_STREAM_END, as zlib requires;
    // chunk then stays equal to left, so the flag does not fall back.
    status = deflate(&stream, chunk == left ? Z_FINISH : Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      deflateEnd(&stream);
      return std::nullopt;
    }
    const std::size_t consumed = chunk - stream.avail_in;
    next += consumed;
    left -= consumed;
    produced += outBefore - stream.avail_out;
  }
  deflateEnd(&stream);
  out.resize(produced);
  return out;
}

std::optional<std::string> GunzipBytes(std::string_view bytes, std::size_t maxSize) {
  TInflated inflated = InflateGzip(bytes, maxSize);
  if (inflated.Result != TInflateResult::Ok) return std::nullopt;
  return std::move(inflated.Bytes);
}

bool StartsAsGzip(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f && static_cast<unsigned char>(bytes[1]) == 0x8b;
}

TInflated InflateGzip(std::string_view bytes, std::size_t maxSize) {
  TInflated result;
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return result;
  std::string& out = result.Bytes;
  char buffer[16384];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), UINT_MAX));
  int status = Z_OK;
  // The output may pass maxSize by up to one buffer. Input that is cut short ends the loop with
  // Z_BUF_ERROR and stays NotGzip.
  while (status == Z_OK && out.size() <= maxSize) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  // The size is tested first, because a stream can end in the same pass that crosses the limit.
  if (out.size() > maxSize) result.Result = TInflateResult::TooLarge;
  else if (status == Z_STREAM_END) result.Result = TInflateResult::Ok;
  if (result.Result != TInflateResult::Ok) out.clear();
  return result;
}
