#pragma once
// The crawl store's tables, and the steps that bring an older file up to the current schema.

class TSqliteDatabase;

// The schema version a file holds (PRAGMA user_version; 0: a new, empty file).
int StoredSchemaVersion(TSqliteDatabase& db);
// Creates the tables in an empty file or upgrades an older one, inside one transaction; the
// caller has refused a newer one already.
void UpgradeSchema(TSqliteDatabase& db, int fromVersion);
