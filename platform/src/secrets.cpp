/*
 * Wraps libsodium for the server's secrets: random hex ids, unkeyed BLAKE2b token hashes compared
 * in constant time, argon2id password strings, and display masks for provider keys. SecretBox
 * loads or creates a 32-byte key file and seals values as a random nonce followed by authenticated
 * ciphertext. init_sodium has to succeed before the other functions here are used.
 */
#include "secrets.hpp"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tarsel::platform {
namespace {

std::string errno_text() { return std::strerror(errno); }

// Owns a file descriptor; closes it on every path.
struct Fd {
    int fd;
    // Closes the descriptor on destruction, so each throw in load_or_create releases it; a
    // negative fd is left alone.
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

void init_sodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    // bin2hex needs two characters per byte plus a terminating NUL, and that extra byte is then
    // dropped, so 16 bytes give 32 hex characters.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
    hex.pop_back();
    return hex;
}

std::string token_hash(std::string_view token) {
    std::string hash(crypto_generichash_BYTES, '\0');
    // No key is passed, so the same token always hashes to the same bytes and can be looked up by
    // its hash.
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                       reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    return hash;
}

bool same_hash(std::string_view a, std::string_view b) {
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

PasswordCost PasswordCost::interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::lowest() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

std::string hash_password(std::string_view password, PasswordCost cost) {
    char out[crypto_pwhash_STRBYTES];
    // A failure here is reported as running out of memory, the usual reason for the memory cost
    // requested.
    if (crypto_pwhash_str(out, password.data(), password.size(), cost.ops, cost.memory) != 0) {
        throw std::runtime_error("out of memory while hashing a password");
    }
    return out;
}

bool password_matches(const std::string& stored_hash, std::string_view password) {
    return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

std::string mask_key(std::string_view key) {
    // Long keys keep their vendor prefix and last four characters; short ones show nothing.
    if (key.size() < 16) return "••••";
    // For example, a 20-character key abcdefghijklmnopqrst shows as abc…qrst.
    return std::string(key.substr(0, 3)) + "…" + std::string(key.substr(key.size() - 4));
}

SecretBox SecretBox::load_or_create(const std::filesystem::path& path) {
    SecretBox box;
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    // Only a missing file leads to a new key; any other open error is reported below instead of
    // replacing the file.
    if (file.fd < 0 && errno == ENOENT) {
        randombytes_buf(box.key_.data(), box.key_.size());
        // O_EXCL refuses to overwrite a file that already exists at this path.
        Fd created{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
        if (created.fd < 0) throw std::runtime_error("cannot create " + path.string() + ": " + errno_text());
        // A short write or a failed fsync throws, so the service does not start with a key that
        // did not reach the disk.
        if (::write(created.fd, box.key_.data(), box.key_.size()) !=
                static_cast<ssize_t>(box.key_.size()) ||
            ::fsync(created.fd) != 0) {
            throw std::runtime_error("cannot write " + path.string() + ": " + errno_text());
        }
        return box;
    }
    if (file.fd < 0) throw std::runtime_error("cannot read " + path.string() + ": " + errno_text());
    struct stat info{};
    if (::fstat(file.fd, &info) != 0) throw std::runtime_error("cannot stat " + path.string() + ": " + errno_text());
    // Any permission bit for group or others, even execute, rejects the file.
    if ((info.st_mode & 077) != 0) {
        throw std::runtime_error(path.string() + " is readable by other users; run chmod 600 on it");
    }
    // The size is checked before reading, so a longer file cannot pass on its first 32 bytes.
    if (info.st_size != static_cast<off_t>(box.key_.size()) ||
        ::read(file.fd, box.key_.data(), box.key_.size()) != static_cast<ssize_t>(box.key_.size())) {
        throw std::runtime_error(path.string() + " is not a server key (expected 32 bytes)");
    }
    return box;
}

std::string SecretBox::seal(std::string_view plain) const {
    // Layout is the nonce, then the MAC and ciphertext: with a 24-byte nonce and a 16-byte MAC, a
    // 10-byte secret seals to 50 bytes.
    std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                          nonce, key_.data());
    return out;
}

std::optional<std::string> SecretBox::open(std::string_view sealed) const {
    // This length check keeps cipher_size minus the MAC size below from wrapping around on a short
    // input.
    if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
    const std::size_t cipher_size = sealed.size() - crypto_secretbox_NONCEBYTES;
    std::string plain(cipher_size - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES, cipher_size, nonce,
                                   key_.data()) != 0) {
        return std::nullopt;
    }
    return plain;
}

}  // namespace tarsel::platform
