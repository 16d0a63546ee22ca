#pragma once
// What a page says about being indexed: robots directives (a <meta name="robots"> content or
// an X-Robots-Tag header), its <link rel="canonical"> and a refresh that leaves it at once.

#include <string>
#include <string_view>

#include "discovery/RobotsRules.h"
#include "discovery/xplic.h"

// What one directive list (a <meta name="robots"> content or one X-Robots-Tag value) says to
// us. Directives are separated by commas, letter case ignored. A crawler's name is a token (no
// blanks) followed by ":" at the start of a directive: the directives after "otherbot:" are
// for that crawler only and do not count, those after our product token do. Directives whose
// own value follows a colon ("max-snippet: 20", "unavailable_after: <date>") are no crawler
// names, and the date of unavailable_after runs on over commas ("Saturday, 25-Jun-10 15:00:00
// PST") up to the next directive. Call it per header value (the agent prefix of one value does
// not carry into the next).
struct TRobotsDirectives {
  bool NoIndex = false;          // "noindex" or "none"
  bool NoFollow = false;         // "nofollow" or "none"
  std::string UnavailableAfter;  // the date of unavailable_after, as written; empty when none
};
TRobotsDirectives ReadRobotsDirectives(std::string_view directives, std::string_view productToken = RobotsProductToken);
// ReadRobotsDirectives(...).NoIndex.
bool RobotsDirectivesForbidIndexing(std::string_view directives, std::string_view productToken = RobotsProductToken);

// Whether a blank-separated token list (a rel attribute) holds the token, letter case ignored.
bool HasToken(std::string_view list, std::string_view token);

struct TIndexingHints {
  bool NoIndex = false;           // a robots meta tag for all or for us forbids indexing
  bool NoFollow = false;          // ... forbids following the page's links
  std::string UnavailableAfter;   // the date of such a tag's unavailable_after, as written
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
