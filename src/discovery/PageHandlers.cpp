// Takes a page's title and raw links from the tokenizer's tags and text runs.

#include "discovery/PageHandlers.h"

#include "text/CharTables.h"
#include "text/StrMan.h"

namespace {

// ASCII case only, as the tag names "a", "frame" and "title" are compared.
bool EqualsAsciiNoCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != lower[i]) return false;
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && UpperOf(a[i]) != UpperOf(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view AttributeValue(const TStringList& attributes, std::string_view key) {
  for (const std::string& entry : attributes) {
    const std::string_view text = entry;
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    if (EqualsNoCase(text.substr(0, eq), key)) return text.substr(eq + 1);
  }
  return {};
}

TPageHandlers::TPageHandlers(std::string& pageTitle, TStringList& pageLinkList)
    : PageTitle(pageTitle), PageLinkList(pageLinkList) {}

void TPageHandlers::Attach(TkocHttpinterp& parser) {
  parser.OnTag = [this](TkocHttpinterp& sender, std::string_view htmlTag, const TStringList& attributes) {
    LegHtmlParser1Tag(sender, htmlTag, attributes);
  };
  parser.OnText = [this](TkocHttpinterp& sender, std::string_view token) { LegHtmlParser1Text(sender, token); };
}

void TPageHandlers::LegHtmlParser1Tag(TkocHttpinterp& /*sender*/, std::string_view htmlTag,
                                      const TStringList& attributes) {
  LastTag.assign(htmlTag);
  if (EqualsAsciiNoCase(htmlTag, "a")) {
    PageLinkList.emplace_back(TrimBlanks(AttributeValue(attributes, "href")));
  } else if (EqualsAsciiNoCase(htmlTag, "frame")) {
    PageLinkList.emplace_back(TrimBlanks(AttributeValue(attributes, "src")));
  }
}

void TPageHandlers::LegHtmlParser1Text(TkocHttpinterp& /*sender*/, std::string_view token) {
  if (EqualsAsciiNoCase(LastTag, "title")) PageTitle.assign(token);
}
