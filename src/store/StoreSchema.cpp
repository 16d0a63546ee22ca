#include "store/StoreSchema.h"

#include <cstdlib>
#include <string>

#include "store/CrawlStore.h"
#include "store/SqliteDatabase.h"

namespace {

// Version 1. Times are seconds since 1970 (UTC); a URL is stored once, everything else names
// it by id.
const char* const FirstSchema = R"sql(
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
)sql";

void CreateFirstSchema(TSqliteDatabase& db) { db.Execute(FirstSchema); }

// Version 2: the state of each URL as it was last submitted to IndexNow (Submissions.h): what
// changed since is submitted next, a URL no longer listed as gone.
void AddSubmissions(TSqliteDatabase& db) {
  db.Execute(R"sql(
CREATE TABLE submitted(
  url_id INTEGER PRIMARY KEY,
  state BLOB NOT NULL,       -- the page's fingerprint, or its ETag and Last-Modified
  submitted INTEGER NOT NULL
);
PRAGMA user_version = 2;
)sql");
}

// Version 3: the URL's text is no longer indexed. Its unique index grew at random places, so
// each batch rewrote pages all over it and on a large site it was most of the writer's work;
// the writer holds every URL's id for the run (UrlIdTable.h) and keeps them unique itself,
// and RecallPage finds a row through it by id. A listed page keeps its language versions and
// images (ExtrasBlob.h), for a 304 and for the rows of a resumed run. SQLite cannot drop a
// UNIQUE constraint, so urls is built anew, with its ids.
void UnindexUrlsKeepExtras(TSqliteDatabase& db) {
  db.Execute(R"sql(
CREATE TABLE urls_v2(
  id INTEGER PRIMARY KEY,
  url TEXT NOT NULL,
  depth INTEGER,
  status INTEGER,
  final_url TEXT,
  has_text INTEGER,
  reason INTEGER,
  listed INTEGER,
  title TEXT,
  etag TEXT,
  last_modified TEXT,
  fingerprint BLOB,
  first_seen INTEGER NOT NULL,
  last_changed INTEGER,
  last_fetched INTEGER,
  lastmod INTEGER,
  extras BLOB                -- when listed at the last fetch; NULL: none gathered
);
INSERT INTO urls_v2(id, url, depth, status, final_url, has_text, reason, listed, title, etag, last_modified,
                    fingerprint, first_seen, last_changed, last_fetched, lastmod)
  SELECT id, url, depth, status, final_url, has_text, reason, listed, title, etag, last_modified,
         fingerprint, first_seen, last_changed, last_fetched, lastmod FROM urls;
DROP TABLE urls;
ALTER TABLE urls_v2 RENAME TO urls;
ALTER TABLE listed ADD COLUMN extras BLOB;
PRAGMA user_version = 3;
)sql");
}

// Each step takes the schema from its index to the next version: step 0 creates version 1.
using TSchemaStep = void (*)(TSqliteDatabase&);
const TSchemaStep SchemaSteps[] = {CreateFirstSchema, AddSubmissions, UnindexUrlsKeepExtras};
static_assert(std::size(SchemaSteps) == TCrawlStore::SchemaVersion);

}  // namespace

int StoredSchemaVersion(TSqliteDatabase& db) { return std::atoi(db.QueryText("PRAGMA user_version").c_str()); }

void UpgradeSchema(TSqliteDatabase& db, int fromVersion) {
  if (fromVersion >= TCrawlStore::SchemaVersion) return;
  db.Execute("BEGIN IMMEDIATE");
  try {
    for (int version = fromVersion; version < TCrawlStore::SchemaVersion; ++version) SchemaSteps[version](db);
    db.Execute("COMMIT");
  } catch (...) {
    db.Execute("ROLLBACK");
    throw;
  }
}
