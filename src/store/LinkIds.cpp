#include "store/LinkIds.h"

std::string PackLinkIds(const std::vector<std::int64_t>& ids) {
  std::string packed;
  packed.reserve(ids.size() * 3);
  for (const std::int64_t id : ids) {
    auto value = static_cast<std::uint64_t>(id);
    do {
      const auto low = static_cast<unsigned char>(value & 0x7f);
      value >>= 7;
      packed.push_back(static_cast<char>(value != 0 ? low | 0x80 : low));
    } while (value != 0);
  }
  return packed;
}

std::vector<std::int64_t> UnpackLinkIds(std::string_view packed) {
  std::vector<std::int64_t> ids;
  std::uint64_t value = 0;
  int shift = 0;
  for (const char byte : packed) {
    const auto bits = static_cast<unsigned char>(byte);
    if (shift < 64) value |= static_cast<std::uint64_t>(bits & 0x7f) << shift;
    shift += 7;
    if ((bits & 0x80) == 0) {
      ids.push_back(static_cast<std::int64_t>(value));
      value = 0;
      shift = 0;
    }
  }
  return ids;
}
