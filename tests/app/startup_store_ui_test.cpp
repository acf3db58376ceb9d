// A secret store that never answers, met at start-up: the program's real start-up and frame loop
// (the start-up child, counting frames) open a vault sealed with the machine key, whose key the
// store should hold, on a bus of the test's own where a silent store owns the store's name. The
// window keeps drawing frames while the store holds the call, and once its deadline ran out the
// vault stays locked with a sentence that names the store.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "app/vault.h"
#include "data_folder.h"
#include "private_store.h"
#include "support/spawn_program.h"

namespace {

namespace fs = std::filesystem;

// A bound for a broken run only: a sanitized start and quit on a loaded machine can take minutes.
constexpr double PATIENCE = 240;

// The data folder's only log.
std::string run_log(const fs::path& dir) {
    if (!fs::exists(dir / "logs")) return {};
    for (const auto& e : fs::directory_iterator(dir / "logs"))
        if (e.path().extension() == ".log") return vornel_test::contents(e.path().string());
    return {};
}

// Waits for the program to end; false (and killed) when it didn't within the bound.
bool ended(pid_t pid) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(PATIENCE);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

TEST(StartupSilentStore, FramesGoOnWhileTheVaultOpensAndTheLockedVaultNamesTheStore) {
    vornel_test::private_store_t bus;
    ASSERT_TRUE(bus.start_bus()) << vornel_test::contents(bus.log);
    vornel_test::silent_store_t silent;
    ASSERT_TRUE(silent.start(bus.address.c_str())) << silent.error;

    // A vault sealed with a machine key whose secret the store holds: no vault.key beside it.
    fs::path dir = fs::temp_directory_path() / ("vornel-silent-store-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    vornel::vault_key_t key =
        vornel::derive_vault_key(std::string(64, 'a') + ":identity", vornel::VAULT_MACHINE_COST, true);
    ASSERT_TRUE(vornel::write_vault((dir / "connections.vault").string(), key, "serial: 1\n").ok);

    pid_t pid = test::spawn_program(STARTUP_CHILD, dir.string(),
                                    {"DBUS_SESSION_BUS_ADDRESS=" + bus.address, "STARTUP_CHILD_VAULT_FRAMES=1"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(ended(pid)) << run_log(dir);
    std::string log = run_log(dir);

    EXPECT_GE(silent.calls.load(), 1) << log;
    // More than the first frame: one was built and drawn, and the next began, before the store's
    // deadline ran out. A vault opened on the UI thread held the first frame until then.
    size_t at = log.find("Frames while the vault opened: ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_GE(std::stoll(log.substr(at + 31)), 2) << log;
    EXPECT_NE(log.find("Shown: Connections are locked: the secret store didn't answer, so the key to the saved "
                       "connections can't be read: unlock the desktop's keyring (or start its secret service), "
                       "then start Vornel again"),
              std::string::npos)
        << log;
    fs::remove_all(dir);
}

}  // namespace
