// The start-up decision on the connections vault: opened silently with the machine key, set
// aside when it is no vault at all, or left locked with a toast that says why. Unlocking with a
// master password and choosing a new vault's sealing belong to the connection dialogs, reached
// through app_hooks; until they exist those connections stay locked. See startup.h.
#include <sys/stat.h>

#include <cerrno>

#include "app/connection_store.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/startup.h"
#include "app/store.h"
#include "base/message.h"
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
    machine_vault_t opened = open_machine_vault(path);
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

}  // namespace vornel
