#pragma once
// A thin wrapper of SQLite's C API: a connection and its prepared statements. Every value
// reaches SQL through a bound parameter; Execute takes only the program's own constant text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// A failed SQLite call: its result code and message.
struct TSqliteError {
  int Code = 0;  // the primary result code (SQLITE_FULL, SQLITE_IOERR, …)
  std::string Message;
};

class TSqliteStatement {
 public:
  TSqliteStatement() = default;
  TSqliteStatement(sqlite3* db, sqlite3_stmt* statement) : Db(db), Statement(statement) {}
  ~TSqliteStatement();
  TSqliteStatement(TSqliteStatement&& other) noexcept;
  TSqliteStatement& operator=(TSqliteStatement&& other) noexcept;

  // Parameters are numbered from 1 as SQLite numbers them.
  TSqliteStatement& Bind(int index, std::int64_t value);
  TSqliteStatement& Bind(int index, std::string_view text);
  TSqliteStatement& BindBlob(int index, std::string_view bytes);
  TSqliteStatement& BindNull(int index);
  TSqliteStatement& Bind(int index, const std::optional<std::int64_t>& value);

  // True while a row is at hand; throws TSqliteFailure on an error.
  bool Step();
  // Runs the statement to its end and resets it for the next use.
  void Run();
  void Reset();

  std::int64_t Int(int column) const;
  std::optional<std::int64_t> OptionalInt(int column) const;
  std::string Text(int column) const;
  bool IsNull(int column) const;

 private:
  sqlite3* Db = nullptr;
  sqlite3_stmt* Statement = nullptr;
};

// Thrown by the wrapper when SQLite reports an error; the store catches it at its edge.
struct TSqliteFailure {
  TSqliteError Error;
};

class TSqliteDatabase {
 public:
  // Opens or creates the file; the error when it cannot be opened. A connection is used by
  // one thread at a time (its owner keeps it so), so SQLite takes no lock of its own on each call.
  static std::unique_ptr<TSqliteDatabase> Open(const std::string& path, TSqliteError& error);
  ~TSqliteDatabase();
  TSqliteDatabase(const TSqliteDatabase&) = delete;
  TSqliteDatabase& operator=(const TSqliteDatabase&) = delete;

  // Runs constant SQL text of the program (schema, pragmas, BEGIN/COMMIT).
  void Execute(const char* sql);
  TSqliteStatement Prepare(const char* sql);
  std::int64_t LastInsertId() const;
  // The first column of the first row of a constant query (a pragma); empty when none.
  std::string QueryText(const char* sql);

 private:
  explicit TSqliteDatabase(sqlite3* db) : Db(db) {}
  sqlite3* Db = nullptr;
};
