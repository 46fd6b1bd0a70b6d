// The credential store on Linux: the desktop's Secret Service, through libsecret.
#include <libsecret/secret.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "build_config.hpp"
#include "platform/credential_store.hpp"
#include "shell/command_error.hpp"
#include "shell/glib_ptr.hpp"

namespace tarsel::platform {
namespace {

// Every call matches on this one attribute/value pair, so only the schema name from the
// CredentialItem tells items apart.
constexpr const char* kAttribute = "item";
constexpr const char* kAttributeValue = "session-token";
constexpr const char* kUnavailable = "The desktop's secret service is not available: ";

// Cancels the store call it guards when the call outlives `timeout`.
class Deadline {
public:
    // The watcher thread starts at once and sleeps up to `timeout` on done_cv_; if the destructor
    // has not set done_ by then, it records expiry and cancels, so the pending sync call returns
    // with an error.
    explicit Deadline(std::chrono::milliseconds timeout)
        : cancellable_(shell::GObjectPtr<GCancellable>::adopt(g_cancellable_new())),
          watcher_([this, timeout] {
              std::unique_lock lock(mutex_);
              // The predicate form is false only on a real timeout with done_ still unset, and it
              // also covers a notify sent before the wait began.
              if (!done_cv_.wait_for(lock, timeout, [this] { return done_; })) {
                  expired_ = true;
                  g_cancellable_cancel(cancellable_.get());
              }
          }) {}
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    // done_ is set under the lock before notifying so the watcher cannot miss it; join keeps the
    // thread from touching members after they are destroyed.
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        watcher_.join();
    }

    GCancellable* cancellable() const { return cancellable_.get(); }
    // Locked because the watcher thread writes expired_.
    bool expired() {
        std::lock_guard lock(mutex_);
        return expired_;
    }

private:
    shell::GObjectPtr<GCancellable> cancellable_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    bool expired_ = false;
    // Declared last so it is constructed after the cancellable, mutex, condition variable and
    // flags its lambda uses.
    std::thread watcher_;
};

// libsecret keeps a pointer to the schema for the life of the call only.
struct Schema {
    // `name` owns the characters schema.name points at; copying is deleted because a copy's
    // schema.name would still point into the original.
    explicit Schema(const CredentialItem& item) : name(item.schema) {
        schema.name = name.c_str();
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0] = {kAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        // The entry with a null name ends the attribute list.
        schema.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    }
    Schema(const Schema&) = delete;
    Schema& operator=(const Schema&) = delete;
    std::string name;
    SecretSchema schema{};
};

// Expiry is checked first because a cancelled call also sets `error`, whose message would only
// report the cancellation; the timeout is shown in whole seconds, so 1500 ms reads as 1.
[[noreturn]] void fail(Deadline& deadline, const shell::GErrorHolder& error,
                       std::chrono::milliseconds timeout) {
    if (deadline.expired())
        throw shell::CommandError(std::string(kUnavailable) + "it did not answer within " +
                                  std::to_string(timeout.count() / 1000) + " seconds");
    throw shell::CommandError(std::string(kUnavailable) +
                              (error ? error.message() : "it did not keep the item"));
}

struct SecretFree {
    void operator()(gchar* p) const { secret_password_free(p); }
};

}  // namespace

CredentialItem session_token_item() {
    return {std::string(build::kBundleId) + ".session", "TarselSpace session token"};
}

std::optional<std::string> read_credential(const CredentialItem& item,
                                           std::chrono::milliseconds timeout) {
    Schema schema(item);
    // Built right before the call and destroyed on return or throw, which stops its watcher
    // thread.
    Deadline deadline(timeout);
    shell::GErrorHolder error;
    std::unique_ptr<gchar, SecretFree> secret(secret_password_lookup_sync(
        &schema.schema, deadline.cancellable(), error.out(), kAttribute, kAttributeValue, nullptr));
    if (error) fail(deadline, error, timeout);
    // No error and no secret means no item matched.
    if (!secret) return std::nullopt;
    return std::string(secret.get());
}

void write_credential(const CredentialItem& item, const std::string& secret,
                      std::chrono::milliseconds timeout) {
    Schema schema(item);
    Deadline deadline(timeout);
    shell::GErrorHolder error;
    const bool stored = secret_password_store_sync(
        &schema.schema, SECRET_COLLECTION_DEFAULT, item.label.c_str(), secret.c_str(),
        deadline.cancellable(), error.out(), kAttribute, kAttributeValue, nullptr);
    // A false result without an error still fails, with the generic message.
    if (error || !stored) fail(deadline, error, timeout);
}

void delete_credential(const CredentialItem& item, std::chrono::milliseconds timeout) {
    Schema schema(item);
    Deadline deadline(timeout);
    shell::GErrorHolder error;
    // False without an error only means there was nothing to delete.
    secret_password_clear_sync(&schema.schema, deadline.cancellable(), error.out(), kAttribute,
                               kAttributeValue, nullptr);
    if (error) fail(deadline, error, timeout);
}

}  // namespace tarsel::platform
