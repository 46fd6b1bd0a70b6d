#pragma once
// Release signatures in the minisign format (Ed25519 through libsodium). A signature file
// holds the signature of the package ("Ed": of the bytes; "ED": of their BLAKE2b-512 hash)
// and a trusted comment with a global signature over both, so neither can be swapped.
#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarsel::plugins {

struct SignatureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSecretKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> key{};
};

// The build setting's form: base64 of the two-line public-key file. The key line alone
// ("RW…") is taken too. Throws SignatureError when it is neither.
MinisignPublicKey parse_public_key(std::string_view encoded);

// A secret-key file as written by `generate_key_pair` or minisign; an encrypted one needs
// its password. Throws SignatureError.
MinisignSecretKey parse_secret_key(std::string_view file_text, std::string_view password = {});

struct KeyPairFiles {
    std::string public_file;  // the two-line public-key file
    std::string secret_file;  // an unencrypted secret-key file
};
KeyPairFiles generate_key_pair();

// The base64 of a public-key file: the form the build setting takes.
std::string public_key_setting(std::string_view public_file);

// The signature file for `file`, prehashed ("ED") unless `legacy`.
std::string sign_file(const MinisignSecretKey& key, const std::filesystem::path& file,
                      std::string_view trusted_comment, bool legacy = false);

// A signature as an update reply carries it: the signature file base64-encoded (or the
// file itself). Throws SignatureError.
std::string signature_file_text(std::string_view carried);

// Throws SignatureError saying what is wrong unless `signature_file` is a good signature of
// `file` by `key`, trusted comment included. Returns the trusted comment.
std::string verify_file(const MinisignPublicKey& key, std::string_view signature_file,
                        const std::filesystem::path& file);

}  // namespace tarsel::plugins
