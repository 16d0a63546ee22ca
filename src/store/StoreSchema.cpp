#include "store/StoreSchema.h"

#include <cstdlib>
#include <string>

#include "store/CrawlStore.h"
#include "store/SqliteDatabase.h"

namespace {

// Each step takes the schema from its index to the next version: step 0 creates version 1.
// Times are seconds since 1970 (UTC); a URL is stored once, everything else names it by id.
const char* const SchemaSteps[] = {
    R"sql(
CREATE TABLE runs(
  id INTEGER PRIMARY KEY,
  starting_url TEXT NOT NULL,
  started INTEGER NOT NULL,
  ended INTEGER,
  outcome INTEGER            -- TRunOutcome; NULL while the run goes on
);
CREATE TABLE run_settings(
  run_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY(run_id, name)
) WITHOUT ROWID;
CREATE TABLE urls(
  id INTEGER PRIMARY KEY,
  url TEXT NOT NULL UNIQUE,
  depth INTEGER,
  status INTEGER,
  final_url TEXT,
  has_text INTEGER,
  reason INTEGER,            -- TListingReason
  listed INTEGER,
  title TEXT,
  etag TEXT,
  last_modified TEXT,
  fingerprint BLOB,
  first_seen INTEGER NOT NULL,
  last_changed INTEGER,
  last_fetched INTEGER,
  lastmod INTEGER            -- the lastmod given at the last fetch
);
CREATE TABLE links(
  from_id INTEGER PRIMARY KEY,
  to_ids BLOB NOT NULL       -- the ids of the page's links in page order (LinkIds.h)
);
CREATE TABLE queue(
  run_id INTEGER NOT NULL,
  url_id INTEGER NOT NULL,
  depth INTEGER NOT NULL,
  PRIMARY KEY(run_id, url_id, depth)
) WITHOUT ROWID;
CREATE TABLE visited(
  run_id INTEGER NOT NULL,
  url_id INTEGER NOT NULL,
  PRIMARY KEY(run_id, url_id)
) WITHOUT ROWID;
CREATE TABLE listed(
  run_id INTEGER NOT NULL,
  position INTEGER NOT NULL,
  url_id INTEGER NOT NULL,
  title TEXT NOT NULL,
  lastmod INTEGER,
  PRIMARY KEY(run_id, position)
) WITHOUT ROWID;
PRAGMA user_version = 1;
)sql",
    // The state of each URL as it was last submitted to IndexNow (Submissions.h): what
    // changed since is submitted next, a URL no longer listed as gone.
    R"sql(
CREATE TABLE submitted(
  url_id INTEGER PRIMARY KEY,
  state BLOB NOT NULL,       -- the page's fingerprint, or its ETag and Last-Modified
  submitted INTEGER NOT NULL
);
PRAGMA user_version = 2;
)sql",
    // What each URL met came to (TUrlFacts) for the audit report, and the links a page had
    // left out unrequested (filter, depth) and the texts of its links, packed as to_ids.
    R"sql(
ALTER TABLE urls ADD COLUMN verdict INTEGER;      -- TUrlVerdict, as settled last
ALTER TABLE urls ADD COLUMN verdict_target TEXT;  -- canonical or redirect: where it leads
ALTER TABLE urls ADD COLUMN failure INTEGER;      -- THttpFailure
ALTER TABLE urls ADD COLUMN content_type TEXT;
ALTER TABLE urls ADD COLUMN bytes INTEGER;
ALTER TABLE urls ADD COLUMN response_ms INTEGER;
ALTER TABLE urls ADD COLUMN settled_run INTEGER;  -- the run that settled it last
ALTER TABLE links ADD COLUMN left_out_ids BLOB;
ALTER TABLE links ADD COLUMN link_texts BLOB;     -- LinkIds.h: one text a link of to_ids, then of left_out_ids
PRAGMA user_version = 3;
)sql",
};
static_assert(std::size(SchemaSteps) == TCrawlStore::SchemaVersion);

}  // namespace

int StoredSchemaVersion(TSqliteDatabase& db) { return std::atoi(db.QueryText("PRAGMA user_version").c_str()); }

void UpgradeSchema(TSqliteDatabase& db, int fromVersion) {
  if (fromVersion >= TCrawlStore::SchemaVersion) return;
  db.Execute("BEGIN IMMEDIATE");
  try {
    for (int version = fromVersion; version < TCrawlStore::SchemaVersion; ++version) db.Execute(SchemaSteps[version]);
    db.Execute("COMMIT");
  } catch (...) {
    db.Execute("ROLLBACK");
    throw;
  }
}
