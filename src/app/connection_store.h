// The saved connections on disk: the connections text (saved-text format, the plaintext of
// connections.vault), the open vault's state that decides whether and with which key they may
// be saved, and the machine key that seals a vault without a master password.
//
// The machine key is "<key-file secret>:<machine identity>". The key-file secret is 32 random
// bytes kept in the user's secret store, one item per data folder (secret_store_platform.h),
// so that a copied data folder, or the same folder read without the user's login, does not
// open. Where no store answers it is kept in vault.key instead, sealed for this account on this
// computer (a key derived from the machine identity and the user id), which protects no more
// than the file's permissions: the user is told once, when that file is made, and the file
// moves into the store as soon as one answers. The identity is /etc/machine-id (else
// /var/lib/dbus/machine-id). The machine key and the connections text never reach a file, the
// log or a message in the clear.
//
// Callers: the connection dialogs (opening, unlocking, master passwords) and every change of
// the saved connections (save_connections). UI thread only, except the machine key and the
// vault's opening (machine_key, key_file_secret, open_machine_vault), which the UI runs on a
// thread of their own where the secret store may be asked.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/store.h"
#include "app/vault.h"
#include "zevod/connection_common.h"
#include "zevod/engine.h"

namespace vornel {

// ---- The open vault's state -------------------------------------------------------------------

extern bool connections_loaded;   // read from the vault, or a new vault's sealing chosen; saving needs it
extern bool vault_exists;         // connections.vault is on disk (or stands there unreadable)
extern bool master_password_set;  // the vault is sealed with a master password, not the machine key
extern vault_key_t vault_key;     // the key the next save seals with
extern bool vault_key_ready;      // false: the next save makes a key from the machine key
extern std::vector<std::string> kept_connection_sections;  // sections of unknown engines, verbatim

// Back to the start state (locked, no key, nothing kept).
void reset_connection_store();

// ---- Machine key ---------------------------------------------------------------------------------

std::string key_file_path();

// The machine identity; empty when it cannot be read.
std::string machine_hardware_id();

// Tests stand in another identity (`active` false goes back to the system's).
void override_machine_hardware_id(std::string_view identity, bool active);

struct sealed_t {
    std::string bytes;
    bool ok = false;
};

// Sealing for the current account on this computer, and its opening.
sealed_t seal_for_account(std::string_view bytes);
sealed_t open_for_account(std::string_view sealed);

// The same for a given identity and account id (what the two above use).
sealed_t seal_for_account_of(std::string_view bytes, std::string_view identity, std::string_view account);
sealed_t open_for_account_of(std::string_view sealed, std::string_view identity, std::string_view account);

struct secret_t {
    std::string secret;
    bool ok = false;
    std::string error;  // empty for a missing key file
    // With a missing key file: the secret store runs but gave no answer, so the key may be there.
    bool store_silent = false;
    // What the caller shows the user once the key is there: machine_key's key-file notice.
    std::string notice = {};
};

// The key-file secret: from vault.key when it is there (moved into the store when one answers),
// else from the store. Missing from both: ok false with an empty error.
secret_t key_file_secret();
// With `create`, a missing secret is made: in the store, else in a new vault.key, and then
// `notice` holds the notice below. Touches no UI state: it may run on a thread of its own.
secret_t machine_key(bool create);

// The notice shown once when no store answers and the secret goes into the key file at `path`.
std::string key_file_fallback_notice(std::string_view path);

struct machine_vault_t {
    std::string text;
    vault_key_t key;
    bool ok = false;
    std::string error;
    bool opened_without_identity = false;
};

machine_vault_t open_machine_vault(const std::string& vault_path);

// ---- Connections text and saving ---------------------------------------------------------------

// "<data folder>/connections.vault"; empty without a data folder.
std::string connections_path();

// The text of `connection_sessions` in list order, after the "serial" line and the kept sections.
std::string serialize_connections();

struct connections_load_t {
    int64_t added = 0;                  // connections appended to connection_sessions
    std::vector<std::string> problems;  // one per section kept instead of loaded
};

// Replaces the kept sections, raises the id counter past every id read, and adds the connections
// with a known engine to `connection_sessions` (add_connection), in text order.
connections_load_t load_connections(std::string_view text);

// Seals and writes `connection_sessions` to the vault. A failure with `show_toast` raises the
// CONNECTIONS problem "Connections not saved: %"; a success clears it.
//
// A save that needs a new machine key while the secret store may be asked (and so may hold a
// call for its whole deadline) makes the key on a thread of its own and returns ok at once:
// with `show_toast` the save itself runs in the frame update that takes the key
// (finish_key_job), and says so if it fails. Without `show_toast` the caller needs the outcome,
// so the save waits for a key being made and makes one itself when none is.
store_status_t save_connections(bool show_toast);

// A machine key is being made on its thread.
bool key_job_running();
// Takes a made key and runs the save waiting for it; called every frame. Does nothing while the
// key is being made.
void finish_key_job();

// The open vault is sealed with a master password, and this (non-empty) password is it.
bool master_password_is(std::string_view password);

}  // namespace vornel
