#pragma once
// Everything secret goes through here: random tokens and ids, token hashes (tokens are
// stored and compared only as hashes), password hashes, and the server key that seals the
// users' provider keys at rest.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarsel::platform {

// Initialises libsodium once; throws when it cannot.
void init_sodium();

// `bytes` random bytes as lowercase hex.
std::string random_hex(std::size_t bytes);

// The stored form of a bearer token: a 32-byte BLAKE2b hash, as raw bytes.
std::string token_hash(std::string_view token);
// Constant-time equality of two hashes of the same length.
bool same_hash(std::string_view a, std::string_view b);

// How much work and memory one password hash takes. The hash string records its own limits,
// so a hash made at one cost verifies under any other.
struct PasswordCost {
    unsigned long long ops;
    std::size_t memory;
    static PasswordCost interactive();  // what the service uses
    static PasswordCost lowest();       // libsodium's minimum: for tests that create accounts
};

// libsodium's crypto_pwhash string (argon2id with its salt and limits inside).
std::string hash_password(std::string_view password, PasswordCost cost = PasswordCost::interactive());
bool password_matches(const std::string& stored_hash, std::string_view password);

// The display form of a provider key: never enough of it to use.
std::string mask_key(std::string_view key);

// Seals and opens short secrets with the server key (XSalsa20-Poly1305, random nonce).
class SecretBox {
public:
    // Loads `path`, or creates it with a new random key (mode 0600) when it does not exist.
    // Throws when the file exists with the wrong size or is readable by others.
    static SecretBox load_or_create(const std::filesystem::path& path);

    std::string seal(std::string_view plain) const;
    // nullopt when the box was not sealed with this key or was tampered with.
    std::optional<std::string> open(std::string_view sealed) const;

private:
    std::array<unsigned char, 32> key_{};
};

}  // namespace tarsel::platform
