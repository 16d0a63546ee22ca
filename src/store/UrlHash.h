#pragma once
// The 64-bit hash by which the store finds a URL's row (the urls table's url_hash column):
// an index of these numbers is a fraction of the size of one of the texts and costs the
// writer far fewer pages a batch. Two URLs may share a hash; the row's text decides.

#include <cstdint>
#include <string_view>

std::int64_t UrlHash64(std::string_view url);
