// The machine key's secret in the user's secret store: a private, unlocked secret store
// (gnome-keyring's secrets component on a D-Bus session bus of its own, both started here and
// stopped at the end) holds it and the data folder does not; a copied folder, another
// computer's identity and another user's store don't open the vault; with no store answering
// the sealed key file takes its place and says so once; and that file moves into the store
// as soon as one answers.
//
// The other user runs as a child process (this program again, with its own store), because
// GLib keeps one session bus per process.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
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

#include "app/connection_store.h"
#include "app/problems.h"
#include "app/secret_store_platform.h"
#include "app/sources.h"
#include "data_folder.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace vornel;
using vornel_test::contents;

namespace {

constexpr const char* IDENTITY = "0123456789abcdef0123456789abcdef";
constexpr const char* CHILD_FOLDER = "VORNEL_SECRET_STORE_CHILD_FOLDER";
constexpr const char* CHILD_BARE_BUS = "VORNEL_SECRET_STORE_CHILD_BARE_BUS";
constexpr const char* CHILD_SILENT_BUS = "VORNEL_SECRET_STORE_CHILD_SILENT_BUS";

// Starts a program with these extra environment entries; its standard input is `input` (then
// closed) and its output goes to `log`.
pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& input,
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

void stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

// This program again, as a child with these extra environment entries and its output in `log`;
// true when its one test passed.
bool child_passes(const std::string& test, const std::vector<std::string>& env, const std::string& log) {
    std::string self = fs::read_symlink("/proc/self/exe").string();
    pid_t child = start({self, "--gtest_filter=" + test}, env, "", log);
    if (child < 0) return false;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           contents(log).find("[  PASSED  ] 1 test") != std::string::npos;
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
        for (const char* d : {"home", "data", "config", "run"}) fs::create_directories(root + "/" + d);
        chmod((root + "/run").c_str(), 0700);
        log = root + "/daemons.log";
        address = "unix:path=" + root + "/bus";
        bus_ = start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address}, {}, "", log);
        return bus_ > 0 && wait_for([&] { return fs::exists(root + "/bus"); });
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
        if (!root.empty()) fs::remove_all(root);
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

// The store answers once its daemon owns its name and has made the default keyring.
bool store_answers() {
    return private_store_t::wait_for([] { return p_store_keep_secret("/probe", "probe") == store_answer_t::KEPT; });
}

// One store for the suite: GLib keeps this process's session bus once it has connected.
class SecretStore : public vornel_test::data_folder_test {
  protected:
    static inline private_store_t* store = nullptr;
    static void SetUpTestSuite() {
        store = new private_store_t;
        if (!store->start_store()) ADD_FAILURE() << "the private store did not start";
    }
    static void TearDownTestSuite() {
        delete store;
        store = nullptr;
    }
    void SetUp() override {
        data_folder_test::SetUp();
        override_machine_hardware_id(IDENTITY, true);
        reset_connection_store();
        connection_sessions.clear();
        take_notifications();
        env.set("DBUS_SESSION_BUS_ADDRESS", store->address.c_str());
        env.set("XDG_RUNTIME_DIR", nullptr);
        ASSERT_TRUE(store_answers()) << contents(store->log);
    }
    void TearDown() override {
        override_machine_hardware_id("", false);
        reset_connection_store();
        connection_sessions.clear();
        data_folder_test::TearDown();
    }
    // One connection with a known password, saved under a new machine key.
    void save_first_vault() {
        reset_connection_store();
        connection_sessions.clear();
        connections_loaded = true;
        add_connection("first", zevod::engine_t::MARIADB, "db.example", 3306, "ann", "s3cret-pw", false, false, false,
                       "c-1");
        ASSERT_TRUE(save_connections(false).ok);
    }
    // The data folder's files, all of them, as one text.
    std::string folder_bytes(const std::string& folder) {
        std::string all;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file()) all += contents(e.path().string());
        return all;
    }
};

TEST_F(SecretStore, MachineKeyLivesInTheStoreAndOpensOnlyThisFolderForThisUser) {
    save_first_vault();
    EXPECT_FALSE(fs::exists(key_file_path()));
    for (const notification_t& n : take_notifications()) EXPECT_TRUE(n.close) << n.text;
    store_secret_t kept = p_store_find_secret(dir);
    ASSERT_EQ(kept.answer, store_answer_t::FOUND);
    EXPECT_EQ(kept.secret.size(), 64u);
    EXPECT_EQ(folder_bytes(dir).find(kept.secret), std::string::npos);
    EXPECT_EQ(machine_key(false).secret, kept.secret + ":" + IDENTITY);
    machine_vault_t opened = open_machine_vault(connections_path());
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_NE(opened.text.find("s3cret-pw"), std::string::npos);

    // A copy of the folder elsewhere finds no key: the store's item names the folder.
    std::string copy = dir + "-copy";
    fs::copy(dir, copy, fs::copy_options::recursive);
    {
        vornel_test::environment_t moved;
        moved.set("VORNEL_DIR", copy.c_str());
        machine_vault_t r = open_machine_vault(connections_path());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, copy + "/vault.key is missing");
        EXPECT_FALSE(fs::exists(copy + "/vault.key"));
    }
    fs::remove_all(copy);

    // Another computer's identity: the key is found but derives another vault key.
    override_machine_hardware_id("another computer", true);
    machine_vault_t foreign = open_machine_vault(connections_path());
    EXPECT_FALSE(foreign.ok);
    EXPECT_NE(foreign.error.find("saved on another computer"), std::string::npos) << foreign.error;
    override_machine_hardware_id(IDENTITY, true);

    // Another user: the same folder, read through a store of its own, doesn't open.
    private_store_t other;
    ASSERT_TRUE(other.start_store()) << contents(other.log);
    EXPECT_TRUE(child_passes("SecretStoreChild.OtherUserFindsNoKey",
                             {"DBUS_SESSION_BUS_ADDRESS=" + other.address, std::string(CHILD_FOLDER) + "=" + dir},
                             other.log))
        << contents(other.log);
}

TEST_F(SecretStore, WithoutAStoreTheKeyFileServesAndMovesInLater) {
    {
        // No session bus: the store is never asked, and the sealed key file takes its place.
        vornel_test::environment_t no_bus;
        no_bus.set("DBUS_SESSION_BUS_ADDRESS", nullptr);
        no_bus.set("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ(p_store_find_secret(dir).answer, store_answer_t::NO_STORE);
        save_first_vault();
        ASSERT_TRUE(fs::exists(key_file_path()));
        EXPECT_EQ(contents(key_file_path()).substr(0, 7), "sealed:");
        // Said once: a later save, and a new key from the same file, say nothing more.
        vault_key_ready = false;
        ASSERT_TRUE(save_connections(false).ok);
        std::vector<std::string> notices;
        for (const notification_t& n : take_notifications())
            if (!n.close) notices.push_back(n.text);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], key_file_fallback_notice(key_file_path()));
        EXPECT_NE(notices[0].find("protected only by that file's permissions"), std::string::npos);
        ASSERT_TRUE(open_machine_vault(connections_path()).ok);
    }
    EXPECT_EQ(p_store_find_secret(dir).answer, store_answer_t::NOT_FOUND);

    // A store answers: the file's secret is kept there, the file goes, the vault still opens.
    secret_t before = [] {
        vornel_test::environment_t no_bus;
        no_bus.set("DBUS_SESSION_BUS_ADDRESS", nullptr);
        no_bus.set("XDG_RUNTIME_DIR", nullptr);
        return key_file_secret();
    }();
    ASSERT_TRUE(before.ok);
    machine_vault_t opened = open_machine_vault(connections_path());
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_FALSE(fs::exists(key_file_path()));
    store_secret_t kept = p_store_find_secret(dir);
    ASSERT_EQ(kept.answer, store_answer_t::FOUND);
    EXPECT_EQ(kept.secret, before.secret);
    for (const notification_t& n : take_notifications()) EXPECT_TRUE(n.close) << n.text;
    reset_connection_store();
    ASSERT_TRUE(open_machine_vault(connections_path()).ok);
}

// A session bus whose store is not running: the answer is "no store", at once, and the bus is
// never asked to start one (the system's activation files would let it).
TEST(SecretStoreBus, NoStoreRunningStartsNone) {
    private_store_t bare;
    ASSERT_TRUE(bare.start_bus()) << contents(bare.log);
    EXPECT_TRUE(child_passes("SecretStoreChild.BareBusAnswersNoStore",
                             {"DBUS_SESSION_BUS_ADDRESS=" + bare.address, std::string(CHILD_BARE_BUS) + "=1"},
                             bare.log))
        << contents(bare.log);
    EXPECT_EQ(contents(bare.log).find("Activating"), std::string::npos) << contents(bare.log);
}

TEST(SecretStoreChild, BareBusAnswersNoStore) {
    if (!getenv(CHILD_BARE_BUS)) GTEST_SKIP() << "run by SecretStoreBus.NoStoreRunningStartsNone";
    ASSERT_TRUE(p_session_bus_reachable());
    EXPECT_EQ(p_store_find_secret("/folder").answer, store_answer_t::NO_STORE);
    EXPECT_EQ(p_store_keep_secret("/folder", "secret"), store_answer_t::NO_STORE);
}

// A secret store that takes every call and never answers: the locked vault's sentence names the
// store and says what to do, and the store is asked once in the run, not again on every read.
TEST(SecretStoreBus, ASilentStoreIsAskedOnceAndNamed) {
    private_store_t bare;
    ASSERT_TRUE(bare.start_bus()) << contents(bare.log);
    EXPECT_TRUE(child_passes("SecretStoreChild.SilentStore",
                             {"DBUS_SESSION_BUS_ADDRESS=" + bare.address, std::string(CHILD_SILENT_BUS) + "=1"},
                             bare.log))
        << contents(bare.log);
}

// Counts the method calls that reach it and answers none.
GDBusMessage* swallow_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer calls) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    ++*static_cast<std::atomic<int>*>(calls);
    g_object_unref(message);
    return nullptr;
}

TEST(SecretStoreChild, SilentStore) {
    if (!getenv(CHILD_SILENT_BUS)) GTEST_SKIP() << "run by SecretStoreBus.ASilentStoreIsAskedOnceAndNamed";
    // The silent store: a connection of its own that owns the store's name.
    GError* error = nullptr;
    GDBusConnection* store = g_dbus_connection_new_for_address_sync(
        getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_TRUE(store) << (error ? error->message : "");
    std::atomic<int> calls{0};
    g_dbus_connection_add_filter(store, swallow_calls, &calls, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(store, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.secrets", 0u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    ASSERT_TRUE(owned) << (error ? error->message : "");
    g_variant_unref(owned);

    char tmpl[] = "/tmp/vornel-data-XXXXXX";
    std::string folder = mkdtemp(tmpl);
    {
        vornel_test::environment_t env;
        env.set("VORNEL_DIR", folder.c_str());
        machine_vault_t r = open_machine_vault(connections_path());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error,
                  "the secret store didn't answer, so the key to the saved connections can't be read: unlock the "
                  "desktop's keyring (or start its secret service), then start Vornel again");
        int asked = calls.load();
        EXPECT_GE(asked, 1);
        // Asked again, it is not called: the answer comes at once and says the same.
        EXPECT_EQ(open_machine_vault(connections_path()).error, r.error);
        EXPECT_EQ(p_store_keep_secret(folder, "secret"), store_answer_t::NO_STORE);
        EXPECT_EQ(calls.load(), asked);
    }
    fs::remove_all(folder);
    g_object_unref(store);
}

// Runs only as the other user's process started above: its own store, the first user's folder.
TEST(SecretStoreChild, OtherUserFindsNoKey) {
    const char* folder = getenv(CHILD_FOLDER);
    if (!folder) GTEST_SKIP() << "run by SecretStore.MachineKeyLivesInTheStoreAndOpensOnlyThisFolderForThisUser";
    vornel_test::environment_t env;
    env.set("VORNEL_DIR", folder);
    override_machine_hardware_id(IDENTITY, true);
    ASSERT_TRUE(store_answers());
    EXPECT_EQ(p_store_find_secret(folder).answer, store_answer_t::NOT_FOUND);
    machine_vault_t r = open_machine_vault(connections_path());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, std::string(folder) + "/vault.key is missing");
}

}  // namespace
