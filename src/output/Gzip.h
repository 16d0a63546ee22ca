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
