#include "output/MarkupEscape.h"

namespace {

// One pass over the text. Equal to replacing "&" first and the other characters after it,
// since no entity written here holds a character that a later replacement looks for.
template <bool Apostrophe>
std::string EscapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'':
        if constexpr (Apostrophe) {
          out += "&apos;";
        } else {
          out += c;
        }
        break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string EscapeHtmlText(std::string_view text) { return EscapeMarkup<false>(text); }

std::string EscapeXmlText(std::string_view text) { return EscapeMarkup<true>(text); }
