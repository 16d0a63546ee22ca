#pragma once
#include <string>

// The tables of the first version of the store, as it wrote them.
constexpr const char* VersionOneSchema = R"sql(
CREATE TABLE runs(id INTEGER PRIMARY KEY, starting_url TEXT NOT NULL, started INTEGER NOT NULL, ended INTEGER,
                  outcome INTEGER);
CREATE TABLE run_settings(run_id INTEGER NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL,
                          PRIMARY KEY(run_id, name)) WITHOUT ROWID;
CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT NOT NULL UNIQUE, depth INTEGER, status INTEGER, final_url TEXT,
                  has_text INTEGER, reason INTEGER, listed INTEGER, title TEXT, etag TEXT, last_modified TEXT,
                  fingerprint BLOB, first_seen INTEGER NOT NULL, last_changed INTEGER, last_fetched INTEGER,
                  lastmod INTEGER);
CREATE TABLE links(from_id INTEGER PRIMARY KEY, to_ids BLOB NOT NULL);
CREATE TABLE queue(run_id INTEGER NOT NULL, url_id INTEGER NOT NULL, depth INTEGER NOT NULL,
                   PRIMARY KEY(run_id, url_id, depth)) WITHOUT ROWID;
CREATE TABLE visited(run_id INTEGER NOT NULL, url_id INTEGER NOT NULL, PRIMARY KEY(run_id, url_id)) WITHOUT ROWID;
CREATE TABLE listed(run_id INTEGER NOT NULL, position INTEGER NOT NULL, url_id INTEGER NOT NULL, title TEXT NOT NULL,
                    lastmod INTEGER, PRIMARY KEY(run_id, position)) WITHOUT ROWID;
PRAGMA user_version = 1;
)sql";

// Its rows, for the tests of the upgrade: an unfinished run that fetched the home page
// (linking a and b) and b, with a still queued.
constexpr const char* VersionOneRun = R"sql(
INSERT INTO runs VALUES(1, 'http://h/', 1700000000, NULL, NULL);
INSERT INTO run_settings VALUES(1, '--depth', '3');
INSERT INTO urls VALUES(1, 'http://h/', 0, 200, '', 1, 0, 1, 'Home', '"e1"', NULL, x'00112233445566778899aabbccddeeff',
                        1700000000, 1700000000, 1700000000, NULL);
INSERT INTO urls(id, url, first_seen) VALUES(2, 'http://h/a', 1700000000);
INSERT INTO urls VALUES(3, 'http://h/b', 1, 200, '', 1, 0, 1, 'B', NULL, NULL, x'ffeeddccbbaa99887766554433221100',
                        1700000000, 1700000000, 1700000000, NULL);
INSERT INTO links VALUES(1, x'0203');
INSERT INTO queue VALUES(1, 2, 1);
INSERT INTO visited VALUES(1, 1);
INSERT INTO visited VALUES(1, 3);
INSERT INTO listed VALUES(1, 0, 1, 'Home', NULL);
INSERT INTO listed VALUES(1, 1, 3, 'B', NULL);
)sql";
// A store file as the first version of the program wrote it: the tables and that run.
inline const std::string VersionOneFile = std::string(VersionOneSchema) + VersionOneRun;
