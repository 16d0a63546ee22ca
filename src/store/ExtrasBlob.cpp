/*
 * Turns a page's extras into one byte string and back again. PackExtras writes the flag byte and
 * then both lists through PutNumber and PutText; UnpackExtras takes them in the same order from a
 * TReader, which consumes its bytes from the front. The format carries no field names, so a change
 * of order on one side must be made on the other too.
 */
#include "store/ExtrasBlob.h"

#include <cstdint>
#include <optional>

namespace {

constexpr unsigned char GatheredAlternates = 1;
constexpr unsigned char GatheredImages = 2;

// Seven bits go into each byte, lowest first, and the high bit says that more follow: 300 becomes
// 0xAC 0x02. The loop tests at its end so that 0 still takes one byte.
void PutNumber(std::string& out, std::uint64_t value) {
  do {
    const auto low = static_cast<unsigned char>(value & 0x7f);
    value >>= 7;
    out.push_back(static_cast<char>(value != 0 ? low | 0x80 : low));
  } while (value != 0);
}

void PutText(std::string& out, std::string_view text) {
  PutNumber(out, text.size());
  out.append(text);
}

// Reads from the front of a packed value; a read past its end fails and stays failed.
class TReader {
 public:
  explicit TReader(std::string_view bytes) : Rest(bytes) {}
  std::optional<std::uint64_t> Number() {
    std::uint64_t value = 0;
    // The shift runs from 0 to 63, so a number is given up after ten bytes without a last one.
    for (int shift = 0; shift < 64 && !Rest.empty(); shift += 7) {
      const auto bits = static_cast<unsigned char>(Rest.front());
      Rest.remove_prefix(1);
      value |= static_cast<std::uint64_t>(bits & 0x7f) << shift;
      if ((bits & 0x80) == 0) return value;
    }
    return std::nullopt;
  }
  std::optional<std::string> Text() {
    const std::optional<std::uint64_t> size = Number();
    // Checked before the copy, so a damaged length can't ask for more than the bytes left.
    if (!size || *size > Rest.size()) return std::nullopt;
    std::string text(Rest.substr(0, *size));
    Rest.remove_prefix(*size);
    return text;
  }

 private:
  std::string_view Rest;
};

}  // namespace

std::string PackExtras(const TRecordedExtras& extras) {
  const unsigned char gathered =
      (extras.HasAlternates ? GatheredAlternates : 0) | (extras.HasImages ? GatheredImages : 0);
  if (gathered == 0) return {};
  std::string packed(1, static_cast<char>(gathered));
  // Both lists are written whichever flag is set; one that is empty costs a single zero byte.
  PutNumber(packed, extras.Page.Alternates.size());
  for (const THreflangLink& link : extras.Page.Alternates) {
    PutText(packed, link.Code);
    PutText(packed, link.Url);
  }
  PutNumber(packed, extras.Page.Images.size());
  for (const std::string& image : extras.Page.Images) PutText(packed, image);
  return packed;
}

TRecordedExtras UnpackExtras(std::string_view packed) {
  TRecordedExtras extras;
  if (packed.empty()) return extras;
  const auto gathered = static_cast<unsigned char>(packed.front());
  if ((gathered & ~(GatheredAlternates | GatheredImages)) != 0) return extras;
  TReader reader(packed.substr(1));
  extras.HasAlternates = (gathered & GatheredAlternates) != 0;
  extras.HasImages = (gathered & GatheredImages) != 0;
  const std::optional<std::uint64_t> alternates = reader.Number();
  // A fresh value rather than extras, whose flags are already set and would claim lists that were
  // not read.
  if (!alternates) return {};
  for (std::uint64_t i = 0; i < *alternates; ++i) {
    std::optional<std::string> code = reader.Text();
    // The URL is read only after its code was, so the one test below covers both.
    std::optional<std::string> url = code ? reader.Text() : std::nullopt;
    if (!url) return {};
    extras.Page.Alternates.push_back({std::move(*code), std::move(*url)});
  }
  const std::optional<std::uint64_t> images = reader.Number();
  if (!images) return {};
  for (std::uint64_t i = 0; i < *images; ++i) {
    std::optional<std::string> image = reader.Text();
    if (!image) return {};
    extras.Page.Images.push_back(std::move(*image));
  }
  return extras;
}
