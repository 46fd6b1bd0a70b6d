// Runs against a real Secret Service: ctest starts this binary through
// with_secret_service.sh (a private session bus with an unlocked gnome-keyring), once more
// on a bus that does not exist, and once on a bus where the service never answers.
// TARSEL_SECRET_SERVICE ("real", "none" or "silent") says which, and the other tests skip.
#include "platform/credential_store.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "shell/command_error.hpp"
#include "shell/glib_ptr.hpp"

namespace tarsel::platform {
namespace {

// A generous deadline for each call to the real service; the silent-service test passes its own
// short one instead.
constexpr std::chrono::seconds kTimeout{20};

// An unset or empty variable counts as "real", so running the binary on its own expects a working
// service.
std::string service_mode() {
    const char* mode = std::getenv("TARSEL_SECRET_SERVICE");
    return mode && *mode ? mode : "real";
}

// GTEST_SKIP returns from the function it appears in, so placed first in a test or in SetUp it
// stops everything after it in the other modes.
#define REQUIRE_SERVICE(mode) \
    if (service_mode() != (mode)) GTEST_SKIP() << "the Secret Service here is " << service_mode()

class CredentialStore : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_SERVICE("real");
        // Removes any token left by an earlier run, so each test starts with no item stored.
        delete_credential(item, kTimeout);
    }
    void TearDown() override {
        // TearDown still runs after SetUp skipped. It therefore checks the mode itself rather than
        // calling the store where the service is missing or silent.
        if (service_mode() == "real") delete_credential(item, kTimeout);
    }
    CredentialItem item = session_token_item();
};

TEST_F(CredentialStore, KeepsOneTokenThatIsReplacedAndDeleted) {
    EXPECT_EQ(read_credential(item, kTimeout), std::nullopt);
    // The tokens cover a plain value, a replacement, a 16 KiB value, and UTF-8 text with spaces,
    // quotes and query-string characters. Each write must replace the previous value, and the read
    // that follows must return it unchanged.
    const std::string tokens[] = {
        "tsk_first",
        "tsk_second replaces the first",
        std::string(16 * 1024, 'k'),
        "t\xc3\xa9l\xc3\xa9phone \xf0\x9f\x94\x91 with spaces, quotes \" and = & ?",
    };
    for (const std::string& token : tokens) {
        // Only the first 40 characters go into the trace, so the 16 KiB token does not flood a
        // failure report.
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
    // A second item whose schema name differs only by a suffix. Writing and deleting it must not
    // touch the first item's value.
    const CredentialItem other{item.schema + ".other", "another item"};
    write_credential(item, "mine", kTimeout);
    write_credential(other, "theirs", kTimeout);
    delete_credential(other, kTimeout);
    EXPECT_EQ(read_credential(item, kTimeout), "mine");
    EXPECT_EQ(read_credential(other, kTimeout), std::nullopt);
}

TEST(CredentialStoreUnavailable, EveryCallFailsWithOneClearSentence) {
    REQUIRE_SERVICE("none");
    const CredentialItem item = session_token_item();
    const std::string prefix = "The desktop's secret service is not available: ";
    // Each of the three calls must throw CommandError. The message must start with the prefix and
    // add a reason after it, and it must never contain the token being written.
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

// Holds the service's name on the bus and drops every call made to it.
GDBusMessage* swallow_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    // Only incoming method calls are dropped; replies and signals pass on, so the connection can
    // still finish its own RequestName call. A GDBus filter owns the message it is given, hence
    // the unref before returning null to drop it.
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

TEST(CredentialStoreSilent, ACallThatGetsNoAnswerFailsAtItsDeadline) {
    REQUIRE_SERVICE("silent");
    shell::GErrorHolder error;
    // A separate connection that will hold the Secret Service name without ever answering.
    auto owner = shell::GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    ASSERT_TRUE(owner) << error.message();
    // The filter is installed before the name is claimed, so no call addressed to the name can get
    // through and be answered.
    g_dbus_connection_add_filter(owner.get(), swallow_calls, nullptr, nullptr);
    // Claims the Secret Service's well-known name on this bus, so read_credential's calls are
    // routed to this connection and swallowed.
    auto reply = shell::adopt_variant(g_dbus_connection_call_sync(
        owner.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
    ASSERT_TRUE(reply) << error.message();

    // The elapsed time is measured so a call that hangs well past its 2 second deadline fails the
    // test; the 10 second bound leaves slack for a slow machine.
    const auto started = std::chrono::steady_clock::now();
    try {
        read_credential(session_token_item(), std::chrono::seconds(2));
        ADD_FAILURE() << "the call succeeded";
    } catch (const shell::CommandError& e) {
        // The message names the deadline that ran out, in seconds.
        EXPECT_STREQ(e.what(),
                     "The desktop's secret service is not available: it did not answer within 2 "
                     "seconds");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace tarsel::platform
