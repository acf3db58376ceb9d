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
#include "private_store.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace vornel;
using vornel_test::contents;
using vornel_test::private_store_t;
using vornel_test::start;

namespace secret_store_test {

constexpr const char* IDENTITY = "0123456789abcdef0123456789abcdef";
constexpr const char* CHILD_FOLDER = "VORNEL_SECRET_STORE_CHILD_FOLDER";
constexpr const char* CHILD_BARE_BUS = "VORNEL_SECRET_STORE_CHILD_BARE_BUS";
constexpr const char* CHILD_SILENT_BUS = "VORNEL_SECRET_STORE_CHILD_SILENT_BUS";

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

// A secret store that takes every call and never answers: a first key is made off the caller's
// thread, the locked vault's sentence names the store and says what to do, and the store is asked
// once in the run, not again on every read.
TEST(SecretStoreBus, ASilentStoreIsAskedOnceAndNamed) {
    private_store_t bare;
    ASSERT_TRUE(bare.start_bus()) << contents(bare.log);
    EXPECT_TRUE(child_passes("SecretStoreChild.SilentStore",
                             {"DBUS_SESSION_BUS_ADDRESS=" + bare.address, std::string(CHILD_SILENT_BUS) + "=1"},
                             bare.log))
        << contents(bare.log);
}

TEST(SecretStoreChild, SilentStore) {
    if (!getenv(CHILD_SILENT_BUS)) GTEST_SKIP() << "run by SecretStoreBus.ASilentStoreIsAskedOnceAndNamed";
    // The silent store: a connection of its own that owns the store's name.
    vornel_test::silent_store_t silent;
    ASSERT_TRUE(silent.start(getenv("DBUS_SESSION_BUS_ADDRESS"))) << silent.error;
    std::atomic<int>& calls = silent.calls;

    // A first key for a save is made on a thread of its own: the save returns before the store
    // answers, and the frame update that finds the key made writes the vault, here with the key
    // file, as no store answered.
    char first_tmpl[] = "/tmp/vornel-data-XXXXXX";
    std::string first = mkdtemp(first_tmpl);
    {
        vornel_test::environment_t env;
        env.set("VORNEL_DIR", first.c_str());
        override_machine_hardware_id(IDENTITY, true);
        reset_connection_store();
        take_notifications();
        connections_loaded = true;
        ASSERT_TRUE(save_connections(true).ok);
        EXPECT_TRUE(key_job_running());
        EXPECT_FALSE(fs::exists(connections_path()));
        ASSERT_TRUE(private_store_t::wait_for([] {
            finish_key_job();
            return !key_job_running();
        }));
        EXPECT_GE(calls.load(), 1);
        EXPECT_TRUE(fs::exists(connections_path()));
        EXPECT_TRUE(fs::exists(key_file_path()));
        std::vector<std::string> notices;
        for (const notification_t& n : take_notifications())
            if (!n.close) notices.push_back(n.text);
        EXPECT_EQ(notices, std::vector<std::string>{key_file_fallback_notice(key_file_path())});
        EXPECT_TRUE(open_machine_vault(connections_path()).ok);
        reset_connection_store();
        override_machine_hardware_id("", false);
    }
    fs::remove_all(first);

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
