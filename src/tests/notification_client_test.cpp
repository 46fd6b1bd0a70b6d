#include "plugins/notification_client.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host_test_support.hpp"
#include "platform/session_bus.hpp"
#include "shell/glib_ptr.hpp"

namespace tarsel::plugins {
namespace {

std::string printed(GVariant* floating) {
    const shell::GVariantPtr value = shell::adopt_variant(floating);
    const shell::GCharPtr text(g_variant_print(value.get(), TRUE));
    return text.get();
}

TEST(NotificationPayload, CarriesTheAppNameAndASoundHintOnlyWhenAsked) {
    const struct {
        NotificationRequest request;
        const char* expected;
    } cases[] = {
        {{"Build done", "All green", "message-new-instant", ""},
         "('TarselSpace', uint32 0, '', 'Build done', 'All green', @as [], "
         "{'sound-name': <'message-new-instant'>}, -1)"},
        {{"Agent waiting", "", "", "dialog-information"},
         "('TarselSpace', uint32 0, 'dialog-information', 'Agent waiting', '', @as [], "
         "@a{sv} {}, -1)"},
    };
    for (const auto& c : cases) EXPECT_EQ(printed(notify_parameters(c.request)), c.expected);
}

// A private dbus-daemon with no services to start: whatever owns a name there, the test
// put there.
class PrivateBus {
public:
    PrivateBus() {
        const auto config = dir_ / "bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                                 "Configuration 1.0//EN\" "
                                 "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                                 "<busconfig><type>session</type><listen>unix:dir="
                              << dir_.path().string()
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                                 "<allow own=\"*\"/></policy>"
                                 "</busconfig>";
        const std::string config_arg = "--config-file=" + config.string();
        const gchar* argv[] = {"dbus-daemon", config_arg.c_str(), "--nofork", "--print-address=1",
                               nullptr};
        GError* error = nullptr;
        gint out = -1;
        if (!g_spawn_async_with_pipes(
                nullptr, const_cast<gchar**>(argv), nullptr,
                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                         G_SPAWN_STDERR_TO_DEV_NULL),
                nullptr, nullptr, &pid_, nullptr, &out, nullptr, &error))
            throw std::runtime_error(std::string("dbus-daemon: ") + error->message);
        std::string line;
        char c = 0;
        while (::read(out, &c, 1) == 1 && c != '\n') line += c;
        ::close(out);
        address_ = line;
        if (address_.empty()) throw std::runtime_error("dbus-daemon printed no address");
    }
    ~PrivateBus() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

    GDBusConnection* connect(GError** error) const {
        return g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, error);
    }

private:
    test::TempDir dir_;
    GPid pid_ = 0;
    std::string address_;
};

std::vector<std::string> notification_lines(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[notification] ", 0) == 0) out.push_back(line);
    return out;
}

class NotificationBus : public ::testing::Test {
protected:
    PrivateBus bus_;
    NotificationClient::BusSource source_ = [this](GError** error) { return bus_.connect(error); };
};

TEST_F(NotificationBus, WithoutAServiceNothingIsGrantedAndFailuresAreOneLine) {
    NotificationClient client(source_, 2000);
    EXPECT_FALSE(client.reachable());
    ::testing::internal::CaptureStderr();
    client.notify({"one", "", "", ""}, 1);
    client.notify({"two", "", "", ""}, 2);
    const auto lines = notification_lines(::testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("org.freedesktop.Notifications"), std::string::npos) << lines[0];
    EXPECT_TRUE(client.active().empty());
}

TEST_F(NotificationBus, AnUnreachableBusIsOneLineToo) {
    NotificationClient client(
        [](GError** error) -> GDBusConnection* {
            g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no bus here");
            return nullptr;
        },
        2000);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(client.reachable());
    client.notify({"one", "", "", ""}, std::nullopt);
    const auto lines = notification_lines(::testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[notification] the session bus cannot be reached: no bus here");
}

// A service that holds the name but never answers: the call gives up after the timeout.
TEST_F(NotificationBus, ASilentServiceTimesOut) {
    GError* error = nullptr;
    GDBusConnection* service = bus_.connect(&error);
    ASSERT_NE(service, nullptr) << error->message;
    static const char* kXml =
        "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
        "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' "
        "direction='in'/>"
        "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' "
        "direction='out'/>"
        "</method></interface></node>";
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable{
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer) { g_object_unref(invocation); },
        nullptr,
        nullptr,
        {}};
    // Calls are dispatched to a context nobody runs: none is ever answered.
    GMainContext* never_run = g_main_context_new();
    g_main_context_push_thread_default(never_run);
    const guint object =
        g_dbus_connection_register_object(service, "/org/freedesktop/Notifications",
                                          node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
    g_main_context_pop_thread_default(never_run);
    ASSERT_NE(object, 0u);
    ASSERT_TRUE(platform::call_method(service, platform::bus_daemon("RequestName"),
                                      g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
                                      nullptr, 2000, nullptr));

    NotificationClient client(source_, 300);
    EXPECT_TRUE(client.reachable());
    ::testing::internal::CaptureStderr();
    client.notify({"late", "", "", ""}, 1);
    const auto lines = notification_lines(::testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[notification] not shown: Timeout was reached");

    g_dbus_connection_unregister_object(service, object);
    g_dbus_node_info_unref(node);
    g_dbus_connection_close_sync(service, nullptr, nullptr);
    g_object_unref(service);
    g_main_context_unref(never_run);
}

}  // namespace
}  // namespace tarsel::plugins
