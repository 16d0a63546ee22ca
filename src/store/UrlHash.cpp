/*
 * Hashes the URL's bytes with XXH3 and casts the result to signed, the form of SQLite's integers;
 * large hashes come out negative.
 */
#include "store/UrlHash.h"

#include <xxhash.h>

std::int64_t UrlHash64(std::string_view url) {
  return static_cast<std::int64_t>(XXH3_64bits(url.data(), url.size()));
}
