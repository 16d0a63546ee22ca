/*
 * Answers questions about one run by combining its stored URLs with the packed link lists of its
 * pages. The queries run inside Reading, which turns a thrown SQLite failure into false and a
 * problem text. ForEachUrl and ForEachBrokenLink pass results to take one at a time while their
 * statement is still open; PagesLinkingTo fills a list. Link lists hold only ids, so a second
 * prepared statement fetches a linking page's URL when it is needed.
 */
#include "store/StoreReports.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "store/LinkIds.h"
#include "store/SqliteDatabase.h"

namespace {

// The page's links (read and left out) with each id once, in page order.
std::vector<std::int64_t> DistinctLinks(std::string_view toIds, std::string_view leftOutIds) {
  std::vector<std::int64_t> ids = UnpackLinkIds(toIds);
  const std::vector<std::int64_t> leftOut = UnpackLinkIds(leftOutIds);
  ids.insert(ids.end(), leftOut.begin(), leftOut.end());
  std::unordered_set<std::int64_t> seen;
  seen.reserve(ids.size());
  // insert reports whether the id is new, so the first occurrence keeps its place: {4, 7, 4} read
  // and {7, 9} left out give {4, 7, 9}.
  std::erase_if(ids, [&](std::int64_t id) { return !seen.insert(id).second; });
  return ids;
}

// The pages of the run that have links, in id order: the id, its links and their texts.
constexpr const char* RunLinksSql =
    "SELECT l.from_id, l.to_ids, l.left_out_ids, l.link_texts FROM links l JOIN urls u ON u.id = l.from_id "
    "WHERE u.settled_run = ?1 ORDER BY l.from_id";

// On an empty table max gives NULL, which coalesce turns into 0.
std::int64_t LargestUrlId(TSqliteDatabase& db) {
  TSqliteStatement largest = db.Prepare("SELECT coalesce(max(id), 0) FROM urls");
  const std::int64_t id = largest.Step() ? largest.Int(0) : 0;
  largest.Reset();
  return id;
}

// The text is copied out before the reset, which readies the same statement for the next id. An
// unknown id gives an empty string.
std::string UrlOfId(TSqliteStatement& query, std::int64_t id) {
  query.Bind(1, id);
  std::string url = query.Step() ? query.Text(0) : std::string();
  query.Reset();
  return url;
}

// Catches only TSqliteFailure; another exception, such as one thrown by the caller's take, passes
// through. problem is written only on failure.
template <typename Work>
bool Reading(std::string& problem, Work&& work) {
  try {
    work();
    return true;
  } catch (const TSqliteFailure& failure) {
    problem = "the crawl store could not be read: " + failure.Error.Message;
    return false;
  }
}

}  // namespace

TStoreReports::TStoreReports(std::unique_ptr<TSqliteDatabase> db) : Db(std::move(db)) {}
TStoreReports::~TStoreReports() = default;

std::unique_ptr<TStoreReports> TStoreReports::Open(const std::string& path, std::string& problem) {
  TSqliteError error;
  std::unique_ptr<TSqliteDatabase> db = TSqliteDatabase::Open(path, error);
  if (!db) {
    problem = "the crawl store could not be read: " + error.Message;
    return nullptr;
  }
  std::unique_ptr<TStoreReports> reports(new TStoreReports(std::move(db)));
  // The connection is opened for reading and writing; query_only makes SQLite refuse changes
  // through it.
  if (!Reading(problem, [&] { reports->Db->Execute("PRAGMA query_only = 1"); })) return nullptr;
  return reports;
}

bool TStoreReports::ForEachUrl(std::int64_t runId, const std::function<void(const TReportedUrl&)>& take,
                               std::string& problem) {
  return Reading(problem, [&] {
    // One pass over the run's links counts each URL's linking pages and finds the first.
    const auto slots = static_cast<std::size_t>(LargestUrlId(*Db)) + 1;
    // Both are indexed by the URL id itself: a largest id of 5 gives 6 slots, with slot 0 unused.
    // In firstReferrer, 0 means that no page links the URL.
    std::vector<std::uint32_t> inlinks(slots, 0), firstReferrer(slots, 0);
    TSqliteStatement links = Db->Prepare(RunLinksSql);
    links.Bind(1, runId);
    while (links.Step()) {
      const auto from = static_cast<std::uint32_t>(links.Int(0));
      for (const std::int64_t to : DistinctLinks(links.Text(1), links.Text(2))) {
        // The store's writer may add URLs after the largest id was read; an id past the slots
        // would index outside the vectors.
        if (to <= 0 || static_cast<std::size_t>(to) >= slots) continue;
        ++inlinks[static_cast<std::size_t>(to)];
        // Pages arrive in ascending id, so the first to fill the slot has the lowest id. If pages
        // 2 and 5 both link URL 9, inlinks[9] is 2 and firstReferrer[9] is 2.
        if (firstReferrer[static_cast<std::size_t>(to)] == 0) firstReferrer[static_cast<std::size_t>(to)] = from;
      }
    }
    links.Reset();
    TSqliteStatement urlOf = Db->Prepare("SELECT url FROM urls WHERE id = ?1");
    TSqliteStatement urls = Db->Prepare(
        "SELECT id, url, final_url, status, verdict, verdict_target, failure, depth, title, lastmod, content_type, "
        "bytes, response_ms FROM urls WHERE settled_run = ?1 ORDER BY id");
    urls.Bind(1, runId);
    // One row is reused for the whole pass, so take must copy what it wants to keep, and a field
    // not set again below would carry over from the URL before.
    TReportedUrl row;
    TUrlFacts& facts = row.Facts;
    while (urls.Step()) {
      const auto id = static_cast<std::size_t>(urls.Int(0));
      facts.Url = urls.Text(1);
      facts.FinalUrl = urls.Text(2);
      // FinalUrl is empty both when none is stored and when it equals the URL itself.
      if (facts.FinalUrl == facts.Url) facts.FinalUrl.clear();
      facts.Status = static_cast<int>(urls.OptionalInt(3).value_or(0));
      facts.Verdict = static_cast<TUrlVerdict>(urls.Int(4));
      facts.Target = urls.Text(5);
      facts.Failure = static_cast<THttpFailure>(urls.OptionalInt(6).value_or(0));
      facts.Depth = static_cast<int>(urls.OptionalInt(7).value_or(0));
      facts.Title = urls.Text(8);
      // The lastmod a listed URL's row was given.
      facts.Lastmod = facts.Listed() ? urls.OptionalInt(9) : std::nullopt;
      facts.ContentType = urls.Text(10);
      facts.Bytes = urls.OptionalInt(11);
      facts.ResponseMs = urls.OptionalInt(12);
      // A URL whose id lies past the slots is told with no inlinks and no referrer.
      row.Inlinks = id < slots ? inlinks[id] : 0;
      facts.Referrer = id < slots && firstReferrer[id] != 0 ? UrlOfId(urlOf, firstReferrer[id]) : std::string();
      take(row);
    }
    urls.Reset();
  });
}

bool TStoreReports::ForEachBrokenLink(std::int64_t runId, const std::function<void(const TBrokenLink&)>& take,
                                      std::string& problem) {
  return Reading(problem, [&] {
    struct TBroken {
      std::string Url;
      int Status = 0;
      TUrlVerdict Verdict = TUrlVerdict::Status;
      THttpFailure Failure = THttpFailure::None;
    };
    // The broken targets are few next to the pages: they are held, the links streamed.
    std::unordered_map<std::int64_t, TBroken> broken;
    // A status of 400 or more is enough whatever the verdict, and a failed verdict is enough
    // without a status; a NULL status or failure is read as 0.
    TSqliteStatement targets = Db->Prepare(
        "SELECT id, url, coalesce(status, 0), verdict, coalesce(failure, 0) FROM urls WHERE settled_run = ?1 AND "
        "(verdict = ?2 OR status >= 400)");
    targets.Bind(1, runId).Bind(2, static_cast<std::int64_t>(TUrlVerdict::Failed));
    while (targets.Step()) {
      broken[targets.Int(0)] = {targets.Text(1), static_cast<int>(targets.Int(2)),
                                static_cast<TUrlVerdict>(targets.Int(3)), static_cast<THttpFailure>(targets.Int(4))};
    }
    targets.Reset();
    // With no broken targets, the links need not be read at all.
    if (broken.empty()) return;
    TSqliteStatement urlOf = Db->Prepare("SELECT url FROM urls WHERE id = ?1");
    TSqliteStatement links = Db->Prepare(RunLinksSql);
    links.Bind(1, runId);
    TBrokenLink link;
    std::unordered_set<std::int64_t> told;  // of the page
    while (links.Step()) {
      // Repeats are not removed here as DistinctLinks does: texts pair with ids by position, and
      // dropping one would shift the rest.
      std::vector<std::int64_t> ids = UnpackLinkIds(links.Text(1));
      const std::vector<std::int64_t> leftOut = UnpackLinkIds(links.Text(2));
      ids.insert(ids.end(), leftOut.begin(), leftOut.end());
      // Kept in a named string because texts holds views, which need their characters alive
      // through the loop below.
      const std::string packedTexts = links.Text(3);
      const std::vector<std::string_view> texts = UnpackLinkTexts(packedTexts);
      link.From.clear();
      told.clear();
      for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto found = broken.find(ids[i]);
        // told takes in only broken ids, and its insert fails on a repeat: with 7 broken, {7, 3,
        // 7} tells one link, with the text at index 0.
        if (found == broken.end() || !told.insert(ids[i]).second) continue;
        // Looked up at the page's first broken link, so a page without one costs no query.
        if (link.From.empty()) link.From = UrlOfId(urlOf, links.Int(0));
        link.To = found->second.Url;
        link.Status = found->second.Status;
        link.Verdict = found->second.Verdict;
        link.Failure = found->second.Failure;
        // Unless there is exactly one text per id, the pairing is unknown and Text is left empty.
        link.Text = texts.size() == ids.size() ? std::string(texts[i]) : std::string();
        take(link);
      }
    }
    links.Reset();
  });
}

bool TStoreReports::PagesLinkingTo(std::int64_t runId, std::string_view url, std::size_t maxPages,
                                   std::vector<std::string>& pages, std::string& problem) {
  pages.clear();
  return Reading(problem, [&] {
    TSqliteStatement find = Db->Prepare("SELECT id FROM urls WHERE url = ?1");
    find.Bind(1, url);
    // A URL the store doesn't hold is no failure: the result is true with pages empty.
    if (!find.Step()) return;
    const std::int64_t target = find.Int(0);
    find.Reset();
    TSqliteStatement urlOf = Db->Prepare("SELECT url FROM urls WHERE id = ?1");
    TSqliteStatement links = Db->Prepare(RunLinksSql);
    links.Bind(1, runId);
    // The limit is checked before a page is added, so a maxPages of 0 gives none, and reading
    // stops once the list is full.
    while (links.Step() && pages.size() < maxPages) {
      const std::vector<std::int64_t> ids = DistinctLinks(links.Text(1), links.Text(2));
      if (std::find(ids.begin(), ids.end(), target) != ids.end()) pages.push_back(UrlOfId(urlOf, links.Int(0)));
    }
    links.Reset();
  });
}
