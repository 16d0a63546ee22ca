/*
 * Turns what two crawls know of a URL into a change and writes changes out as text. ClassifyChange
 * picks the kind and, for a gone page, has GoneReasonOf find the reason. The resulting TChange can
 * be counted by TChangeCounts::Add, whose totals ChangeSummaryText prints, or carried in the rows
 * that ChangesCsv writes. Both outputs take their reason words from GoneReasonText, so a word
 * changed there changes in both.
 */
#include "output/PageChanges.h"

#include "output/CsvField.h"
#include "output/HttpDate.h"

const char* ChangeKindText(TChangeKind kind) {
  switch (kind) {
    case TChangeKind::New: return "new";
    case TChangeKind::Changed: return "changed";
    case TChangeKind::Unchanged: return "unchanged";
    case TChangeKind::Gone: return "gone";
  }
  return "";
}

const char* GoneReasonText(TGoneReason reason) {
  switch (reason) {
    case TGoneReason::None: return "";
    case TGoneReason::NotFound: return "404";
    case TGoneReason::GoneStatus: return "410";
    case TGoneReason::Redirect: return "redirect";
    case TGoneReason::NoIndex: return "noindex";
    case TGoneReason::CanonicalElsewhere: return "canonical elsewhere";
    case TGoneReason::Robots: return "robots.txt";
    case TGoneReason::NotReached: return "not reached";
  }
  return "";
}

namespace {

// The cause decides first; the status counts only when the cause is Status. Cause NoIndex with
// status 200 gives NoIndex, while cause Status gives NotFound for 404 and NotReached for 503.
TGoneReason GoneReasonOf(const TPageComparison& page) {
  switch (page.Cause) {
    case TUnlistedCause::NotFetched: return TGoneReason::NotReached;
    case TUnlistedCause::Redirected: return TGoneReason::Redirect;
    case TUnlistedCause::NoIndex: return TGoneReason::NoIndex;
    case TUnlistedCause::Canonical: return TGoneReason::CanonicalElsewhere;
    case TUnlistedCause::Robots: return TGoneReason::Robots;
    case TUnlistedCause::Status: break;
  }
  if (page.Status == 404) return TGoneReason::NotFound;
  if (page.Status == 410) return TGoneReason::GoneStatus;
  if (page.Status >= 300 && page.Status < 400) return TGoneReason::Redirect;
  return TGoneReason::NotReached;  // a server error or another status: its column says which
}

std::string DateField(const std::optional<std::int64_t>& date) { return date ? FormatW3cDatetime(*date) : std::string(); }

}  // namespace

// The order of the tests matters: at the second one a page listed now was also listed before, so
// FingerprintChanged is read only for pages that both crawls listed.
std::optional<TChange> ClassifyChange(const TPageComparison& page) {
  if (page.ListedNow && !page.ListedBefore) return TChange{TChangeKind::New, TGoneReason::None};
  if (page.ListedNow) return TChange{page.FingerprintChanged ? TChangeKind::Changed : TChangeKind::Unchanged, TGoneReason::None};
  if (page.ListedBefore) return TChange{TChangeKind::Gone, GoneReasonOf(page)};
  return std::nullopt;
}

void TChangeCounts::Add(const TChange& change) {
  switch (change.Kind) {
    case TChangeKind::New: ++New; break;
    case TChangeKind::Changed: ++Changed; break;
    case TChangeKind::Unchanged: ++Unchanged; break;
    case TChangeKind::Gone:
      ++Gone;
      // The reason is used as an index, so GoneReasonCount must grow with the enum or this writes
      // past the array.
      ++GoneBy[static_cast<std::size_t>(change.Reason)];
      break;
  }
}

std::string ChangeSummaryText(const TChangeCounts& counts) {
  std::string text = std::to_string(counts.New) + " new, " + std::to_string(counts.Changed) + " changed, " +
                     std::to_string(counts.Unchanged) + " unchanged, " + std::to_string(counts.Gone) + " gone";
  std::string reasons;
  // Starts at 1 to leave out None. One 404 and two noindex pages give " (404: 1, noindex: 2)";
  // with no reason counted the parentheses are left out too.
  for (std::size_t i = 1; i < GoneReasonCount; ++i) {
    if (counts.GoneBy[i] == 0) continue;
    if (!reasons.empty()) reasons += ", ";
    reasons += GoneReasonText(static_cast<TGoneReason>(i));
    reasons += ": " + std::to_string(counts.GoneBy[i]);
  }
  if (!reasons.empty()) text += " (" + reasons + ")";
  return text;
}

std::string ChangesCsv(const std::vector<TPageChange>& changes) {
  std::string out = "url,change,reason,previous_lastmod,lastmod,status\r\n";
  for (const TPageChange& change : changes) {
    AppendCsvField(out, change.Url);
    out += ',';
    out += ChangeKindText(change.Change.Kind);
    out += ',';
    AppendCsvField(out, GoneReasonText(change.Change.Reason));
    out += ',';
    out += DateField(change.PreviousLastmod);
    out += ',';
    out += DateField(change.Lastmod);
    out += ',';
    // The comma is already written, so a row without a status still has six fields.
    if (change.Status != 0) out += std::to_string(change.Status);
    out += "\r\n";
  }
  return out;
}
