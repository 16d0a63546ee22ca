#include <string>

#include "output/MarkupEscape.h"
#include "output/SitemapWriters.h"
#include "output/TemplateText.h"

namespace {

// Length of the well-formed UTF-8 sequence at the start of text, 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

// The file declares UTF-8, and XML allows no control characters: a URL byte that is a
// control code or not part of well-formed UTF-8 (a Latin-1 page's address, say) is written
// percent-encoded, the form in which it went out on the wire, so the site map stays
// well-formed. Every other byte is kept.
void AppendWellFormedUrl(std::string& out, std::string_view url) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::size_t i = 0;
  while (i < url.size()) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const std::size_t length = c >= 0x80 ? Utf8SequenceLength(url.substr(i)) : 0;
    if (length > 0) {
      out.append(url.substr(i, length));
      i += length;
      continue;
    }
    out.push_back('%');
    out.push_back(Hex[c >> 4]);
    out.push_back(Hex[c & 15]);
    ++i;
  }
}

}  // namespace

std::string BuildXmlSitemap(const TResultRows& rows, std::string_view headerTemplate,
                            std::string_view entryTemplate) {
  // Each entry is the entry template as it stands, filled with the escaped URL, then CR LF.
  const TTemplatePieces entry("@@@url", entryTemplate);
  std::size_t estimate = 0;
  for (const TResultRow& row : rows) estimate += entry.FilledSize(row.Url.size()) + 2;
  std::string entries;
  entries.reserve(estimate + estimate / 16);
  std::string wellFormed, escaped;
  for (const TResultRow& row : rows) {
    wellFormed.clear();
    AppendWellFormedUrl(wellFormed, row.Url);
    escaped.clear();
    AppendEscapedXml(escaped, wellFormed);
    entry.AppendFilled(entries, escaped);
    entries.append("\r\n");
  }
  // The header is cut at "@@@links" and joined into lines as it is filled, so the long
  // entries text is copied once.
  const TTemplatePieces header("@@@links", RejoinLines(headerTemplate));
  TLineJoiner joiner(header.FilledSize(entries.size()));
  header.AppendFilled(joiner, entries);
  return joiner.Finish();
}
