// The start-up decision on the connections vault: opened silently with the machine key, set
// aside when it is no vault at all, or left locked with a toast that says why. Unlocking with a
// master password and choosing a new vault's sealing belong to the connection dialogs, reached
// through app_hooks; until they exist those connections stay locked. See startup.h.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include "app/connection_store.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/secret_store_platform.h"
#include "app/startup.h"
#include "app/store.h"
#include "app/update.h"
#include "base/message.h"
#include "vuzar/ui.h"
#include "zevod/crypto.h"

namespace vornel {

std::string set_aside_vault_path;

namespace {

constexpr std::string_view LOCKED = "Connections are locked";
constexpr std::string_view VAULT_NAME = "connections.vault";

enum class probe_t : uint8_t { NO_FILE = 0, FILE = 1, UNREADABLE = 2 };

// Only a path that is surely not there counts as no file: any other failure (no leave to look,
// a loop of links) may hide a vault, and the first-start dialog's save would write over it.
probe_t probe_vault(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return probe_t::FILE;
    return errno == ENOENT || errno == ENOTDIR ? probe_t::NO_FILE : probe_t::UNREADABLE;
}

// The machine-keyed vault opened on a thread of its own: the thread writes `opened`, then sets
// `ended`; the UI thread reads it only after that.
struct open_job_t {
    std::thread thread;
    machine_vault_t opened;
    std::atomic<bool> ended{false};
};

std::unique_ptr<open_job_t> open_job;

void take_opened_vault(vuzar::ui_t& ui, machine_vault_t& opened);

}  // namespace

void say_unloaded_connections(const std::vector<std::string>& problems) {
    if (problems.empty()) return;
    std::string joined;
    for (const std::string& p : problems) joined += (joined.empty() ? "" : "; ") + p;
    show_notification(base::message("Not loaded: %. They stay saved as they are.", joined), true,
                      problem_id(problem_t::CONNECTIONS, ""));
}

void init_connection_dialogs(vuzar::ui_t& ui) {
    std::string path = connections_path();
    vault_exists = false;
    if (path.empty()) return;
    probe_t probe = probe_vault(path);
    vault_exists = probe != probe_t::NO_FILE;
    if (!vault_exists) {
        app_hooks.open_master_password(ui);
        return;
    }
    if (probe == probe_t::UNREADABLE) {
        show_notification(base::message("%: % can't be read", LOCKED, VAULT_NAME), true, 0);
        return;
    }
    switch (vault_kind(path)) {
        case vault_kind_t::DAMAGED: {
            std::string moved = set_aside_saved_file(path);
            if (moved.empty()) {
                show_notification(base::message("%: % can't be read by this version", LOCKED, VAULT_NAME), true, 0);
                return;
            }
            set_aside_vault_path = moved;
            vault_exists = false;
            app_hooks.open_master_password(ui);
            return;
        }
        case vault_kind_t::MASTER_PASSWORD:
            app_hooks.open_unlock_dialog(ui);
            return;
        case vault_kind_t::MISSING:
            show_notification(base::message("%: % can't be read", LOCKED, VAULT_NAME), true, 0);
            return;
        case vault_kind_t::MACHINE_KEYED:
            break;
    }
    if (!p_store_askable()) {
        machine_vault_t opened = open_machine_vault(path);
        take_opened_vault(ui, opened);
        return;
    }
    open_job = std::make_unique<open_job_t>();
    open_job->thread = std::thread(
        [](open_job_t& job, std::string at) {
            job.opened = open_machine_vault(at);
            job.ended = true;
        },
        std::ref(*open_job), path);
}

bool vault_opening() {
    return open_job != nullptr;
}

void finish_vault_open(vuzar::ui_t& ui) {
    if (!open_job || !open_job->ended) return;
    open_job->thread.join();
    std::unique_ptr<open_job_t> job = std::move(open_job);
    take_opened_vault(ui, job->opened);
}

bool finish_vault_jobs(vuzar::ui_t& ui) {
    finish_vault_open(ui);
    finish_key_job();
    bool running = vault_opening() || key_job_running();
    if (running) vuzar::request_frame_at(vuzar::time_now() + 0.05);
    return running;
}

namespace {

void take_opened_vault(vuzar::ui_t& ui, machine_vault_t& opened) {
    if (quitting) {
        // Opened while the program was on its way out: nothing is loaded or connected now.
        zevod::wipe_secret(opened.text);
        zevod::wipe_secret(opened.key.key);
        return;
    }
    if (!opened.ok) {
        show_notification(base::message("%: %", LOCKED, opened.error), true, 0);
        return;
    }
    vault_key = opened.key;
    vault_key_ready = !opened.opened_without_identity;
    connections_loaded = true;
    master_password_set = false;
    connections_load_t loaded = load_connections(opened.text);
    zevod::wipe_secret(opened.text);  // every saved password, in clear
    say_unloaded_connections(loaded.problems);
    // Sealed again with a fresh machine key, so the older form is needed no more.
    if (opened.opened_without_identity) save_connections(true);
    size_t first = connection_sessions.size() - static_cast<size_t>(loaded.added);
    for (size_t i = first; i < connection_sessions.size(); i++)
        app_hooks.connect_to_server(ui, *connection_sessions[i]);
}

}  // namespace

}  // namespace vornel
