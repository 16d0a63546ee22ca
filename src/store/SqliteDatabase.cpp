/*
 * Wraps SQLite connections and prepared statements as owning objects and turns failing calls into
 * a thrown TSqliteFailure. A caller opens a database, prepares a statement, binds its parameters,
 * steps through the rows while reading columns, then resets it for another round. Open hands its
 * error back instead of throwing. The destructors and Reset ignore SQLite's result codes.
 */
#include "store/SqliteDatabase.h"

#include <sqlite3.h>

#include <mutex>
#include <utility>

namespace {
// SQLite's memory statistics take a global lock on every allocation; nothing reads them.
void ConfigureOnce() {
  // sqlite3_config works only before the library is initialised, which opening a connection does,
  // so this must run ahead of the first open.
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

// The low byte of a result code is its primary code: 266 (SQLITE_IOERR_READ) becomes 10
// (SQLITE_IOERR). The message is the connection's latest, so call this before other work on db
// replaces it.
[[noreturn]] void Fail(sqlite3* db, int code) {
  throw TSqliteFailure{{code & 0xff, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code)}};
}
}  // namespace

TSqliteStatement::~TSqliteStatement() { sqlite3_finalize(Statement); }

TSqliteStatement::TSqliteStatement(TSqliteStatement&& other) noexcept
    : Db(std::exchange(other.Db, nullptr)), Statement(std::exchange(other.Statement, nullptr)) {}

TSqliteStatement& TSqliteStatement::operator=(TSqliteStatement&& other) noexcept {
  if (this != &other) {
    // The statement held so far is finalized before its pointer is overwritten, or it would leak;
    // finalizing null does nothing.
    sqlite3_finalize(Statement);
    Db = std::exchange(other.Db, nullptr);
    Statement = std::exchange(other.Statement, nullptr);
  }
  return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int index, std::int64_t value) {
  if (int code = sqlite3_bind_int64(Statement, index, value); code != SQLITE_OK) Fail(Db, code);
  return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite take its own copy, so text need not live until Step.
  if (int code = sqlite3_bind_text64(Statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      code != SQLITE_OK)
    Fail(Db, code);
  return *this;
}

TSqliteStatement& TSqliteStatement::BindBlob(int index, std::string_view bytes) {
  // Empty bytes are bound as NULL, so a NOT NULL column refuses them.
  if (bytes.empty()) return BindNull(index);
  if (int code = sqlite3_bind_blob64(Statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT); code != SQLITE_OK)
    Fail(Db, code);
  return *this;
}

TSqliteStatement& TSqliteStatement::BindNull(int index) {
  if (int code = sqlite3_bind_null(Statement, index); code != SQLITE_OK) Fail(Db, code);
  return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int index, const std::optional<std::int64_t>& value) {
  return value ? Bind(index, *value) : BindNull(index);
}

bool TSqliteStatement::Step() {
  const int code = sqlite3_step(Statement);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  const int primary = code;
  // Reset before the throw, so the statement can be run again; its bindings stay, unlike after
  // Reset.
  sqlite3_reset(Statement);
  Fail(Db, primary);
}

void TSqliteStatement::Run() {
  while (Step()) {
  }
  Reset();
}

void TSqliteStatement::Reset() {
  sqlite3_reset(Statement);
  // sqlite3_reset alone keeps bound values; clearing them makes a parameter left unbound next time
  // NULL, not the last round's value.
  sqlite3_clear_bindings(Statement);
}

std::int64_t TSqliteStatement::Int(int column) const { return sqlite3_column_int64(Statement, column); }

std::optional<std::int64_t> TSqliteStatement::OptionalInt(int column) const {
  if (IsNull(column)) return std::nullopt;
  return Int(column);
}

std::string TSqliteStatement::Text(int column) const {
  // The blob call comes first because it may convert the value, and the size must be that of the
  // converted form. NULL and zero-length values both read as an empty string; IsNull tells them
  // apart.
  const void* bytes = sqlite3_column_blob(Statement, column);
  const int size = sqlite3_column_bytes(Statement, column);
  return bytes != nullptr ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size)) : std::string();
}

bool TSqliteStatement::IsNull(int column) const { return sqlite3_column_type(Statement, column) == SQLITE_NULL; }

std::unique_ptr<TSqliteDatabase> TSqliteDatabase::Open(const std::string& path, TSqliteError& error) {
  ConfigureOnce();
  sqlite3* db = nullptr;
  const int code = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    // SQLite may hand back a connection even when opening fails, so its message is copied before
    // the close that frees it.
    error = {code & 0xff, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 0);
  return std::unique_ptr<TSqliteDatabase>(new TSqliteDatabase(db));
}

// sqlite3_close_v2 puts off the real close until the remaining statements are finalized, so a
// statement may outlive this object.
TSqliteDatabase::~TSqliteDatabase() { sqlite3_close_v2(Db); }

void TSqliteDatabase::Execute(const char* sql) {
  if (int code = sqlite3_exec(Db, sql, nullptr, nullptr, nullptr); code != SQLITE_OK) Fail(Db, code);
}

TSqliteStatement TSqliteDatabase::Prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (int code = sqlite3_prepare_v3(Db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr); code != SQLITE_OK)
    Fail(Db, code);
  return TSqliteStatement(Db, statement);
}

std::int64_t TSqliteDatabase::LastInsertId() const { return sqlite3_last_insert_rowid(Db); }

std::string TSqliteDatabase::QueryText(const char* sql) {
  TSqliteStatement statement = Prepare(sql);
  return statement.Step() ? statement.Text(0) : std::string();
}
