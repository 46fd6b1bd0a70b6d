#pragma once
// A thin owner of one SQLite connection and its prepared statements. The connection runs in
// WAL mode with foreign keys on; `Db` is not thread-safe by itself, callers serialise (the
// store holds a mutex around every use).
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tarsel::platform {

struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One schema step, named "NNN_what.sql"; NNN is its version.
struct Migration {
    const char* name;
    const char* sql;
};
const std::vector<Migration>& migrations();

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds by 1-based position; returns *this so binds chain.
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, double value);
    Statement& bind_blob(int index, const void* data, std::size_t size);
    Statement& bind_null(int index);

    // Advances to the next row; false when done.
    bool step();
    // Runs to completion (for writes).
    void run();

    std::string text(int column) const;
    std::optional<std::string> optional_text(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string blob(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class Db {
public:
    // Opens (creating) the file and brings its schema up to date. Throws DbError with the
    // reason, also when the file was written by a newer schema than this build knows.
    explicit Db(const std::string& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    Statement prepare(std::string_view sql) { return Statement(db_, sql); }
    void exec(const std::string& sql);
    // Rows changed by the last write.
    int changes() const;
    int schema_version() const { return version_; }

    // Runs `work` inside BEGIN IMMEDIATE / COMMIT, rolling back when it throws.
    template <typename Work>
    auto transaction(Work&& work) {
        exec("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                exec("COMMIT");
            } else {
                auto result = work();
                exec("COMMIT");
                return result;
            }
        } catch (...) {
            exec("ROLLBACK");
            throw;
        }
    }

private:
    void migrate();

    sqlite3* db_ = nullptr;
    int version_ = 0;
};

}  // namespace tarsel::platform
