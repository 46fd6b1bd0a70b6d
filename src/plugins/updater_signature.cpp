/*
 * Reads, writes and checks minisign keys and signatures with libsodium's Ed25519, BLAKE2b, scrypt
 * and base64 routines. Keys and signatures are base64 lines of fixed byte layouts, decoded by
 * `decode_strict` so any altered character makes the length or decoding fail. `generate_key_pair`
 * and `sign_file` produce the files that `parse_public_key`, `parse_secret_key` and `verify_file`
 * read back. Verification checks the algorithm and key id, the signature over the package bytes or
 * their BLAKE2b-512 hash, and then a global signature binding that signature to the trusted
 * comment. Each public entry point calls `need_sodium` first.
 */
#include "plugins/updater_signature.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace tarsel::plugins {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The secret-key layout: algorithm, KDF and checksum tags, a 32-byte scrypt salt, 8-byte ops and
// memory limits, then key id, secret key and checksum, 158 bytes in all.
constexpr std::size_t kSecretKeyFileBytes = 2 + 2 + 2 + 32 + 8 + 8 + 8 + 64 + 32;

void need_sodium() {
    if (sodium_init() < 0) throw SignatureError("the signature library could not start");
}

// Strict base64: a flipped character must not be skipped over.
Bytes decode_strict(std::string_view text, std::size_t size, const char* what) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    // The three spare bytes let a slightly overlong decoding complete, so that the length test
    // below rejects anything not exactly `size` bytes as damaged.
    Bytes out(size + 3);
    std::size_t length = 0;
    // Passing no ignore set means no character is skipped, so only the trailing CR and spaces
    // trimmed above are tolerated.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != size)
        throw SignatureError(std::string(what) + " is damaged");
    out.resize(size);
    return out;
}

std::string encode(const std::uint8_t* data, std::size_t size) {
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts a terminating NUL, which is trimmed off here.
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string key_id_hex(const std::array<std::uint8_t, 8>& id) {
    std::string hex;
    // The id bytes are written last to first: bytes 01 02 … 08 give "0807060504030201".
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        static const char* digits = "0123456789ABCDEF";
        hex += digits[*it >> 4];
        hex += digits[*it & 15];
    }
    return hex;
}

// The package's BLAKE2b-512, read in pieces: packages are large.
std::array<std::uint8_t, 64> hash_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SignatureError("the package cannot be read");
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 64);
    std::vector<char> chunk(1 << 16);
    // The last short read sets the stream's fail state, but gcount still reports its bytes, so the
    // tail of the file is hashed before the loop ends.
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        crypto_generichash_update(&state, reinterpret_cast<const std::uint8_t*>(chunk.data()),
                                  static_cast<unsigned long long>(in.gcount()));
    }
    // Only bad() marks an I/O error; reaching the end of file is expected.
    if (in.bad()) throw SignatureError("the package cannot be read");
    std::array<std::uint8_t, 64> hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    return hash;
}

Bytes read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SignatureError("the package cannot be read");
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the package signature covers: the bytes themselves or their hash.
Bytes signed_message(const std::filesystem::path& file, bool prehashed) {
    if (!prehashed) return read_file(file);
    const auto hash = hash_file(file);
    return Bytes(hash.begin(), hash.end());
}

}  // namespace

MinisignPublicKey parse_public_key(std::string_view encoded) {
    need_sodium();
    std::string_view key_line = encoded;
    std::string file_text;
    // A bare key line is base64 of 42 bytes, which is 56 characters, so anything longer is taken
    // as the wrapped two-line file.
    if (encoded.size() > 60) {
        // The two-line file, base64-encoded once more.
        Bytes raw(encoded.size());
        std::size_t length = 0;
        // This outer decoding ignores CR, LF and spaces, so a setting broken across lines still
        // decodes.
        if (sodium_base642bin(raw.data(), raw.size(), encoded.data(), encoded.size(), "\r\n ",
                              &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
            throw SignatureError("the update key is not a minisign public key");
        file_text.assign(raw.begin(), raw.begin() + static_cast<long>(length));
        const auto lines = lines_of(file_text);
        if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:"))
            throw SignatureError("the update key is not a minisign public key");
        key_line = lines[1];
    }
    Bytes raw;
    try {
        raw = decode_strict(key_line, 42, "the update key");
    } catch (const SignatureError&) {
        throw SignatureError("the update key is not a minisign public key");
    }
    // A public key is "Ed", the 8-byte key id, then the 32-byte Ed25519 key.
    if (raw[0] != 'E' || raw[1] != 'd')
        throw SignatureError("the update key is not an Ed25519 key");
    MinisignPublicKey key;
    std::copy_n(raw.begin() + 2, 8, key.key_id.begin());
    std::copy_n(raw.begin() + 10, 32, key.key.begin());
    return key;
}

MinisignSecretKey parse_secret_key(std::string_view file_text, std::string_view password) {
    need_sodium();
    const auto lines = lines_of(file_text);
    if (lines.size() < 2) throw SignatureError("the secret key file is not a minisign secret key");
    Bytes raw = decode_strict(lines[1], kSecretKeyFileBytes, "the secret key");
    if (raw[0] != 'E' || raw[1] != 'd' || raw[4] != 'B' || raw[5] != '2')
        throw SignatureError("the secret key file is not a minisign Ed25519 secret key");
    // The 104 bytes from offset 54 (8 id, 64 key, 32 checksum) are encrypted as one block by XOR
    // with the scrypt stream.
    std::uint8_t* const sealed = raw.data() + 54;  // key id, key, checksum
    if (raw[2] == 'S' && raw[3] == 'c') {
        if (password.empty())
            throw SignatureError("the secret key is encrypted: give its password");
        std::uint64_t ops = 0, mem = 0;
        // The ops and memory limits are little-endian 64-bit values at offsets 38 and 46.
        for (int i = 7; i >= 0; --i) ops = (ops << 8) | raw[38 + i];
        for (int i = 7; i >= 0; --i) mem = (mem << 8) | raw[46 + i];
        std::array<std::uint8_t, 104> stream{};
        if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(),
                                               password.size(), raw.data() + 6, ops,
                                               static_cast<std::size_t>(mem)) != 0)
            throw SignatureError("the secret key could not be decrypted");
        for (std::size_t i = 0; i < stream.size(); ++i) sealed[i] ^= stream[i];
        sodium_memzero(stream.data(), stream.size());
    } else if (raw[2] != 0 || raw[3] != 0) {
        throw SignatureError("the secret key uses an unknown encryption");
    }
    std::array<std::uint8_t, 32> checksum{};
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, checksum.size());
    // The BLAKE2b-256 checksum covers the two algorithm bytes plus key id and secret key; a wrong
    // password leaves garbage that fails this comparison.
    crypto_generichash_update(&state, raw.data(), 2);
    crypto_generichash_update(&state, sealed, 8 + 64);
    crypto_generichash_final(&state, checksum.data(), checksum.size());
    if (sodium_memcmp(checksum.data(), sealed + 72, checksum.size()) != 0)
        throw SignatureError("wrong password for the secret key, or the key is damaged");
    MinisignSecretKey key;
    std::copy_n(sealed, 8, key.key_id.begin());
    std::copy_n(sealed + 8, 64, key.key.begin());
    // The decrypted secret is wiped from the buffer once it has been copied into the returned key.
    sodium_memzero(raw.data(), raw.size());
    return key;
}

KeyPairFiles generate_key_pair() {
    need_sodium();
    std::array<std::uint8_t, 32> pk{};
    std::array<std::uint8_t, 64> sk{};
    std::array<std::uint8_t, 8> id{};
    crypto_sign_keypair(pk.data(), sk.data());
    randombytes_buf(id.data(), id.size());

    Bytes pub{'E', 'd'};
    pub.insert(pub.end(), id.begin(), id.end());
    pub.insert(pub.end(), pk.begin(), pk.end());

    Bytes sec{'E', 'd', 0, 0, 'B', '2'};
    // A zero KDF tag plus zero salt and limits gives the 54-byte header that `parse_secret_key`
    // treats as unencrypted.
    sec.resize(sec.size() + 32 + 8 + 8, 0);  // no salt or limits: not encrypted
    sec.insert(sec.end(), id.begin(), id.end());
    sec.insert(sec.end(), sk.begin(), sk.end());
    std::array<std::uint8_t, 32> checksum{};
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, checksum.size());
    // Computed over the same bytes `parse_secret_key` checks: algorithm tag, key id, secret key.
    crypto_generichash_update(&state, sec.data(), 2);
    crypto_generichash_update(&state, id.data(), id.size());
    crypto_generichash_update(&state, sk.data(), sk.size());
    crypto_generichash_final(&state, checksum.data(), checksum.size());
    sec.insert(sec.end(), checksum.begin(), checksum.end());
    sodium_memzero(sk.data(), sk.size());

    const std::string hex = key_id_hex(id);
    KeyPairFiles files{
        "untrusted comment: minisign public key " + hex + "\n" + encode(pub.data(), pub.size()) +
            "\n",
        "untrusted comment: minisign secret key\n" + encode(sec.data(), sec.size()) + "\n"};
    sodium_memzero(sec.data(), sec.size());
    return files;
}

std::string public_key_setting(std::string_view public_file) {
    return encode(reinterpret_cast<const std::uint8_t*>(public_file.data()), public_file.size());
}

std::string sign_file(const MinisignSecretKey& key, const std::filesystem::path& file,
                      std::string_view trusted_comment, bool legacy) {
    need_sodium();
    // The trusted comment occupies one line of the signature file, and `verify_file` reads it as
    // the third line, so line breaks are refused.
    if (trusted_comment.find('\n') != std::string_view::npos ||
        trusted_comment.find('\r') != std::string_view::npos)
        throw SignatureError("the trusted comment must be one line");
    const Bytes message = signed_message(file, !legacy);
    // "ED" marks a signature over the BLAKE2b-512 hash and "Ed" one over the raw bytes;
    // `verify_file` picks the message the same way.
    Bytes sig{'E', legacy ? std::uint8_t('d') : std::uint8_t('D')};
    sig.insert(sig.end(), key.key_id.begin(), key.key_id.end());
    sig.resize(sig.size() + 64);
    crypto_sign_detached(sig.data() + 10, nullptr, message.data(), message.size(), key.key.data());

    // The global signature covers the 64 signature bytes, without algorithm or key id, followed by
    // the trusted comment, binding the two together.
    Bytes global(sig.begin() + 10, sig.end());
    global.insert(global.end(), trusted_comment.begin(), trusted_comment.end());
    std::array<std::uint8_t, 64> global_sig{};
    crypto_sign_detached(global_sig.data(), nullptr, global.data(), global.size(), key.key.data());
    return "untrusted comment: signature from tarsel secret key\n" +
           encode(sig.data(), sig.size()) + "\ntrusted comment: " + std::string(trusted_comment) +
           "\n" + encode(global_sig.data(), global_sig.size()) + "\n";
}

std::string signature_file_text(std::string_view carried) {
    need_sodium();
    // Text already in signature-file form is returned unchanged; anything else must be base64 of
    // such a file.
    if (carried.starts_with("untrusted comment:")) return std::string(carried);
    // Decoded base64 is shorter than its text, so a buffer of the input's size always has room.
    std::string raw(carried.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<std::uint8_t*>(raw.data()), raw.size(), carried.data(),
                          carried.size(), "\r\n ", &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        throw SignatureError("the signature is not a minisign signature");
    raw.resize(length);
    return raw;
}

std::string verify_file(const MinisignPublicKey& key, std::string_view signature_file,
                        const std::filesystem::path& file) {
    need_sodium();
    const auto lines = lines_of(signature_file);
    constexpr std::string_view kTrusted = "trusted comment: ";
    // At least four lines are needed: untrusted comment, signature, trusted comment and global
    // signature.
    if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") ||
        !lines[2].starts_with(kTrusted))
        throw SignatureError("the signature is not a minisign signature");
    const Bytes sig = decode_strict(lines[1], 74, "the signature");
    const Bytes global_sig = decode_strict(lines[3], 64, "the signature's trusted comment");
    const bool prehashed = sig[0] == 'E' && sig[1] == 'D';
    if (sig[0] != 'E' || (sig[1] != 'd' && sig[1] != 'D'))
        throw SignatureError("the signature uses an unknown algorithm");
    // The key id is compared first, so a package signed by another key fails with that message
    // before any costly check.
    if (!std::equal(key.key_id.begin(), key.key_id.end(), sig.begin() + 2))
        throw SignatureError("the package was signed with another key");
    const Bytes message = signed_message(file, prehashed);
    if (crypto_sign_verify_detached(sig.data() + 10, message.data(), message.size(),
                                    key.key.data()) != 0)
        throw SignatureError("the package does not match its signature");
    // The comment is taken exactly as it stands after the prefix, since any change breaks the
    // global signature below.
    const std::string_view comment = lines[2].substr(kTrusted.size());
    Bytes global(sig.begin() + 10, sig.end());
    global.insert(global.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global_sig.data(), global.data(), global.size(),
                                    key.key.data()) != 0)
        throw SignatureError("the signature's trusted comment was altered");
    return std::string(comment);
}

}  // namespace tarsel::plugins
