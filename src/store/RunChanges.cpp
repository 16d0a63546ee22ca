/*
 * Compares the rows of the current crawl with those of the last complete run and sums up the
 * differences. CompareWithPreviousRun goes through the current rows first, then through the
 * previous rows that are no longer listed, for which GoneComparison looks up a cause. Both passes
 * fill a TPageComparison, which ClassifyChange turns into the change that is counted.
 */
#include "store/RunChanges.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// Why the crawl did not list a page the last one listed, from what the store holds of it now.
TPageComparison GoneComparison(TCrawlStore& store, const std::string& url, const TCrawlFindings& crawl) {
  TPageComparison page;
  page.ListedBefore = true;
  if (crawl.RobotsLeftOut.Contains(url)) {
    page.Cause = TUnlistedCause::Robots;
    return page;
  }
  const std::optional<TStoredPage> stored = store.RecallPage(url);
  // Facts fetched before this crawl began can't explain its result, so the cause stays at its
  // default. With Started at 1000, a fetch at 990 is ignored and one at 1000 counts.
  if (!stored || !stored->LastFetched || *stored->LastFetched < crawl.Started || stored->Status == 0) return page;
  page.Status = stored->Status;
  if (!stored->HasText) {
    page.Cause = TUnlistedCause::Status;  // the header test refused it (404, ...) or a redirect failed
    return page;
  }
  switch (stored->Reason) {
    case TListingReason::Redirected:
    case TListingReason::Refreshed:
    case TListingReason::OtherOrigin: page.Cause = TUnlistedCause::Redirected; break;
    case TListingReason::Status: page.Cause = TUnlistedCause::Status; break;
    case TListingReason::NoIndex: page.Cause = TUnlistedCause::NoIndex; break;
    case TListingReason::Canonical: page.Cause = TUnlistedCause::Canonical; break;
    case TListingReason::Listed:
      // Listed under the URL it redirects to, or left out by a limit.
      page.Cause = !stored->FinalUrl.empty() && stored->FinalUrl != url ? TUnlistedCause::Redirected
                                                                          : TUnlistedCause::NotFetched;
      break;
  }
  return page;
}

}  // namespace

TRunChanges CompareWithPreviousRun(TCrawlStore& store, const TCrawlFindings& crawl, bool keepPages) {
  TRunChanges changes;
  // Declared out here because the map below keeps views of its strings. It stays empty without a
  // previous run, so no row counts as listed before and the second pass does nothing.
  std::vector<TListedPage> previousRows;
  if (const std::optional<TStoredRun> previous = store.PreviousCompleteRun()) {
    changes.HasPrevious = true;
    previousRows = store.ListedPages(previous->Id);
  }
  std::unordered_map<std::string_view, std::optional<std::int64_t>> before;
  for (const TListedPage& page : previousRows) before.emplace(page.Url, page.LastModified);
  for (std::size_t i = 0; i < crawl.Rows.size(); ++i) {
    const std::string_view url = crawl.Rows.Url(i);
    const auto found = before.find(url);
    TPageComparison page;
    page.ListedBefore = found != before.end();
    page.ListedNow = true;
    page.FingerprintChanged = crawl.Changed.Contains(url);
    // The dereference relies on ClassifyChange giving a value for a page listed in at least one of
    // the two runs.
    const TChange change = *ClassifyChange(page);
    changes.Counts.Add(change);
    // The counts are complete by now; only the list of pages needs the lookup in the store.
    if (!keepPages) continue;
    const std::optional<TStoredPage> stored = store.RecallPage(url);
    changes.Pages.push_back({std::string(url), change, page.ListedBefore ? found->second : std::nullopt,
                             crawl.Rows.LastModified(i), stored ? stored->Status : 0});
  }
  // In the order the last crawl listed them.
  for (const TListedPage& previous : previousRows) {
    // Pages in both runs were counted in the first pass. If the last run listed A and B and this
    // one B and C, the first pass takes B and C and this one only A.
    if (crawl.Listed.Contains(previous.Url)) continue;
    const TPageComparison page = GoneComparison(store, previous.Url, crawl);
    const TChange change = *ClassifyChange(page);
    changes.Counts.Add(change);
    if (keepPages) changes.Pages.push_back({previous.Url, change, previous.LastModified, std::nullopt, page.Status});
  }
  return changes;
}

std::string RunChangesText(const TRunChanges& changes) {
  return (changes.HasPrevious ? "since the last crawl: " : "first crawl of this site: ") +
         ChangeSummaryText(changes.Counts);
}
