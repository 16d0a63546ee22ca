// PercentDecode on arbitrary bytes: every escape shrinks three bytes to one, nothing else changes size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "discovery/PercentDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string decoded = PercentDecode(input);
  if (decoded.size() > input.size()) std::abort();
  if (input.find('%') == std::string_view::npos && decoded != input) std::abort();
  if ((input.size() - decoded.size()) % 2 != 0) std::abort();
  // The text before the first "%" is copied as it is.
  const auto percent = std::min(input.find('%'), input.size());
  if (decoded.compare(0, percent, input.substr(0, percent)) != 0) std::abort();
  return 0;
}
