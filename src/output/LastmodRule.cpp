#include "output/LastmodRule.h"

std::optional<std::int64_t> DecideLastmod(TLastmodSource source, const TLastmodFacts& facts) {
  switch (source) {
    case TLastmodSource::None: return std::nullopt;
    case TLastmodSource::Header: return facts.Header;
    case TLastmodSource::Content: break;
  }
  const bool headerInPast = facts.Header && *facts.Header <= facts.FetchTime;
  if (!facts.SeenBefore) return headerInPast ? facts.Header : std::nullopt;
  if (!facts.Changed) return facts.PreviousLastmod;
  // The change happened between the two fetches: a header inside that span dates it more
  // closely; one before it dates an older version.
  if (headerInPast && facts.PreviousFetch && *facts.Header > *facts.PreviousFetch) return facts.Header;
  return facts.FetchTime;
}
