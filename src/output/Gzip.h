#pragma once
// gzip compression for site-map files whose name ends in ".gz".

#include <optional>
#include <string>
#include <string_view>

// Whether a file name asks for gzip: it ends with ".gz", letter case ignored.
bool IsGzipPath(std::string_view path);

// The bytes as one gzip member (no file name, time 0, so equal input gives equal output);
// none when zlib cannot compress (out of memory).
std::optional<std::string> GzipBytes(std::string_view bytes);

// The bytes of one gzip member; none when they are not one or would exceed maxSize.
std::optional<std::string> GunzipBytes(std::string_view bytes, std::size_t maxSize);

// Whether bytes start as a gzip member does (its two magic bytes), whatever the file is named.
bool StartsAsGzip(std::string_view bytes);

enum class TInflateResult { Ok, NotGzip, TooLarge };
struct TInflated {
  TInflateResult Result = TInflateResult::NotGzip;
  std::string Bytes;  // the whole output when Ok
};
// GunzipBytes telling why it failed: inflating stops as soon as the output passes maxSize,
// so a small file that would inflate to gigabytes costs no more than maxSize.
TInflated InflateGzip(std::string_view bytes, std::size_t maxSize);
