/*
 * Finds what to submit by comparing the state of each page the current run lists with the state
 * stored at its last submission, then records the outcome. PlanSubmission only reads; the plan it
 * returns carries the new states, and RecordSubmission writes those rather than reading the pages
 * again. Entries are recorded from the front of the plan, so they must be submitted in that order.
 */
#include "store/Submissions.h"

#include <unordered_map>
#include <unordered_set>

#include "store/CrawlStore.h"
#include "store/SqliteDatabase.h"

namespace {

// A page's state as submissions compare it: its fingerprint when it has one (what a reader
// sees), else what the server said of its version.
std::string PageState(const TSqliteStatement& row, int fingerprint, int etag, int lastModified) {
  // The prefixes keep the two kinds of state apart: a page that gains or loses its fingerprint
  // counts as changed, whatever the texts say.
  if (!row.IsNull(fingerprint)) return "f:" + row.Text(fingerprint);
  return "h:" + row.Text(etag) + '\n' + row.Text(lastModified);
}

}  // namespace

std::vector<std::string> TSubmissionPlan::Urls() const {
  std::vector<std::string> urls;
  urls.reserve(Entries.size());
  for (const TSubmissionEntry& entry : Entries) urls.push_back(entry.Url);
  return urls;
}

std::optional<TSubmissionPlan> PlanSubmission(TCrawlStore& store) {
  TSubmissionPlan plan;
  const std::int64_t runId = store.CurrentRunId();
  const bool read = store.WithConnection([&](TSqliteDatabase& db) {
    std::unordered_map<std::int64_t, std::string> submitted;
    TSqliteStatement before = db.Prepare("SELECT url_id, state FROM submitted");
    while (before.Step()) submitted.emplace(before.Int(0), before.Text(1));
    plan.HasPrevious = !submitted.empty();

    std::unordered_set<std::int64_t> listed;
    TSqliteStatement now = db.Prepare(
        "SELECT u.id, u.url, u.fingerprint, u.etag, u.last_modified FROM listed l JOIN urls u ON u.id = l.url_id "
        "WHERE l.run_id = ?1 ORDER BY l.position");
    now.Bind(1, runId);
    while (now.Step()) {
      const std::int64_t id = now.Int(0);
      // A URL listed twice gives one entry, at its first position. The id is noted before the
      // states are compared, so an unchanged page counts as listed and is not reported as gone
      // below.
      if (!listed.insert(id).second) continue;
      std::string state = PageState(now, 2, 3, 4);
      const auto previous = submitted.find(id);
      if (previous == submitted.end() || previous->second != state)
        plan.Entries.push_back({id, now.Text(1), std::move(state), false});
    }
    TSqliteStatement gone = db.Prepare("SELECT s.url_id, u.url FROM submitted s JOIN urls u ON u.id = s.url_id "
                                       "ORDER BY s.url_id");
    // Gone entries have an empty state; recording one deletes its row, so the next plan does not
    // name it again.
    while (gone.Step())
      if (!listed.contains(gone.Int(0))) plan.Entries.push_back({gone.Int(0), gone.Text(1), {}, true});
  });
  // No plan means a failed read, while a plan without entries means nothing changed.
  if (!read) return std::nullopt;
  return plan;
}

bool RecordSubmission(TCrawlStore& store, const TSubmissionPlan& plan, std::size_t taken, std::int64_t now) {
  return store.WithConnection([&](TSqliteDatabase& db) {
    TSqliteStatement keep = db.Prepare("INSERT OR REPLACE INTO submitted(url_id, state, submitted) VALUES(?1, ?2, ?3)");
    TSqliteStatement drop = db.Prepare("DELETE FROM submitted WHERE url_id = ?1");
    // One transaction, so a failure part way leaves the whole record as it was.
    db.Execute("BEGIN");
    try {
      // With 250 entries and taken at 100, entries 0 to 99 are recorded and the other 150 turn up
      // in the next plan, if still due.
      for (std::size_t i = 0; i < taken && i < plan.Entries.size(); ++i) {
        const TSubmissionEntry& entry = plan.Entries[i];
        if (entry.Gone) drop.Bind(1, entry.UrlId).Run();
        else keep.Bind(1, entry.UrlId).BindBlob(2, entry.State).Bind(3, now).Run();
      }
      db.Execute("COMMIT");
    } catch (const TSqliteFailure&) {
      db.Execute("ROLLBACK");
      throw;
    }
  });
}
