#pragma once
// What a page says about being indexed: robots directives (a <meta name="robots"> content or
// an X-Robots-Tag header), its <link rel="canonical"> and a refresh that leaves it at once.

#include <string>
#include <string_view>

#include "discovery/RobotsRules.h"
#include "discovery/xplic.h"

// Whether one directive list forbids indexing: it holds "noindex" or "none", letter case
// ignored. In a header value, directives after "otherbot:" are for that crawler only and do
// not count; those after our product token do. Call it per header value (the agent prefix of
// one value does not carry into the next).
bool RobotsDirectivesForbidIndexing(std::string_view directives, std::string_view productToken = RobotsProductToken);

struct TIndexingHints {
  bool NoIndex = false;           // a robots meta tag for all or for us forbids indexing
  bool HasCanonical = false;      // a <link rel="canonical" href> was found
  std::string Canonical;          // the href of the first one, as written (not resolved)
  bool CanonicalConflict = false; // later ones name another address: search engines ignore them all
  std::string InstantRefresh;     // the URL of the first <meta http-equiv=refresh> with delay 0, as written
};

// Collects the hints of a page while the tokenizer reads it, beside the page handlers.
class TIndexingHintsHandler {
 public:
  explicit TIndexingHintsHandler(TIndexingHints& hints);

  // Adds this handler to the tokenizer's tag event, after the handler already attached,
  // and names the tags whose attributes it reads.
  void Attach(TkocHttpinterp& parser);
  void Tag(std::string_view htmlTag, const TStringList& attributes);

 private:
  TIndexingHints& Hints;
};
