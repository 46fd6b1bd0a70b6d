/*
 * Checks the updater's minisign signature code end to end, using fresh key pairs from
 * generate_key_pair. The first test signs one 200000-byte package in a fixed order for every case:
 * write the package, sign it, damage a copy of its bytes or its signature, write the copy back,
 * then verify. A case passes when verify_file returns the trusted comment, or when it throws a
 * SignatureError whose message holds the expected words. The second test covers the text forms
 * that keys and signatures are read from, and checks that malformed or altered ones are refused.
 */
#include "plugins/updater_signature.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "host_test_support.hpp"

namespace tarsel::plugins {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Writes in binary mode, so the bytes on disk are exactly `text`, with no newline translation.
void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The line of a signature file at `index`, with one character changed.
std::string flip_line(const std::string& sig, int index, std::size_t at) {
    // Splits on newlines, changes one character and joins the lines again, appending "\n" to every
    // line, including a last line that had none.
    std::vector<std::string> lines;
    std::stringstream in(sig);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Neither index nor position is checked, so both must fall inside the signature text.
    char& c = lines[index][at];
    // An 'A' becomes 'B' and any other character becomes 'A', so the character always changes.
    c = c == 'A' ? 'B' : 'A';
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// In the four-line minisign layout, index 1 is the signature line and index 3 is the global
// signature over the trusted comment; the flip_line cases use those two indexes.
TEST(UpdaterSignature, AcceptsOnlyAnUntouchedPackageSignedByTheTrustedKey) {
    TempDir dir;
    const KeyPairFiles trusted = generate_key_pair(), other = generate_key_pair();
    const MinisignPublicKey key = parse_public_key(public_key_setting(trusted.public_file));
    const MinisignSecretKey secret = parse_secret_key(trusted.secret_file);
    const std::string content(200000, 'x');
    const fs::path package = dir / "package.tar.gz";

    struct Case {
        const char* what;
        bool legacy;
        // Receives the package bytes and the signature text, and damages one of them in place.
        std::function<void(std::string& package, std::string& signature)> spoil;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {"good, prehashed", false, [](std::string&, std::string&) {}, nullptr},
        {"good, legacy", true, [](std::string&, std::string&) {}, nullptr},
        {"another key", false,
         [&](std::string&, std::string& sig) {
             // This signs the file on disk with the other key. At that point the file still holds
             // the untouched content written for this iteration, so only the key differs.
             sig = sign_file(parse_secret_key(other.secret_file), dir / "package.tar.gz", "t");
         },
         "signed with another key"},
        {"flipped byte in the package", false,
         [](std::string& pkg, std::string&) { pkg[1234] ^= 1; }, "does not match its signature"},
        {"flipped byte in the package, legacy", true,
         [](std::string& pkg, std::string&) { pkg[0] ^= 0x20; }, "does not match its signature"},
        {"flipped byte in the signature", false,
         [](std::string&, std::string& sig) { sig = flip_line(sig, 1, 40); },
         "does not match its signature"},
        {"truncated package", false,
         [](std::string& pkg, std::string&) { pkg.resize(pkg.size() / 2); },
         "does not match its signature"},
        {"truncated signature", false,
         [](std::string&, std::string& sig) { sig.resize(sig.size() - 30); }, "damaged"},
        {"trusted comment altered", false,
         [](std::string&, std::string& sig) { sig.replace(sig.find("release 1"), 9, "release 2"); },
         "trusted comment was altered"},
        {"global signature flipped", false,
         [](std::string&, std::string& sig) { sig = flip_line(sig, 3, 10); },
         "trusted comment was altered"},
        {"no signature at all", false, [](std::string&, std::string& sig) { sig.clear(); },
         "not a minisign signature"},
    };
    // SCOPED_TRACE attaches the case name to every failure inside the iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case may have left damaged bytes on disk, so the clean content is written
        // again before signing.
        write(package, content);
        // The comment "release 1" is what the good cases expect back and what the altered-comment
        // case searches for.
        std::string signature = sign_file(secret, package, "release 1", c.legacy);
        std::string bytes = content;
        c.spoil(bytes, signature);
        write(package, bytes);
        if (c.error == nullptr) {
            EXPECT_EQ(verify_file(key, signature, package), "release 1");
        } else {
            // A SignatureError counts only if its message holds the expected text. Any other
            // exception type leaves the test and fails it.
            try {
                verify_file(key, signature, package);
                ADD_FAILURE() << "accepted";
            } catch (const SignatureError& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
        }
    }
}

TEST(UpdaterSignature, ReadsKeysInTheirFileFormsAndRefusesOthers) {
    const KeyPairFiles pair = generate_key_pair();
    const std::string setting = public_key_setting(pair.public_file);
    // 152 base64 characters encode 114 bytes.
    EXPECT_EQ(setting.size(), 152u);  // the two-line file of a minisign key, base64-encoded
    // Takes the 56 characters that follow the first newline, which is the bare key line.
    const std::string key_line = pair.public_file.substr(pair.public_file.find('\n') + 1, 56);
    EXPECT_EQ(parse_public_key(setting).key, parse_public_key(key_line).key);
    // The refused forms are an empty string, plain words, and the setting and key line cut short.
    for (const std::string& bad : std::vector<std::string>{"", "not a key", setting.substr(0, 100),
                                                           key_line.substr(0, 40)}) {
        EXPECT_THROW(parse_public_key(bad), SignatureError) << bad;
    }
    // A secret key whose checksum does not hold is refused rather than used.
    std::string damaged = pair.secret_file;
    // Flips one bit 100 characters into the secret key file's second line.
    damaged[damaged.find('\n') + 100] ^= 1;
    EXPECT_THROW(parse_secret_key(damaged), SignatureError);
    // The update reply's form: the signature file base64-encoded.
    TempDir dir;
    write(dir / "p", "payload");
    const std::string sig = sign_file(parse_secret_key(pair.secret_file), dir / "p", "c");
    // signature_file_text accepts the signature either base64-wrapped, encoded here with
    // public_key_setting, or as plain text, and returns the plain file in both cases.
    EXPECT_EQ(signature_file_text(public_key_setting(sig)), sig);
    EXPECT_EQ(signature_file_text(sig), sig);
}

}  // namespace
}  // namespace tarsel::plugins
