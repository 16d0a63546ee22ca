#include "output/MarkupEscape.h"

#include <array>

namespace {

using TEntityTable = std::array<const char*, 256>;

constexpr TEntityTable MakeEntityTable(bool apostrophe) {
  TEntityTable table{};
  table['&'] = "&amp;";
  table['<'] = "&lt;";
  table['>'] = "&gt;";
  table['"'] = "&quot;";
  if (apostrophe) table['\''] = "&apos;";
  return table;
}

constexpr TEntityTable HtmlEntities = MakeEntityTable(false);
constexpr TEntityTable XmlEntities = MakeEntityTable(true);

// One pass over the text, copying the runs between escaped characters. Equal to replacing "&"
// first and the other characters after it, since no entity holds a character escaped later.
void AppendEscaped(std::string& out, std::string_view text, const TEntityTable& entities) {
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* entity = entities[static_cast<unsigned char>(text[i])];
    if (entity == nullptr) continue;
    out.append(text.data() + copied, i - copied);
    out.append(entity);
    copied = i + 1;
  }
  out.append(text.data() + copied, text.size() - copied);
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

std::string EscapeXmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  AppendEscapedXml(out, text);
  return out;
}
