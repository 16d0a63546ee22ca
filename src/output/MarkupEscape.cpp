#include "output/MarkupEscape.h"

#include <array>

#include "text/AsciiText.h"

namespace {

// For each byte: 0 when it is written as it is, else the number of its entity in Entities.
using TEntityTable = std::array<unsigned char, 256>;

constexpr std::string_view Entities[] = {"", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};

constexpr TEntityTable MakeEntityTable(bool apostrophe) {
  TEntityTable table{};
  table['&'] = 1;
  table['<'] = 2;
  table['>'] = 3;
  table['"'] = 4;
  if (apostrophe) table['\''] = 5;
  return table;
}

constexpr TEntityTable HtmlEntities = MakeEntityTable(false);
constexpr TEntityTable XmlEntities = MakeEntityTable(true);

// "&name;", "&#123;" or "&#x1F;" at the start of text.
bool StartsCharacterReference(std::string_view text) {
  std::size_t i = 1;
  bool (*isPart)(char) = nullptr;
  if (i < text.size() && IsAsciiLetter(text[i])) {
    isPart = [](char c) { return IsAsciiLetter(c) || IsAsciiDigit(c); };
  } else if (i < text.size() && text[i] == '#') {
    ++i;
    isPart = IsAsciiDigit;
    if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
      ++i;
      isPart = IsHexDigit;
    }
  } else {
    return false;
  }
  const std::size_t first = i;
  while (i < text.size() && i - first < 32 && isPart(text[i])) ++i;
  return i > first && i < text.size() && text[i] == ';';
}

// One pass over the text, copying the runs between escaped characters. Equal to replacing "&"
// first and the other characters after it, since no entity holds a character escaped later.
void AppendEscaped(std::string& out, std::string_view text, const TEntityTable& entities,
                   bool keepReferences = false) {
  const std::size_t size = text.size();
  std::size_t copied = 0;
  std::size_t i = 0;
  while (true) {
    while (i < size && entities[static_cast<unsigned char>(text[i])] == 0) ++i;
    out.append(text.data() + copied, i - copied);
    if (i == size) return;
    if (keepReferences && text[i] == '&' && StartsCharacterReference(text.substr(i))) {
      copied = i++;  // the "&" goes out with the rest of the reference
      continue;
    }
    out.append(Entities[entities[static_cast<unsigned char>(text[i])]]);
    copied = ++i;
  }
}

}  // namespace

void AppendEscapedHtml(std::string& out, std::string_view text) { AppendEscaped(out, text, HtmlEntities); }

void AppendEscapedHtmlTitle(std::string& out, std::string_view text) {
  AppendEscaped(out, text, HtmlEntities, true);
}

void AppendEscapedXml(std::string& out, std::string_view text) { AppendEscaped(out, text, XmlEntities); }

std::string EscapeHtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  AppendEscapedHtml(out, text);
  return out;
}

std::string EscapeHtmlTitle(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  AppendEscapedHtmlTitle(out, text);
  return out;
}
