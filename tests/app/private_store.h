// A D-Bus session bus of a test's own (dbus-daemon in a temporary folder), with an unlocked
// secret store in it (gnome-keyring's secrets component) or a silent one: a connection of the
// test's that owns the store's name, takes every call and answers none. Everything started
// here stops when its object goes.
#pragma once

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vornel_test {

// Starts a program with these extra environment entries; its standard input is `input` (then
// closed) and its output goes to `log`.
inline pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& input,
                   const std::string& log) {
    std::vector<std::string> entries = env;
    for (char** e = environ; *e; e++) {
        std::string entry = *e;
        bool replaced = false;
        for (const std::string& own : env)
            replaced |= entry.substr(0, entry.find('=') + 1) == own.substr(0, own.find('=') + 1);
        if (!replaced) entries.push_back(entry);
    }
    std::vector<char*> envp, args;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> owned = argv;
    for (std::string& a : owned) args.push_back(a.data());
    args.push_back(nullptr);
    int in[2];
    if (pipe(in) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    ssize_t written = input.empty() ? 0 : write(in[1], input.data(), input.size());
    (void)written;  // a daemon that read nothing reports it in the log
    close(in[1]);
    return pid;
}

inline void stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

// A session bus and an unlocked secret store of their own, in a temporary folder.
class private_store_t {
  public:
    std::string root, address, log;

    // The bus alone: a session with no secret store in it.
    bool start_bus() {
        char tmpl[] = "/tmp/vornel-keyring-XXXXXX";
        if (!mkdtemp(tmpl)) return false;
        root = tmpl;
        for (const char* d : {"home", "data", "config", "run"}) std::filesystem::create_directories(root + "/" + d);
        chmod((root + "/run").c_str(), 0700);
        log = root + "/daemons.log";
        address = "unix:path=" + root + "/bus";
        bus_ = start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address}, {}, "", log);
        return bus_ > 0 && wait_for([&] { return std::filesystem::exists(root + "/bus"); });
    }

    bool start_store() {
        if (!start_bus()) return false;
        // The keyring is made and unlocked with a throwaway password read from standard input.
        keyring_ =
            start({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                  {"DBUS_SESSION_BUS_ADDRESS=" + address, "HOME=" + root + "/home", "XDG_DATA_HOME=" + root + "/data",
                   "XDG_CONFIG_HOME=" + root + "/config", "XDG_RUNTIME_DIR=" + root + "/run"},
                  "throwaway", log);
        return keyring_ > 0;
    }

    ~private_store_t() {
        stop(keyring_);
        stop(bus_);
        if (!root.empty()) std::filesystem::remove_all(root);
    }

    template <typename F>
    static bool wait_for(F ready) {
        for (int i = 0; i < 300; i++) {
            if (ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

  private:
    pid_t bus_ = -1, keyring_ = -1;
};

// The silent store: owns "org.freedesktop.secrets" on the bus at `address`, counts the method
// calls that reach it and answers none.
class silent_store_t {
  public:
    std::atomic<int> calls{0};
    std::string error;

    bool start(const char* address) {
        GError* failed = nullptr;
        connection_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &failed);
        if (!connection_) return note(failed);
        g_dbus_connection_add_filter(connection_, swallow_calls, &calls, nullptr);
        GVariant* owned = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.secrets", 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000,
            nullptr, &failed);
        if (!owned) return note(failed);
        g_variant_unref(owned);
        return true;
    }
    ~silent_store_t() {
        if (connection_) g_object_unref(connection_);
    }

  private:
    GDBusConnection* connection_ = nullptr;

    bool note(GError* failed) {
        error = failed ? failed->message : "no reason given";
        if (failed) g_error_free(failed);
        return false;
    }
    static GDBusMessage* swallow_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer calls) {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
        ++*static_cast<std::atomic<int>*>(calls);
        g_object_unref(message);
        return nullptr;
    }
};

}  // namespace vornel_test
