// Runs against a real Secret Service: ctest starts this binary through
// with_secret_service.sh (a private session bus with an unlocked gnome-keyring), and once
// more on a bus that does not exist.
#include "platform/credential_store.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "shell/command_error.hpp"

namespace tarsel::platform {
namespace {

constexpr std::chrono::seconds kTimeout{20};

bool expect_no_service() { return std::getenv("TARSEL_EXPECT_NO_SECRET_SERVICE") != nullptr; }

class CredentialStore : public testing::Test {
protected:
    void SetUp() override {
        if (expect_no_service()) GTEST_SKIP() << "no Secret Service on this bus";
        delete_credential(item, kTimeout);
    }
    void TearDown() override {
        if (!expect_no_service()) delete_credential(item, kTimeout);
    }
    CredentialItem item = session_token_item();
};

TEST_F(CredentialStore, KeepsOneTokenThatIsReplacedAndDeleted) {
    EXPECT_EQ(read_credential(item, kTimeout), std::nullopt);
    const std::string tokens[] = {
        "tsk_first",
        "tsk_second replaces the first",
        std::string(16 * 1024, 'k'),
        "t\xc3\xa9l\xc3\xa9phone \xf0\x9f\x94\x91 with spaces, quotes \" and = & ?",
    };
    for (const std::string& token : tokens) {
        SCOPED_TRACE(token.substr(0, 40));
        write_credential(item, token, kTimeout);
        EXPECT_EQ(read_credential(item, kTimeout), token);
    }
    delete_credential(item, kTimeout);
    EXPECT_EQ(read_credential(item, kTimeout), std::nullopt);
    // Deleting what is not there is not an error.
    EXPECT_NO_THROW(delete_credential(item, kTimeout));
}

TEST_F(CredentialStore, ItemsOfAnotherSchemaAreSeparate) {
    const CredentialItem other{item.schema + ".other", "another item"};
    write_credential(item, "mine", kTimeout);
    write_credential(other, "theirs", kTimeout);
    delete_credential(other, kTimeout);
    EXPECT_EQ(read_credential(item, kTimeout), "mine");
    EXPECT_EQ(read_credential(other, kTimeout), std::nullopt);
}

TEST(CredentialStoreUnavailable, EveryCallFailsWithOneClearSentence) {
    if (!expect_no_service()) GTEST_SKIP() << "this bus has a Secret Service";
    const CredentialItem item = session_token_item();
    const std::string prefix = "The desktop's secret service is not available: ";
    const std::function<void()> calls[] = {
        [&] { read_credential(item, kTimeout); },
        [&] { write_credential(item, "tsk_x", kTimeout); },
        [&] { delete_credential(item, kTimeout); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "the call succeeded";
        } catch (const shell::CommandError& e) {
            const std::string message = e.what();
            EXPECT_TRUE(message.starts_with(prefix)) << message;
            EXPECT_GT(message.size(), prefix.size()) << message;
            EXPECT_EQ(message.find("tsk_x"), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace tarsel::platform
