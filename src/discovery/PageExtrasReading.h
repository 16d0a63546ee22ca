#pragma once
// What a page offers a site map beyond its address, gathered only when asked for: its
// language versions (<link rel="alternate" hreflang href> in the head, where search engines
// read them, and Link response headers) and its images (<img src> and the first candidate
// of its srcset). Gathered raw while the page is read, then resolved against the page.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discovery/xplic.h"
#include "text/StringLists.h"

struct TPageExtrasFound {
  // (code, href): as written while the page is read; resolved (absolute http or https in
  // normal form) after ResolvePageExtras.
  std::vector<std::pair<std::string, std::string>> Alternates;
  std::vector<std::string> Images;
  std::vector<std::string> Problems;  // what was left out and why, one line each
  bool TooManyAlternates = false;     // more were written than are kept
  bool TooManyImages = false;
  void Clear();
};

// The most of each kind kept of one page, as written (repeats included).
constexpr std::size_t MaxAlternatesRead = 1000;
constexpr std::size_t MaxImagesRead = 4000;

class TPageExtrasHandler {
 public:
  explicit TPageExtrasHandler(TPageExtrasFound& found);
  // Adds this handler to the tokenizer's tag event, after the handlers attached already.
  void Attach(TkocHttpinterp& parser);
  // What the next pages are read for; nothing by default.
  void Gather(bool alternates, bool images);
  void BeginPage() { InHead = true; }
  void Tag(std::string_view htmlTag, const TStringList& attributes);

 private:
  TPageExtrasFound& Found;
  TkocHttpinterp* Parser = nullptr;
  bool Alternates = false, Images = false;
  bool InHead = true;  // no element that ends the head has been met yet
};

// Adds the language versions of one Link response header value
// ("<https://h/de/>; rel=\"alternate\"; hreflang=\"de\", <...>; ...").
void AddLinkHeaderAlternates(std::string_view value, TPageExtrasFound& found);

// Resolves what was found against the page (its URL and base href): an href that gives no
// http or https URL (relative to nothing, malformed, data:, javascript:) is left out (and
// reported for a language version), repeats are dropped, and at most MaxItems of each kind kept.
void ResolvePageExtras(std::string_view pageUrl, std::string_view baseHref, TPageExtrasFound& found,
                       std::size_t maxItems = 1000);
