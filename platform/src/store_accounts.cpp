/*
 * Keeps accounts, bearer tokens, credit balances and sealed provider keys in the store's SQLite
 * file. Every database access holds mutex_, while password hashing runs outside it under one of
 * the hashing_ slots, so slow hashes do not block other queries. Tokens are a kind prefix plus
 * random hex; only their hash is written, and authenticate finds a token by that hash. Credits are
 * taken with a conditional update and given back with a plain one, and provider keys are sealed by
 * box_ before being written and opened after the lock is released.
 */
#include <chrono>
#include <ctime>
#include <filesystem>

#include "store.hpp"

namespace tarsel::platform {
namespace {

// These names are the strings kind_from() reads back; the final return covers only values outside
// the enum.
const char* kind_name(TokenKind kind) {
    switch (kind) {
        case TokenKind::session: return "session";
        case TokenKind::api: return "api";
        case TokenKind::web: return "web";
    }
    return "api";
}

// Any stored name other than "session" or "web" reads as api.
TokenKind kind_from(const std::string& name) {
    if (name == "session") return TokenKind::session;
    if (name == "web") return TokenKind::web;
    return TokenKind::api;
}

// Tokens say what they are, so a leaked one is recognisable in a scan.
const char* token_prefix(TokenKind kind) {
    switch (kind) {
        case TokenKind::session: return "tarsel_s_";
        case TokenKind::api: return "tarsel_k_";
        case TokenKind::web: return "tarsel_w_";
    }
    return "tarsel_";
}

// The data folder holds the server key and every account: keep it private to its owner.
std::string db_path_in(const std::filesystem::path& dir) {
    // Replacing the permissions with owner_all leaves the folder at 0700, also when it already
    // existed with wider rights.
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    return (dir / "platform.db").string();
}

User read_user(const Statement& row) {
    return User{row.integer(0), row.text(1), row.text(2), row.real(3)};
}

// Holds one of the store's password-hashing slots for its lifetime.
class HashingSlot {
public:
    // Blocks until a slot is free; the store has four, so at most four hashes run at once.
    explicit HashingSlot(std::counting_semaphore<>& slots) : slots_(slots) { slots_.acquire(); }
    ~HashingSlot() { slots_.release(); }
    HashingSlot(const HashingSlot&) = delete;
    HashingSlot& operator=(const HashingSlot&) = delete;

private:
    std::counting_semaphore<>& slots_;
};

// Ends in a space so a WHERE clause can be appended directly.
constexpr const char* kUserColumns = "SELECT id, email, plan, credits FROM users ";

}  // namespace

std::string now_iso8601() {
    const auto now = std::chrono::system_clock::now();
    // Example: 1700000000123 ms splits into 1700000000 seconds for gmtime_r and 123 for the
    // ".123Z" suffix.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    // The 19-character date and time plus the 5-character suffix and terminator fit in the 32-byte
    // buffer.
    const auto n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms % 1000));
    return text;
}

// box_ is built after db_ because members initialise in declaration order; the comma operator runs
// init_sodium() before the key file is loaded or created.
Store::Store(const std::filesystem::path& dir, PasswordCost cost)
    : cost_(cost), db_(db_path_in(dir)), box_((init_sodium(), SecretBox::load_or_create(dir / "server.key"))) {}

UserId Store::add_user(const std::string& email, const std::string& password,
                       const std::string& plan, double credits) {
    // The slot is held only inside this lambda, so it is released before the lock below is taken.
    const std::string hash = [&] {
        const HashingSlot slot(hashing_);
        return hash_password(password, cost_);  // slow on purpose: outside the lock
    }();
    // The duplicate check, insert and last_insert_rowid run under one lock, so two adds of the
    // same email cannot both pass and the id read back is this insert's.
    std::lock_guard lock(mutex_);
    auto existing = db_.prepare("SELECT 1 FROM users WHERE email = ?");
    if (existing.bind(1, email).step()) throw StoreError("a user with the email " + email + " already exists");
    auto insert = db_.prepare(
        "INSERT INTO users (email, password_hash, plan, credits, created_at) VALUES (?, ?, ?, ?, ?)");
    insert.bind(1, email).bind(2, hash).bind(3, plan).bind(4, credits).bind(5, now_iso8601()).run();
    auto id = db_.prepare("SELECT last_insert_rowid()");
    id.step();
    return id.integer(0);
}

std::optional<User> Store::sign_in(const std::string& email, const std::string& password) {
    // Only the row and its hash are read under the lock; the slow comparison happens after it is
    // released.
    std::string stored;
    std::optional<User> found;
    {
        std::lock_guard lock(mutex_);
        auto row = db_.prepare("SELECT id, email, plan, credits, password_hash FROM users WHERE email = ?");
        if (row.bind(1, email).step()) {
            found = read_user(row);
            stored = row.text(4);
        }
    }
    // An unknown email costs the same hash work, so timing does not reveal who has an account.
    std::call_once(decoy_once_, [this] { decoy_hash_ = hash_password(random_hex(16), cost_); });
    const bool ok = [&] {
        const HashingSlot slot(hashing_);
        return password_matches(found ? stored : decoy_hash_, password);
    }();
    // Both must hold: a match against the decoy for an unknown email still returns nullopt.
    return ok && found ? found : std::nullopt;
}

std::optional<User> Store::user(UserId id) {
    std::lock_guard lock(mutex_);
    auto row = db_.prepare(std::string(kUserColumns) + "WHERE id = ?");
    if (!row.bind(1, id).step()) return std::nullopt;
    return read_user(row);
}

std::optional<User> Store::user_by_email(const std::string& email) {
    std::lock_guard lock(mutex_);
    auto row = db_.prepare(std::string(kUserColumns) + "WHERE email = ?");
    if (!row.bind(1, email).step()) return std::nullopt;
    return read_user(row);
}

void Store::set_credits(UserId id, double credits) {
    std::lock_guard lock(mutex_);
    db_.prepare("UPDATE users SET credits = ? WHERE id = ?").bind(1, credits).bind(2, id).run();
}

IssuedToken Store::issue_token(UserId user, TokenKind kind, const std::string& name) {
    IssuedToken issued;
    // The plain token exists only in the return value; the table keeps its hash, so a lost token
    // cannot be shown again.
    issued.token = token_prefix(kind) + random_hex(32);
    const std::string hash = token_hash(issued.token);
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT INTO tokens (user_id, kind, name, hash, created_at) VALUES (?, ?, ?, ?, ?)")
        .bind(1, user)
        .bind(2, kind_name(kind))
        .bind(3, name)
        .bind_blob(4, hash.data(), hash.size())
        .bind(5, now_iso8601())
        .run();
    auto id = db_.prepare("SELECT last_insert_rowid()");
    id.step();
    issued.id = id.integer(0);
    return issued;
}

std::optional<User> Store::authenticate(const std::string& token,
                                        std::initializer_list<TokenKind> kinds) {
    // Empty values and values over 256 characters are refused before any hashing or locking.
    if (token.empty() || token.size() > 256) return std::nullopt;
    const std::string hash = token_hash(token);
    std::lock_guard lock(mutex_);
    // The lookup is by hash, so the token itself is never compared byte by byte; the
    // final check compares the hashes in constant time all the same.
    auto row = db_.prepare(
        "SELECT u.id, u.email, u.plan, u.credits, t.hash, t.kind FROM tokens t "
        "JOIN users u ON u.id = t.user_id WHERE t.hash = ? AND t.revoked_at IS NULL");
    if (!row.bind_blob(1, hash.data(), hash.size()).step()) return std::nullopt;
    if (!same_hash(row.blob(4), hash)) return std::nullopt;
    const TokenKind kind = kind_from(row.text(5));
    // A live token whose kind is not in the list, including when the list is empty, authenticates
    // no one.
    for (const TokenKind allowed : kinds) {
        if (allowed == kind) return read_user(row);
    }
    return std::nullopt;
}

std::vector<TokenInfo> Store::tokens(std::optional<UserId> user) {
    std::lock_guard lock(mutex_);
    auto rows = db_.prepare(
        "SELECT t.id, u.email, t.kind, t.name, t.created_at, t.revoked_at IS NOT NULL "
        "FROM tokens t JOIN users u ON u.id = t.user_id "
        "WHERE (?1 IS NULL OR t.user_id = ?1) ORDER BY t.id");
    // With no user the NULL makes ?1 IS NULL true and every account's tokens are listed; with one,
    // only that user's.
    if (user) rows.bind(1, *user); else rows.bind_null(1);
    std::vector<TokenInfo> out;
    while (rows.step()) {
        out.push_back({rows.integer(0), rows.text(1), kind_from(rows.text(2)), rows.text(3),
                       rows.text(4), rows.integer(5) != 0});
    }
    return out;
}

bool Store::revoke_token(std::int64_t token_id, std::optional<UserId> user) {
    std::lock_guard lock(mutex_);
    // Already-revoked tokens, and tokens of another user when one is given, match no row, so
    // changes() reports 0 and the call returns false.
    auto update = db_.prepare(
        "UPDATE tokens SET revoked_at = ?1 WHERE id = ?2 AND revoked_at IS NULL "
        "AND (?3 IS NULL OR user_id = ?3)");
    update.bind(1, now_iso8601()).bind(2, token_id);
    if (user) update.bind(3, *user); else update.bind_null(3);
    update.run();
    return db_.changes() > 0;
}

bool Store::revoke_token_value(const std::string& token) {
    const std::string hash = token_hash(token);
    std::lock_guard lock(mutex_);
    // Revokes by the presented token's hash, so the caller needs the token itself rather than its
    // id.
    db_.prepare("UPDATE tokens SET revoked_at = ? WHERE hash = ? AND revoked_at IS NULL")
        .bind(1, now_iso8601())
        .bind_blob(2, hash.data(), hash.size())
        .run();
    return db_.changes() > 0;
}

bool Store::take_credits(UserId user, double amount) {
    std::lock_guard lock(mutex_);
    // Check and deduction are one statement: with 5 credits and an amount of 7 no row changes, the
    // balance stays 5 and false is returned.
    db_.prepare("UPDATE users SET credits = credits - ?1 WHERE id = ?2 AND credits >= ?1")
        .bind(1, amount)
        .bind(2, user)
        .run();
    return db_.changes() > 0;
}

void Store::give_back_credits(UserId user, double amount) {
    std::lock_guard lock(mutex_);
    // Adds the amount back as given, with no check against the balance.
    db_.prepare("UPDATE users SET credits = credits + ? WHERE id = ?").bind(1, amount).bind(2, user).run();
}

std::string Store::save_provider_key(UserId user, const std::string& provider, const std::string& key) {
    // Sealing and masking run before the lock; the upsert then replaces an earlier key for the
    // same provider instead of failing on the (user_id, provider) conflict.
    const std::string sealed = box_.seal(key);
    const std::string masked = mask_key(key);
    std::lock_guard lock(mutex_);
    db_.prepare(
           "INSERT INTO provider_keys (user_id, provider, sealed, masked, updated_at) "
           "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (user_id, provider) DO UPDATE SET "
           "sealed = excluded.sealed, masked = excluded.masked, updated_at = excluded.updated_at")
        .bind(1, user)
        .bind(2, provider)
        .bind_blob(3, sealed.data(), sealed.size())
        .bind(4, masked)
        .bind(5, now_iso8601())
        .run();
    return masked;
}

std::vector<ProviderKeyInfo> Store::provider_keys(UserId user) {
    std::lock_guard lock(mutex_);
    auto rows = db_.prepare(
        "SELECT provider, masked, updated_at FROM provider_keys WHERE user_id = ? ORDER BY provider");
    rows.bind(1, user);
    std::vector<ProviderKeyInfo> out;
    while (rows.step()) out.push_back({rows.text(0), rows.text(1), rows.text(2)});
    return out;
}

std::optional<std::string> Store::provider_key(UserId user, const std::string& provider) {
    std::string sealed;
    {
        std::lock_guard lock(mutex_);
        auto row = db_.prepare("SELECT sealed FROM provider_keys WHERE user_id = ? AND provider = ?");
        if (!row.bind(1, user).bind(2, provider).step()) return std::nullopt;
        // The blob is copied out so box_.open runs after the lock is released.
        sealed = row.blob(0);
    }
    return box_.open(sealed);
}

bool Store::delete_provider_key(UserId user, const std::string& provider) {
    std::lock_guard lock(mutex_);
    db_.prepare("DELETE FROM provider_keys WHERE user_id = ? AND provider = ?").bind(1, user).bind(2, provider).run();
    // False when this user had no key for that provider.
    return db_.changes() > 0;
}

}  // namespace tarsel::platform
