#pragma once
// TPageReading: a fetched page read as the crawl reads it: the tokenizer with the page
// handlers (title, links, base) and the indexing hints attached. Each owns its tokenizer and
// handlers, whose state (the last tag name) carries from page to page as the pages are read.

#include <string>
#include <string_view>

#include "discovery/IndexingHints.h"
#include "discovery/PageHandlers.h"
#include "discovery/xplic.h"
#include "text/StringLists.h"

// What reading one page found.
struct TPageFacts {
  bool HasText = false;    // the page held text before its first NUL byte
  std::string Title;       // "Untitled" when the page gave none
  TStringList Links;       // the raw links, in page order
  std::string BaseHref;    // the href of its first base element, trimmed; empty when none
  TIndexingHints Hints;
};

class TPageReading {
 public:
  TPageReading();
  TPageReading(const TPageReading&) = delete;
  TPageReading& operator=(const TPageReading&) = delete;

  // Reads the page's bytes as received; contentType is the response's Content-Type value
  // (its charset counts). facts is overwritten; the strings of the link list it held are
  // reused for the new links.
  void Read(std::string_view body, std::string_view contentType, TPageFacts& facts);

 private:
  std::string Title;
  TStringList Links;
  TIndexingHints Hints;
  TkocHttpinterp Parser;
  TPageHandlers Handlers;
  TIndexingHintsHandler HintsHandler;
};
