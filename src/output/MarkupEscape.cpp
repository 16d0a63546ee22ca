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

// One pass over the text, copying the runs between escaped characters. Equal to replacing "&"
// first and the other characters after it, since no entity holds a character escaped later.
void AppendEscaped(std::string& out, std::string_view text, const TEntityTable& entities) {
  const std::size_t size = text.size();
  std::size_t copied = 0;
  std::size_t i = 0;
  while (true) {
    while (i < size && entities[static_cast<unsigned char>(text[i])] == 0) ++i;
    out.append(text.data() + copied, i - copied);
    if (i == size) return;
    out.append(Entities[entities[static_cast<unsigned char>(text[i])]]);
    copied = ++i;
  }
}

}  // namespace

void AppendEscapedHtml(std::string& out, std::string_view text) { AppendEscaped(out, text, HtmlEntities); }

void AppendEscapedXml(std::string& out, std::string_view text) { AppendEscaped(out, text, XmlEntities); }

std::string EscapeHtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  AppendEscapedHtml(out, text);
  return out;
}
