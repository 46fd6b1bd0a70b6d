/*
 * Wraps a SQLite connection and its prepared statements so that failures in open, prepare, bind,
 * step and exec throw DbError carrying SQLite's message. Db opens the file, sets a 5-second busy
 * wait, WAL journaling, NORMAL sync and foreign keys, then migrate() applies each listed migration
 * newer than the recorded version. Column reads on a Statement are meaningful only after step()
 * has returned true.
 */
#include "sqlite_db.hpp"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

namespace tarsel::platform {
namespace {

// A null handle means SQLite could not even allocate the connection, so there is no message to ask
// it for.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    throw DbError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// atoi reads the leading digits and stops at the first non-digit, so "012_users.sql" gives 12.
int version_of(const char* migration_name) { return std::atoi(migration_name); }

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK) {
        fail(db, "prepare");
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go away before
    // step() runs.
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(db_, "bind");
    }
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
    return *this;
}

Statement& Statement::bind(int index, double value) {
    if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
    return *this;
}

Statement& Statement::bind_blob(int index, const void* data, std::size_t size) {
    if (sqlite3_bind_blob(stmt_, index, data, static_cast<int>(size), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        fail(db_, "bind");
    }
    return *this;
}

Statement& Statement::bind_null(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "bind");
    return *this;
}

// Any result other than a row or the end, such as a busy or constraint failure, throws; fail()
// never returns, so no return statement follows it.
bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "step");
}

void Statement::run() {
    while (step()) {
    }
}

std::string Statement::text(int column) const {
    // The text pointer is fetched before the byte count, the order SQLite asks for, and a NULL
    // column yields an empty string.
    const auto* p = sqlite3_column_text(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
}

std::optional<std::string> Statement::optional_text(int column) const {
    // Separates NULL from an empty string, which text() maps to the same value.
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
    return text(column);
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::blob(int column) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
}

Db::Db(const std::string& path) {
    // Even a failed open can leave a handle behind, which is read for its message and then closed.
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw DbError("cannot open " + path + ": " + reason);
    }
    // The destructor does not run when a constructor throws, so the handle is closed here before
    // rethrowing.
    try {
        sqlite3_busy_timeout(db_, 5000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA foreign_keys=ON");
        migrate();
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

Db::~Db() { sqlite3_close(db_); }

void Db::exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string reason = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw DbError(reason);
    }
}

int Db::changes() const { return sqlite3_changes(db_); }

void Db::migrate() {
    exec("CREATE TABLE IF NOT EXISTS schema_migrations ("
         "version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL)");
    {
        // An empty migrations table gives version 0, so a fresh file receives every migration.
        auto current = prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        current.step();
        version_ = static_cast<int>(current.integer(0));
    }
    // The last listed migration sets the newest version this build knows; a file beyond it is
    // refused rather than used with tables this build does not know.
    const int newest = migrations().empty() ? 0 : version_of(migrations().back().name);
    if (version_ > newest) {
        throw DbError("the database has schema version " + std::to_string(version_) +
                      ", newer than this build's " + std::to_string(newest) +
                      "; use a newer tarsel-platform");
    }
    for (const auto& migration : migrations()) {
        const int version = version_of(migration.name);
        if (version <= version_) continue;
        // Each step commits together with its own schema_migrations row, so if a later one throws,
        // the earlier ones stay applied and the next open resumes after them.
        transaction([&] {
            exec(migration.sql);
            prepare("INSERT INTO schema_migrations (version, name, applied_at) "
                    "VALUES (?, ?, datetime('now'))")
                .bind(1, std::int64_t{version})
                .bind(2, migration.name)
                .run();
        });
        version_ = version;
    }
}

}  // namespace tarsel::platform
