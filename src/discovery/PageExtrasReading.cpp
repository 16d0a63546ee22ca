/*
 * Gathers a page's language versions and images in two stages that share one TPageExtrasFound.
 * While the tokenizer reads, TPageExtrasHandler::Tag adds raw values from the tags, and
 * AddLinkHeaderAlternates adds those of a response header to the same list. ResolvePageExtras then
 * replaces both lists with absolute URLs, free of repeats. Attach has to come before Gather for
 * the img attributes to be requested, and BeginPage before each page, since the head state carries
 * over otherwise.
 */
#include "discovery/PageExtrasReading.h"

#include <array>
#include <unordered_set>

#include "discovery/IndexingHints.h"
#include "discovery/PageHandlers.h"
#include "discovery/Url.h"
#include "text/AsciiText.h"
#include "text/StrMan.h"

namespace {

// The elements a head may hold; any other start tag, "body" or the head's end ends it, as
// search engines stop reading hreflang links there.
bool StaysInHead(std::string_view tag) {
  // Closing tags are compared with their slash. "/head" is absent, and that is what makes it end
  // the head.
  static constexpr std::array<std::string_view, 18> Names = {
      "html", "head", "title", "/title", "meta", "link", "base", "script", "/script", "style", "/style", "noscript",
      "/noscript", "template", "/template", "/html", "!doctype", "/link"};
  for (const std::string_view name : Names)
    if (EqualsAsciiNoCase(tag, name)) return true;
  return false;
}

// The URL of a srcset's first candidate: up to its first blank, without trailing commas.
std::string_view FirstSrcsetUrl(std::string_view srcset) {
  srcset = TrimBlanks(srcset);
  // "a.jpg 1x, b.jpg 2x" gives "a.jpg"; "a.jpg, b.jpg 2x" first gives "a.jpg," and then loses its
  // comma.
  std::size_t end = 0;
  while (end < srcset.size() && static_cast<unsigned char>(srcset[end]) > ' ') ++end;
  std::string_view url = srcset.substr(0, end);
  while (!url.empty() && url.back() == ',') url.remove_suffix(1);
  return url;
}

// Tags and Link headers both come through here, so the limit holds for their sum. The flag is set
// by the first entry that finds the list full.
void AddAlternate(TPageExtrasFound& found, std::string_view code, std::string_view href) {
  if (found.Alternates.size() >= MaxAlternatesRead) {
    found.TooManyAlternates = true;
    return;
  }
  found.Alternates.emplace_back(TrimBlanks(code), TrimBlanks(href));
}

void AddImage(TPageExtrasFound& found, std::string_view src) {
  src = TrimBlanks(src);
  if (src.empty()) return;
  if (found.Images.size() >= MaxImagesRead) {
    found.TooManyImages = true;
    return;
  }
  found.Images.emplace_back(src);
}

// The value of a Link header parameter ("hreflang=de" or hreflang="de"), unquoted.
std::string_view Unquoted(std::string_view value) {
  value = TrimBlanks(value);
  // The length test keeps a lone quote from being taken as both the opening and the closing one.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

void TPageExtrasFound::Clear() {
  Alternates.clear();
  Images.clear();
  Problems.clear();
  // A flag left set would make ResolvePageExtras report too many language versions for the next
  // page.
  TooManyAlternates = TooManyImages = false;
}

TPageExtrasHandler::TPageExtrasHandler(TPageExtrasFound& found) : Found(found) {}

void TPageExtrasHandler::Attach(TkocHttpinterp& parser) {
  Parser = &parser;
  // The earlier handler is moved into the new one, which calls it first, so handlers run in the
  // order they were attached. The lambda holds this: the object must stay in place for as long as
  // the parser may raise the event.
  TkocHttpinterp::ThttptopOccur previous = std::move(parser.OnTag);
  parser.OnTag = [this, previous = std::move(previous)](TkocHttpinterp& sender, std::string_view htmlTag,
                                                        const TStringList& attributes) {
    if (previous) previous(sender, htmlTag, attributes);
    if (Alternates || Images) Tag(htmlTag, attributes);
  };
}

void TPageExtrasHandler::Gather(bool alternates, bool images) {
  Alternates = alternates;
  Images = images;
  // The tokenizer reads the attributes of named tags only; "link" is read for the canonical.
  if (Parser != nullptr && images) Parser->ReadAttributesOf("img");
}

void TPageExtrasHandler::Tag(std::string_view htmlTag, const TStringList& attributes) {
  // Comes before the test for attributes, because a plain "<body>" has none and must still end the
  // head.
  if (InHead && !StaysInHead(htmlTag)) InHead = false;
  if (attributes.empty()) return;
  if (Images && EqualsAsciiNoCase(htmlTag, "img")) {
    // One img may add two entries; where src and srcset name the same URL, ResolvePageExtras drops
    // the second.
    AddImage(Found, AttributeValue(attributes, "src"));
    AddImage(Found, FirstSrcsetUrl(AttributeValue(attributes, "srcset")));
  } else if (Alternates && InHead && EqualsAsciiNoCase(htmlTag, "link") &&
             HasToken(AttributeValue(attributes, "rel"), "alternate")) {
    const std::string_view code = AttributeValue(attributes, "hreflang");
    // An alternate link without a language code, such as a feed, is no language version. An empty
    // href is still added, so that it gets reported later.
    if (!TrimBlanks(code).empty()) AddAlternate(Found, code, AttributeValue(attributes, "href"));
  }
}

void AddLinkHeaderAlternates(std::string_view value, TPageExtrasFound& found) {
  // Each link: "<" target ">" then ";"-separated parameters, links separated by ",".
  std::size_t pos = 0;
  while (pos < value.size()) {
    const std::size_t open = value.find('<', pos);
    if (open == std::string_view::npos) return;
    const std::size_t close = value.find('>', open);
    if (close == std::string_view::npos) return;
    const std::string_view target = value.substr(open + 1, close - open - 1);
    // The parameters run to the next link's "<" (a quoted value may hold a comma).
    std::size_t end = value.find('<', close);
    if (end == std::string_view::npos) end = value.size();
    std::string_view rel, code;
    for (std::size_t p = close + 1; p < end;) {
      std::size_t semi = value.find(';', p);
      // A ";" beyond end belongs to the next link's parameters.
      if (semi == std::string_view::npos || semi > end) semi = end;
      // For hreflang="de", <...> the piece still holds the comma between the links; it is taken
      // off before the quotes are, leaving de.
      std::string_view param = TrimBlanks(value.substr(p, semi - p));
      while (!param.empty() && param.back() == ',') param = TrimBlanks(param.substr(0, param.size() - 1));
      const std::size_t eq = param.find('=');
      if (eq != std::string_view::npos) {
        const std::string_view name = TrimBlanks(param.substr(0, eq));
        if (EqualsAsciiNoCase(name, "rel")) rel = Unquoted(param.substr(eq + 1));
        else if (EqualsAsciiNoCase(name, "hreflang")) code = Unquoted(param.substr(eq + 1));
      }
      p = semi + 1;
    }
    if (HasToken(rel, "alternate") && !code.empty()) AddAlternate(found, code, target);
    pos = end;
  }
}

void ResolvePageExtras(std::string_view pageUrl, std::string_view baseHref, TPageExtrasFound& found,
                       std::size_t maxItems) {
  std::string base(pageUrl);
  if (!baseHref.empty()) {
    const TUrl resolvedBase = ResolveUrl(pageUrl, baseHref);
    // A base href that gives no URL is ignored, and the page's own URL remains the base.
    if (!resolvedBase.IsEmpty()) base = resolvedBase.Text();
  }
  const TUrlResolver resolver(base);
  const std::string page(pageUrl);
  std::vector<std::pair<std::string, std::string>> alternates;
  std::unordered_set<std::string> seen;
  for (auto& [code, href] : found.Alternates) {
    // By RFC 3986 an empty reference names the base itself; here it counts as no address instead.
    const TUrl url = href.empty() ? TUrl() : resolver.Resolve(href);
    if (url.IsEmpty()) {
      found.Problems.push_back("hreflang: " + page + " names \"" + href.substr(0, 200) + "\" as \"" + code.substr(0, 50) +
                               "\", which is not a web address; left out");
      continue;
    }
    // The code is part of the key, so one URL may stand under both "de" and "x-default". Repeats
    // are dropped before the limit is tested and never use it up: with maxItems 2, the entries a,
    // a, b are all dealt with and the flag is not set here.
    if (!seen.insert(code + ' ' + url.Text()).second) continue;
    if (alternates.size() >= maxItems) {
      found.TooManyAlternates = true;
      break;
    }
    // code is moved out only now, after the key and any problem line have been made from it.
    alternates.emplace_back(std::move(code), url.Text());
  }
  found.Alternates = std::move(alternates);
  if (found.TooManyAlternates)
    found.Problems.push_back("hreflang: " + page + " names more than " + std::to_string(maxItems) +
                             " language versions; the first " + std::to_string(maxItems) + " are kept");
  std::vector<std::string> images;
  // The set is reused with bare URLs as keys, so the entries of the language versions have to go
  // first.
  seen.clear();
  for (const std::string& src : found.Images) {
    const TUrl url = resolver.Resolve(src);
    // Unlike language versions, images are left out without a line in Problems.
    if (url.IsEmpty() || !seen.insert(url.Text()).second) continue;  // data:, javascript:, malformed
    if (images.size() >= maxItems) {
      found.TooManyImages = true;
      break;
    }
    images.push_back(url.Text());
  }
  found.Images = std::move(images);
}
