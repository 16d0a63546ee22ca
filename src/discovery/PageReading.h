#pragma once
// TPageReading: a fetched page read as the crawl reads it: the tokenizer with the page
// handlers (title, links, base) and the indexing hints attached. Each owns its tokenizer and
// handlers. Their state, the last tag name, carries from page to page: the text before a
// page's first tag is its title when the page before it ended with a title tag. Read in
// sequence (TCarryMode::Sequential) it carries within the reading; several readings that
// share the pages (TCarryMode::PerPage) start each page afresh, and TPageCarry, applied to
// the results in the pages' order, carries it from one to the next.

#include <string>
#include <string_view>

#include "discovery/IndexingHints.h"
#include "discovery/PageExtrasReading.h"
#include "discovery/PageFingerprint.h"
#include "discovery/PageHandlers.h"
#include "discovery/ShellTest.h"
#include "discovery/xplic.h"
#include "text/StringLists.h"

// What reading one page found.
struct TPageFacts {
  bool HasText = false;    // the page held text before its first NUL byte
  std::string Title;       // "Untitled" when the page gave none
  TStringList Links;       // the raw links, in page order
  TStringList LinkTexts;   // each link's text when GatherLinkTexts asked for them (PageHandlers.h)
  std::string BaseHref;    // the href of its first base element, trimmed; empty when none
  TIndexingHints Hints;
  TPageCarryFacts Carry;
  // The hash of its visible text and links; PageFingerprint adds the title (which the
  // carry may still change).
  TFingerprint TextAndLinks;
  TPageExtrasFound Extras;  // what GatherExtras asked for, as written
  TShellSigns Shell;        // what the shell test reads (ShellTest.h)
};

enum class TCarryMode { Sequential, PerPage };

class TPageReading {
 public:
  explicit TPageReading(TCarryMode mode = TCarryMode::Sequential);
  TPageReading(const TPageReading&) = delete;
  TPageReading& operator=(const TPageReading&) = delete;

  // Reads the page's bytes as received; contentType is the response's Content-Type value
  // (its charset counts). facts is overwritten; the strings of the link list it held are
  // reused for the new links. Without fingerprint, TextAndLinks stays empty and the page's
  // text is not collected (a crawl without a store has no use for it).
  void Read(std::string_view body, std::string_view contentType, TPageFacts& facts, bool fingerprint = true);
  // Whether the next pages are read for their language versions and images too.
  void GatherExtras(bool alternates, bool images) { ExtrasHandler.Gather(alternates, images); }
  // Whether the next pages leave out the links they mark nofollow: "a" links whose rel
  // holds it, and every link of a page whose robots meta tag says so. The fingerprint
  // still counts them.
  void RespectNofollow(bool on) {
    NofollowRespected = on;
    Handlers.NoteNofollowLinks(on);
  }
  void GatherLinkTexts(bool gather) { Handlers.GatherLinkTexts(Parser, gather); }

 private:
  std::string Title;
  TStringList Links;
  TIndexingHints Hints;
  TCarryMode Mode;
  TkocHttpinterp Parser;
  TPageHandlers Handlers;
  TIndexingHintsHandler HintsHandler;
  TVisibleTextHandler VisibleText;
  TShellSigns Shell;
  bool NofollowRespected = false;
  TPageExtrasFound Extras;
  TPageExtrasHandler ExtrasHandler;

  void DropNofollowLinks();
};

// Carries the last tag from page to page over the results of TCarryMode::PerPage readings,
// given in the order the pages were: each page's facts become what one sequential reading
// of the pages in that order finds.
class TPageCarry {
 public:
  void Apply(TPageFacts& facts);

 private:
  std::string LastTag;  // of the pages applied so far
};
