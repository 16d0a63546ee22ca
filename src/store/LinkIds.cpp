/*
 * Packs a page's link ids and link texts into byte strings and unpacks them, with AppendNumber
 * writing the numbers of both. Neither form stores a count: the unpackers run to the end of the
 * bytes, and a text belongs to a link only by its position.
 */
#include "store/LinkIds.h"

namespace {

void AppendNumber(std::string& packed, std::uint64_t value) {
  do {
    const auto low = static_cast<unsigned char>(value & 0x7f);
    value >>= 7;
    packed.push_back(static_cast<char>(value != 0 ? low | 0x80 : low));
  } while (value != 0);
}

}  // namespace

std::string PackLinkIds(const std::vector<std::int64_t>& ids) {
  std::string packed;
  // Three bytes an id is an estimate; larger ids make the string grow.
  packed.reserve(ids.size() * 3);
  for (const std::int64_t id : ids) AppendNumber(packed, static_cast<std::uint64_t>(id));
  return packed;
}

std::string PackLinkTexts(const std::vector<std::string>& texts) {
  std::string packed;
  for (const std::string& text : texts) {
    AppendNumber(packed, text.size());
    packed += text;
  }
  return packed;
}

// The views point into packed, so its bytes must outlive the result.
std::vector<std::string_view> UnpackLinkTexts(std::string_view packed) {
  std::vector<std::string_view> texts;
  std::size_t at = 0;
  while (at < packed.size()) {
    std::uint64_t length = 0;
    int shift = 0;
    bool ended = false;
    while (at < packed.size() && shift < 64) {
      const auto bits = static_cast<unsigned char>(packed[at++]);
      length |= static_cast<std::uint64_t>(bits & 0x7f) << shift;
      shift += 7;
      if ((bits & 0x80) == 0) {
        ended = true;
        break;
      }
    }
    // Compared with the bytes left, since at + length could wrap round for a huge length.
    if (!ended || length > packed.size() - at) break;
    texts.push_back(packed.substr(at, length));
    at += length;
  }
  return texts;
}

std::vector<std::int64_t> UnpackLinkIds(std::string_view packed) {
  std::vector<std::int64_t> ids;
  std::uint64_t value = 0;
  int shift = 0;
  for (const char byte : packed) {
    const auto bits = static_cast<unsigned char>(byte);
    // Shifting by 64 or more is undefined, so bits beyond that are dropped while the number is
    // still read to its last byte.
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
