#include "discovery/IndexingHints.h"

#include <array>
#include <utility>

#include "discovery/PageHandlers.h"
#include "discovery/RefreshLink.h"

#include "text/AsciiText.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Directives whose own value follows a colon ("max-snippet: 20"), unlike a crawler's name.
bool TakesValue(std::string_view name) {
  static constexpr std::array<std::string_view, 4> Names = {"max-snippet", "max-image-preview", "max-video-preview",
                                                            "unavailable_after"};
  for (const std::string_view known : Names)
    if (EqualsAsciiNoCase(name, known)) return true;
  return false;
}

// Whether a blank-separated token list holds the token, letter case ignored.
bool HasToken(std::string_view list, std::string_view token) {
  std::size_t pos = 0;
  while (pos < list.size()) {
    while (pos < list.size() && IsBlank(list[pos])) ++pos;
    std::size_t end = pos;
    while (end < list.size() && !IsBlank(list[end])) ++end;
    if (end > pos && EqualsAsciiNoCase(list.substr(pos, end - pos), token)) return true;
    pos = end;
  }
  return false;
}

}  // namespace

bool RobotsDirectivesForbidIndexing(std::string_view directives, std::string_view productToken) {
  bool forUs = true;  // directives before any crawler's name are for all
  std::size_t pos = 0;
  while (pos <= directives.size()) {
    std::size_t end = directives.find(',', pos);
    if (end == std::string_view::npos) end = directives.size();
    std::string_view directive = Trim(directives.substr(pos, end - pos));
    pos = end + 1;
    const std::size_t colon = directive.find(':');
    if (colon != std::string_view::npos) {
      const std::string_view name = Trim(directive.substr(0, colon));
      if (TakesValue(name)) continue;
      forUs = EqualsAsciiNoCase(name, productToken);
      directive = Trim(directive.substr(colon + 1));
    }
    if (forUs && (EqualsAsciiNoCase(directive, "noindex") || EqualsAsciiNoCase(directive, "none"))) return true;
  }
  return false;
}

TIndexingHintsHandler::TIndexingHintsHandler(TIndexingHints& hints) : Hints(hints) {}

void TIndexingHintsHandler::Attach(TkocHttpinterp& parser) {
  TkocHttpinterp::ThttptopOccur previous = std::move(parser.OnTag);
  parser.OnTag = [this, previous = std::move(previous)](TkocHttpinterp& sender, std::string_view htmlTag,
                                                        const TStringList& attributes) {
    if (previous) previous(sender, htmlTag, attributes);
    Tag(htmlTag, attributes);
  };
  parser.ReadAttributesOf("meta");
  parser.ReadAttributesOf("link");
}

void TIndexingHintsHandler::Tag(std::string_view htmlTag, const TStringList& attributes) {
  // Without attributes neither tag says anything, and most tags come without them.
  if (attributes.empty()) return;
  if (EqualsAsciiNoCase(htmlTag, "meta")) {
    const std::string_view name = Trim(AttributeValue(attributes, "name"));
    if ((EqualsAsciiNoCase(name, "robots") || EqualsAsciiNoCase(name, RobotsProductToken)) &&
        RobotsDirectivesForbidIndexing(AttributeValue(attributes, "content"))) {
      Hints.NoIndex = true;
    }
    if (Hints.InstantRefresh.empty() &&
        EqualsAsciiNoCase(Trim(AttributeValue(attributes, "http-equiv")), "refresh")) {
      const std::string_view content = AttributeValue(attributes, "content");
      if (RefreshIsInstant(content)) Hints.InstantRefresh.assign(Trim(RefreshUrl(content)));
    }
  } else if (EqualsAsciiNoCase(htmlTag, "link") && HasToken(AttributeValue(attributes, "rel"), "canonical")) {
    const std::string_view href = Trim(AttributeValue(attributes, "href"));
    if (href.empty()) return;
    if (!Hints.HasCanonical) {
      Hints.HasCanonical = true;
      Hints.Canonical.assign(href);
    } else if (href != Hints.Canonical) {
      Hints.CanonicalConflict = true;
    }
  }
}
