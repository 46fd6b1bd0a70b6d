// Release signing: makes a key pair and signs packages in the minisign format the updater
// verifies. The secret key stays with whoever releases; nothing here stores one.
//   tarsel-sign keygen --secret-key FILE --public-key FILE
//   tarsel-sign sign --secret-key FILE [--trusted-comment TEXT] [--legacy] PACKAGE...
//   tarsel-sign verify --public-key FILE PACKAGE
// An encrypted secret key's password is read from TARSEL_SIGNING_PASSWORD.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/updater_signature.hpp"

namespace {

using namespace tarsel::plugins;

// Exit code 2 marks wrong usage. Code 1 is kept for failures while running.
int usage() {
    std::cerr << "usage: tarsel-sign keygen --secret-key FILE --public-key FILE\n"
                 "       tarsel-sign sign --secret-key FILE [--trusted-comment TEXT] [--legacy] "
                 "PACKAGE...\n"
                 "       tarsel-sign verify --public-key FILE PACKAGE\n";
    return 2;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates `path` with `mode`, never replacing a file that is there.
void write_new(const std::string& path, const std::string& text, mode_t mode) {
    // The umask is cleared so that `mode` is applied exactly, for example 0600 for the secret key.
    // It is restored right after the open, whether or not the open succeeded.
    const mode_t old = ::umask(0);
    std::FILE* file = nullptr;
    if (const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode); fd >= 0)
        file = ::fdopen(fd, "w");
    ::umask(old);
    if (!file) throw std::runtime_error("cannot create " + path + " (it may exist already)");
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose also closes the descriptor. A short write or a failed close both count as failure.
    if (std::fclose(file) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    const std::string command = args.front();
    std::string secret, pub, comment;
    bool legacy = false;
    std::vector<std::string> files;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option given as the last argument has no value. It then falls through to the "--"
        // check and gets the usage text.
        const bool has_value = i + 1 < args.size();
        if (a == "--secret-key" && has_value)
            secret = args[++i];
        else if (a == "--public-key" && has_value)
            pub = args[++i];
        else if (a == "--trusted-comment" && has_value)
            comment = args[++i];
        else if (a == "--legacy")
            legacy = true;
        else if (a.starts_with("--"))
            return usage();
        else
            files.push_back(a);
    }
    try {
        // keygen takes no package arguments.
        if (command == "keygen" && !secret.empty() && !pub.empty() && files.empty()) {
            const KeyPairFiles pair = generate_key_pair();
            // The secret key is written first. If writing the public key then fails, the secret
            // key file already exists.
            write_new(secret, pair.secret_file, 0600);
            write_new(pub, pair.public_file, 0644);
            // Prints the single-line key setting, the base64 form that parse_public_key also
            // accepts.
            std::cout << public_key_setting(pair.public_file) << "\n";
            return 0;
        }
        if (command == "sign" && !secret.empty() && !files.empty()) {
            const char* password = std::getenv("TARSEL_SIGNING_PASSWORD");
            const MinisignSecretKey key =
                parse_secret_key(read_text(secret), password ? password : "");
            for (const auto& file : files) {
                std::string trusted = comment;
                // By default the trusted comment is, for example, "timestamp:<seconds since
                // epoch>\tfile:package.tar.gz", which binds the signature to the package's base
                // name.
                if (trusted.empty())
                    trusted = "timestamp:" + std::to_string(std::time(nullptr)) +
                              "\tfile:" + std::filesystem::path(file).filename().string();
                // Signatures go next to each package as PACKAGE.minisig. If one package fails, the
                // ones before it stay signed and the command exits with 1.
                write_new(file + ".minisig", sign_file(key, file, trusted, legacy), 0644);
            }
            return 0;
        }
        if (command == "verify" && !pub.empty() && files.size() == 1) {
            const std::string text = read_text(pub);
            const auto key = parse_public_key(
                text.starts_with("untrusted comment:") ? public_key_setting(text) : text);
            const std::string comment =
                verify_file(key, read_text(files[0] + ".minisig"), files[0]);
            std::cout << "trusted comment: " << comment << "\n";
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "tarsel-sign: " << e.what() << "\n";
        return 1;
    }
    // Reached for an unknown command, or when the options or file count do not fit the command.
    return usage();
}
