// The secret store through libsecret (the desktop's Secret Service over the session bus). See
// secret_store_platform.h.
//
// Every call runs under one deadline: a watchdog cancels the GLib calls in flight, so a store
// that hangs costs at most STORE_DEADLINE, and only once: a store that let one call run out is not
// asked again for the rest of the run. Nothing here starts a daemon: the bus is used only
// when its address is known without autolaunch, the service only when it already owns its
// name, and searches never ask to unlock (a locked item or collection is "no store").
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/secret_store_platform.h"

namespace vornel {

namespace {

constexpr std::chrono::milliseconds STORE_DEADLINE{3000};
constexpr int NAME_CHECK_TIMEOUT_MS = 1000;
constexpr const char* SERVICE_NAME = "org.freedesktop.secrets";

// The item's schema: one attribute, the data folder's path.
const SecretSchema* vault_key_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.vornel.VaultKey";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "folder";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

// Cancels the operation's calls once the deadline passes; the watchdog thread owns nothing
// but the wait.
class deadline_t {
  public:
    deadline_t() : cancellable_(g_cancellable_new()) {
        watchdog_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!woken_.wait_for(lock, STORE_DEADLINE, [this] { return done_; })) {
                expired_ = true;
                g_cancellable_cancel(cancellable_);
            }
        });
    }
    ~deadline_t() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        woken_.notify_one();
        watchdog_.join();
        g_object_unref(cancellable_);
    }
    deadline_t(const deadline_t&) = delete;
    deadline_t& operator=(const deadline_t&) = delete;
    GCancellable* cancellable() const { return cancellable_; }
    bool expired() const { return expired_; }

  private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool done_ = false;
    std::atomic<bool> expired_{false};  // the watchdog cancelled the calls
    std::thread watchdog_;
};

// A store that let a call run out its deadline once is taken as silent for the rest of the run:
// each later call would cost the whole deadline again.
std::atomic<bool> store_silent{false};

// Notes a call whose deadline ran out.
void note_deadline(const deadline_t& deadline) {
    if (deadline.expired()) store_silent = true;
}

struct error_t {
    GError* error = nullptr;
    ~error_t() {
        if (error) g_error_free(error);
    }
    GError** out() { return &error; }
};

// The secret service, when one already runs on the session bus; null otherwise.
SecretService* running_service(GCancellable* cancellable) {
    error_t failed;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, failed.out());
    if (!bus) return nullptr;
    // Asking the service itself would let the bus start one from its activation files.
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", SERVICE_NAME), G_VARIANT_TYPE("(b)"),
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, NAME_CHECK_TIMEOUT_MS, cancellable, failed.out());
    g_object_unref(bus);
    if (!reply) return nullptr;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    if (!owned) return nullptr;
    return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, failed.out());
}

// Each call opens its own session with the service: one cached across calls would outlive a
// store that was restarted (a new login) and fail from then on.
void release(SecretService* service) {
    g_object_unref(service);
    secret_service_disconnect();
}

GHashTable* folder_attributes(std::string_view folder) {
    std::string path(folder);
    return secret_attributes_build(vault_key_schema(), "folder", path.c_str(), nullptr);
}

}  // namespace

#ifdef VORNEL_FUZZ_BUILD
fuzz_secret_store_t fuzz_secret_store;
#endif

bool p_store_askable() {
#ifdef VORNEL_FUZZ_BUILD
    if (fuzz_secret_store.active) return true;
#endif
    return !store_silent.load() && p_session_bus_reachable();
}

// Whether something takes a connection at the bus address. A session that ended leaves its
// address behind (a terminal multiplexer re-attached after the desktop logged out keeps it): its
// socket is gone, or refuses. Only the transport is opened, within the store's deadline; nothing
// is said on it; an address that holds the connection past the deadline counts as a silent store.
static bool p_bus_answers(const std::string& address) {
    deadline_t deadline;
    error_t failed;
    GIOStream* stream = g_dbus_address_get_stream_sync(address.c_str(), nullptr, deadline.cancellable(), failed.out());
    note_deadline(deadline);
    if (!stream) return false;
    g_object_unref(stream);
    return true;
}

bool p_session_bus_reachable() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) {
        if (std::string_view(address).find("autolaunch:") != std::string_view::npos) return false;
        return p_bus_answers(address);
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    std::string path = std::string(runtime) + "/bus";
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    gchar* escaped = g_dbus_address_escape_value(path.c_str());
    std::string bus = std::string("unix:path=") + escaped;
    g_free(escaped);
    return p_bus_answers(bus);
}

store_secret_t p_store_find_secret(std::string_view folder) {
#ifdef VORNEL_FUZZ_BUILD
    if (fuzz_secret_store.active) return fuzz_secret_store.found;
#endif
    store_secret_t out;
    out.silent = store_silent.load();
    if (!p_store_askable()) return out;
    deadline_t deadline;
    SecretService* service = running_service(deadline.cancellable());
    if (!service) {
        note_deadline(deadline);
        out.silent = deadline.expired();
        return out;
    }
    GHashTable* attributes = folder_attributes(folder);
    error_t failed;
    // No SECRET_SEARCH_UNLOCK: a locked item comes back without its secret, never with a prompt.
    GList* items =
        secret_service_search_sync(service, vault_key_schema(), attributes,
                                   static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                   deadline.cancellable(), failed.out());
    g_hash_table_unref(attributes);
    if (!failed.error) {
        out.answer = store_answer_t::NOT_FOUND;
        for (GList* at = items; at; at = at->next) {
            SecretItem* item = SECRET_ITEM(at->data);
            SecretValue* value = secret_item_get_locked(item) ? nullptr : secret_item_get_secret(item);
            if (!value) {
                out.answer = store_answer_t::NO_STORE;  // locked, or its secret could not be read
                continue;
            }
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            out.secret.assign(bytes, length);
            out.answer = store_answer_t::FOUND;
            secret_value_unref(value);
            break;
        }
    }
    g_list_free_full(items, g_object_unref);
    release(service);
    note_deadline(deadline);
    out.silent = out.answer == store_answer_t::NO_STORE;
    return out;
}

store_answer_t p_store_keep_secret(std::string_view folder, std::string_view secret) {
#ifdef VORNEL_FUZZ_BUILD
    if (fuzz_secret_store.active) {
        if (fuzz_secret_store.kept == store_answer_t::KEPT)
            fuzz_secret_store.found = {store_answer_t::FOUND, std::string(secret)};
        return fuzz_secret_store.kept;
    }
#endif
    if (!p_store_askable()) return store_answer_t::NO_STORE;
    deadline_t deadline;
    SecretService* service = running_service(deadline.cancellable());
    if (!service) {
        note_deadline(deadline);
        return store_answer_t::NO_STORE;
    }
    store_answer_t answer = store_answer_t::NO_STORE;
    error_t failed;
    // The default collection only when it exists and is open: creating or unlocking one prompts.
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.cancellable(), failed.out());
    if (collection && !secret_collection_get_locked(collection)) {
        GHashTable* attributes = folder_attributes(folder);
        SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        std::string label = "Vornel connections key (" + std::string(folder) + ")";
        SecretItem* item = secret_item_create_sync(collection, vault_key_schema(), attributes, label.c_str(), value,
                                                   SECRET_ITEM_CREATE_REPLACE, deadline.cancellable(), failed.out());
        secret_value_unref(value);
        g_hash_table_unref(attributes);
        if (item) {
            answer = store_answer_t::KEPT;
            g_object_unref(item);
        }
    }
    if (collection) g_object_unref(collection);
    release(service);
    note_deadline(deadline);
    return answer;
}

}  // namespace vornel
