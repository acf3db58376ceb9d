// The vault's dialogs: "Unlock connections" for a vault sealed with a master password, the
// "Master password" dialog (first start, add a password, change or remove it) and the question
// before connections are saved without one. They change the vault state that the connections
// store keeps (connections_loaded, vault_exists, master_password_set, vault_key, vault_key_ready).
//
// Typed passwords live only in the dialogs' fields; they are wiped, undo steps included, whenever
// a dialog closes after a choice or is cancelled, and never logged. Opening a vault with a password
// and deriving a new key (PBKDF2, 600,000 rounds) run here on the UI thread and hold the frame.
//
// Callers: start-up (open_unlock_dialog, open_master_password through app_hooks), the command
// "source.master", the connection dialogs' frame pair. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vuzar/edit/edit.h"
#include "vuzar/theme/color.h"
#include "vuzar/widgets/dialogs.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

inline constexpr std::string_view UNLOCK_DIALOG_ID = "conns/unlock";
inline constexpr std::string_view MASTER_DIALOG_ID = "conns/create";
inline constexpr std::string_view NO_PASSWORD_BOX_ID = "conns/no_password";
inline constexpr size_t MASTER_PASSWORD_LEAST_BYTES = 8;

// ---- Unlock --------------------------------------------------------------------------------------

extern vuzar::dialog_t unlock_dialog;
extern vuzar::edit_t unlock_password;
extern std::string unlock_error;  // the last failure; empty when none

void open_unlock_dialog(vuzar::ui_t& ui);
// Opens the vault with the password: on success loads and connects its connections and closes
// the dialog; otherwise the error line says why and the typed password is selected.
void unlock_connections(vuzar::ui_t& ui, std::string_view password);
// Keeps the connections without a master password: a new machine-keyed vault is written.
void use_machine_key(vuzar::ui_t& ui);
void reset_unlock_form();
void build_unlock_dialog(vuzar::ui_t& ui);
void update_unlock_dialog(vuzar::ui_t& ui);

// ---- Master password ----------------------------------------------------------------------------

enum class master_mode_t : uint8_t { FIRST_START = 0, ADD_PASSWORD = 1, CHANGE_OR_REMOVE = 2 };

extern vuzar::dialog_t master_dialog;
extern vuzar::dialog_t no_password_dialog;
extern vuzar::edit_t current_password;
extern vuzar::edit_t new_password;
extern vuzar::edit_t repeat_password;
extern std::string master_error;

// The mode the vault state asks for now.
master_mode_t p_master_mode();
// At least 8 bytes of UTF-8, equal byte for byte to its repetition.
bool p_new_password_ready(std::string_view password, std::string_view repeat);

// The note under the fields: the first of the reasons the password can't be set, the last
// failure, or the mode's explanation while the password is not ready; empty when none.
struct master_note_t {
    std::string text;
    bool warns = false;  // in the danger colour, script name "master_note"
};
master_note_t p_master_note(master_mode_t mode, std::string_view password, std::string_view repeat,
                            std::string_view error);

void open_master_password(vuzar::ui_t& ui);
void reset_master_password_form();
void build_master_password_dialog(vuzar::ui_t& ui);
void build_no_password_question(vuzar::ui_t& ui);
// The master dialog's answers, then the no-password question's.
void update_master_password_dialogs(vuzar::ui_t& ui);

}  // namespace vornel
