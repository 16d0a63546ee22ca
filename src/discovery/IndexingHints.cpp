/*
 * Reads what a page or a header says about being indexed. A directive list is cut at its commas
 * and walked once, with two pieces of state carried from piece to piece: whether the current
 * directives are meant for us, and whether a date is still being collected. The handler hooks
 * itself into the tokenizer's tag event, passes the content of robots meta tags to that same
 * reader and merges each result into the caller's hints. It also takes canonical links and instant
 * refreshes from the tags.
 */
#include "discovery/IndexingHints.h"

#include <array>
#include <utility>

#include "discovery/PageHandlers.h"
#include "discovery/RefreshLink.h"

#include "text/AsciiText.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The result is a view into the same characters, so it lives no longer than they do; a text of
// blanks alone becomes empty.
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

// The directives search engines document that stand alone, without a value.
bool IsPlainDirective(std::string_view word) {
  static constexpr std::array<std::string_view, 14> Names = {
      "all",       "none",         "index",       "noindex",         "follow",  "nofollow", "noarchive",
      "nosnippet", "notranslate", "noimageindex", "indexifembedded", "nocache", "noodp",    "noydir"};
  for (const std::string_view known : Names)
    if (EqualsAsciiNoCase(word, known)) return true;
  return false;
}

// A crawler's name: one token of letters, digits and "-", "_", "." (no blanks).
bool IsAgentName(std::string_view name) {
  // A piece such as ": noindex" has an empty name, so it does not switch the crawler.
  if (name.empty()) return false;
  for (const char c : name) {
    // Setting bit 0x20 folds capitals onto small letters: 'B' (0x42) becomes 'b' (0x62).
    const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    if (!letter && !(c >= '0' && c <= '9') && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

}  // namespace

bool HasToken(std::string_view list, std::string_view token) {
  std::size_t pos = 0;
  while (pos < list.size()) {
    while (pos < list.size() && IsBlank(list[pos])) ++pos;
    std::size_t end = pos;
    while (end < list.size() && !IsBlank(list[end])) ++end;
    // Whole tokens are compared, so "canonical-x" is no match for "canonical". Trailing blanks
    // leave an empty piece, which the length test keeps from matching an empty token.
    if (end > pos && EqualsAsciiNoCase(list.substr(pos, end - pos), token)) return true;
    pos = end;
  }
  return false;
}

TRobotsDirectives ReadRobotsDirectives(std::string_view directives, std::string_view productToken) {
  TRobotsDirectives result;
  bool forUs = true;          // directives before any crawler's name are for all
  bool inDate = false;        // the pieces that follow belong to unavailable_after's date
  std::string date;           // that date so far
  bool dateForUs = false;
  const auto endDate = [&] {
    // The first date meant for us is kept; later ones do not replace it.
    if (inDate && dateForUs && result.UnavailableAfter.empty()) result.UnavailableAfter = date;
    inDate = false;
  };
  std::size_t pos = 0;
  // With "<=" an empty list still gives one empty piece, which sets nothing; the pass that reaches
  // the end leaves pos at size + 1 and stops the loop.
  while (pos <= directives.size()) {
    std::size_t end = directives.find(',', pos);
    if (end == std::string_view::npos) end = directives.size();
    std::string_view directive = Trim(directives.substr(pos, end - pos));
    pos = end + 1;
    const std::size_t colon = directive.find(':');
    const std::string_view name = colon == std::string_view::npos ? directive : Trim(directive.substr(0, colon));
    // In "Saturday, 25-Jun-10 15:00:00 PST" the second piece has the name "25-Jun-10 15"; its
    // blank makes it no crawler name, so the piece stays with the date.
    const bool startsDirective =
        IsPlainDirective(directive) || TakesValue(name) || (colon != std::string_view::npos && IsAgentName(name));
    if (inDate && !startsDirective) {
      date.append(", ").append(directive);  // "Saturday, 25-Jun-10 15:00:00 PST"
      continue;
    }
    endDate();
    if (colon != std::string_view::npos && !TakesValue(name) && IsAgentName(name)) {
      // Holds until the next crawler's name: in "otherbot: noindex, nofollow" both directives are
      // passed over.
      forUs = EqualsAsciiNoCase(name, productToken);
      directive = Trim(directive.substr(colon + 1));
    }
    // Searched again because a crawler's name may just have been cut off: "otherbot:
    // unavailable_after: <date>" is now "unavailable_after: <date>".
    const std::size_t valueColon = directive.find(':');
    if (valueColon != std::string_view::npos &&
        EqualsAsciiNoCase(Trim(directive.substr(0, valueColon)), "unavailable_after")) {
      inDate = true;
      dateForUs = forUs;
      date.assign(Trim(directive.substr(valueColon + 1)));
      continue;
    }
    // The flags are only ever set, so a later "index" does not undo "noindex".
    if (forUs && (EqualsAsciiNoCase(directive, "noindex") || EqualsAsciiNoCase(directive, "none"))) result.NoIndex = true;
    if (forUs && (EqualsAsciiNoCase(directive, "nofollow") || EqualsAsciiNoCase(directive, "none"))) result.NoFollow = true;
  }
  // A date at the end of the list has no following directive to close it.
  endDate();
  return result;
}

bool RobotsDirectivesForbidIndexing(std::string_view directives, std::string_view productToken) {
  return ReadRobotsDirectives(directives, productToken).NoIndex;
}

TIndexingHintsHandler::TIndexingHintsHandler(TIndexingHints& hints) : Hints(hints) {}

// The tokenizer's event keeps a pointer to this handler, so the handler and its hints must outlive
// the event's use.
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
    if (EqualsAsciiNoCase(name, "robots") || EqualsAsciiNoCase(name, RobotsProductToken)) {
      TRobotsDirectives directives = ReadRobotsDirectives(AttributeValue(attributes, "content"));
      if (directives.NoIndex) Hints.NoIndex = true;
      if (directives.NoFollow) Hints.NoFollow = true;
      // Across several tags the first date found stays, while the two flags add up.
      if (Hints.UnavailableAfter.empty()) Hints.UnavailableAfter = std::move(directives.UnavailableAfter);
    }
    if (Hints.InstantRefresh.empty() &&
        EqualsAsciiNoCase(Trim(AttributeValue(attributes, "http-equiv")), "refresh")) {
      const std::string_view content = AttributeValue(attributes, "content");
      // An instant refresh without a URL leaves the field empty, so a later one can still fill it.
      if (RefreshIsInstant(content)) Hints.InstantRefresh.assign(Trim(RefreshUrl(content)));
    }
  } else if (EqualsAsciiNoCase(htmlTag, "link") && HasToken(AttributeValue(attributes, "rel"), "canonical")) {
    const std::string_view href = Trim(AttributeValue(attributes, "href"));
    if (href.empty()) return;
    if (!Hints.HasCanonical) {
      Hints.HasCanonical = true;
      Hints.Canonical.assign(href);
    } else if (href != Hints.Canonical) {
      // Repeating the same href is no conflict; the texts are compared as written, after trimming.
      Hints.CanonicalConflict = true;
    }
  }
}
