// The unlock dialog, the master password dialog and the no-password question. See vault.h.
//
// Index: unlock / master password: rules, layout, answers / the no-password question.
#include "panes/connection_dialogs/vault.h"

#include <filesystem>

#include "app/connection_store.h"
#include "app/problems.h"
#include "app/sources.h"
#include "app/startup.h"
#include "app/vault.h"
#include "base/message.h"
#include "panes/connection_dialogs/dialogs.h"
#include "panes/connection_dialogs/form.h"
#include "vuzar/app/app_log.h"
#include "vuzar/input/input.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/message_boxes.h"
#include "zevod/crypto.h"

namespace vornel {

vuzar::dialog_t unlock_dialog;
vuzar::edit_t unlock_password;
std::string unlock_error;
vuzar::dialog_t master_dialog;
vuzar::dialog_t no_password_dialog;
vuzar::edit_t current_password;
vuzar::edit_t new_password;
vuzar::edit_t repeat_password;
std::string master_error;

namespace {

constexpr std::string_view PASSWORD_GHOST = "••••••••";

vuzar::id_t id(std::string_view text) {
    return vuzar::p_id(text);
}

// Adds the connections text to the list, names what it could not load and connects what it
// added, in list order. The text is wiped.
void load_and_connect(vuzar::ui_t& ui, std::string& text) {
    connections_load_t loaded = load_connections(text);
    zevod::wipe_secret(text);  // every saved password, in clear
    say_unloaded_connections(loaded.problems);
    size_t first = connection_sessions.size() - static_cast<size_t>(loaded.added);
    for (size_t i = first; i < connection_sessions.size(); i++)
        app_hooks.connect_to_server(ui, *connection_sessions[i]);
}

// The vault state a failed save puts back.
struct kept_vault_t {
    vault_key_t key;
    bool key_ready = false;
    bool password_set = false;
    bool loaded = false;
};

kept_vault_t keep_vault() {
    return {vault_key, vault_key_ready, master_password_set, connections_loaded};
}

void put_back(kept_vault_t& kept) {
    vault_key = kept.key;
    vault_key_ready = kept.key_ready;
    master_password_set = kept.password_set;
    connections_loaded = kept.loaded;
    zevod::wipe_secret(kept.key.key);
}

}  // namespace

//============================================================================================
// Unlock
//============================================================================================

void open_unlock_dialog(vuzar::ui_t& ui) {
    vuzar::dialog_open(ui, id(UNLOCK_DIALOG_ID), unlock_dialog, id("conns/unlock_pw"));
}

void reset_unlock_form() {
    wipe_field(unlock_password);
}

void unlock_connections(vuzar::ui_t& ui, std::string_view password) {
    vault_read_t read = read_vault(connections_path(), password);
    if (!read.ok) {
        unlock_error = read.error == "wrong password" ? "Wrong password. Try again." : read.error;
        vuzar::focus(ui, id("conns/unlock_pw"), false);
        // Typing replaces the whole password.
        vuzar::edit_set_caret(unlock_password, static_cast<int64_t>(unlock_password.bytes.size()), 0);
        unlock_password.undo_joins = false;
        return;
    }
    zevod::wipe_secret(vault_key.key);
    vault_key = read.key;
    zevod::wipe_secret(read.key.key);
    vault_key_ready = master_password_set = connections_loaded = true;
    unlock_error.clear();
    reset_unlock_form();
    vuzar::dialog_close(ui, unlock_dialog);
    load_and_connect(ui, read.text);
}

void use_machine_key(vuzar::ui_t&) {
    master_password_set = false;
    vault_key_ready = false;
    connections_loaded = true;
    reset_master_password_form();
    save_connections(true);
}

void build_unlock_dialog(vuzar::ui_t& ui) {
    vuzar::dialog_options_t options = connection_dialog_options(420, "unlock");
    if (!vuzar::dialog_begin(ui, id(UNLOCK_DIALOG_ID), unlock_dialog, "Unlock connections", options).open) return;
    connection_form_begin(ui, "conns/unlock_form");
    connection_form_note(ui, "conns/unlock_note", "Your connections are sealed with the master password.",
                         vuzar::frame_colors().text, "unlock_note");
    connection_field_row(ui, "conns/unlock_row", "Password", "conns/unlock_pw", unlock_password, PASSWORD_GHOST,
                         vuzar::font_mono_small(false), 0, true);
    if (!unlock_error.empty())
        connection_form_note(ui, "conns/unlock_error", unlock_error, vuzar::frame_colors().danger, "unlock_error");
    connection_form_end(ui);
    const std::string_view labels[] = {"Unlock", "Skip"};
    const bool enabled[] = {true, true};
    connection_form_footer(ui, "conns/unlock_buttons", labels, enabled, "unlock");
    vuzar::dialog_end(ui);
}

void update_unlock_dialog(vuzar::ui_t& ui) {
    if (!vuzar::p_dialog_open(ui, id(UNLOCK_DIALOG_ID))) return;
    int64_t pressed = p_footer_pressed(ui, "conns/unlock_buttons");
    if (pressed == 0 || vuzar::p_submitted(ui.input, id("conns/unlock_pw"))) {
        unlock_connections(ui, unlock_password.bytes);
        return;
    }
    if (pressed == 1) {
        show_notification("Connections stay locked this session", false, 0);
    } else if (!vuzar::p_report(ui.input, id(UNLOCK_DIALOG_ID), vuzar::report_code::CLOSED)) {
        return;
    }
    reset_unlock_form();
    vuzar::dialog_close(ui, unlock_dialog);
}

//============================================================================================
// Master password: rules
//============================================================================================

master_mode_t p_master_mode() {
    if (!vault_exists) return master_mode_t::FIRST_START;
    return master_password_set ? master_mode_t::CHANGE_OR_REMOVE : master_mode_t::ADD_PASSWORD;
}

bool p_new_password_ready(std::string_view password, std::string_view repeat) {
    return password.size() >= MASTER_PASSWORD_LEAST_BYTES && password == repeat;
}

master_note_t p_master_note(master_mode_t mode, std::string_view password, std::string_view repeat,
                            std::string_view error) {
    if (!password.empty() && password.size() < MASTER_PASSWORD_LEAST_BYTES) return {"At least 8 characters.", true};
    if (!repeat.empty() && repeat != password) return {"The two do not match.", true};
    if (!error.empty()) return {std::string(error), true};
    if (p_new_password_ready(password, repeat)) return {};
    switch (mode) {
        case master_mode_t::FIRST_START:
            return {
                "Optional. Without one, connections are saved encrypted with a key kept on this computer, and "
                "open only here. With one, you type it at every launch, and they can be moved to another "
                "computer. Change later in the File menu.",
                false};
        case master_mode_t::ADD_PASSWORD:
            return {
                "Connections are encrypted with a key kept on this computer, and open only here. With a password, "
                "you type it at every launch instead, and they can be moved to another computer.",
                false};
        case master_mode_t::CHANGE_OR_REMOVE:
            break;
    }
    return {
        "Type the current password, then set a new one, or remove it to use a key kept on this computer "
        "instead.",
        false};
}

void open_master_password(vuzar::ui_t& ui) {
    vuzar::dialog_open(ui, id(MASTER_DIALOG_ID), master_dialog,
                       id(master_password_set ? "conns/current_pw" : "conns/create_pw"));
}

void reset_master_password_form() {
    wipe_field(current_password);
    wipe_field(new_password);
    wipe_field(repeat_password);
    master_error.clear();
}

//============================================================================================
// Master password: layout
//============================================================================================

void build_master_password_dialog(vuzar::ui_t& ui) {
    vuzar::dialog_options_t options = connection_dialog_options(460, "master");
    if (!vuzar::dialog_begin(ui, id(MASTER_DIALOG_ID), master_dialog, "Master password", options).open) return;
    const master_mode_t mode = p_master_mode();
    vuzar::font_t* mono = vuzar::font_mono_small(false);
    connection_form_begin(ui, "conns/create_form");
    if (mode == master_mode_t::CHANGE_OR_REMOVE)
        connection_field_row(ui, "conns/current_row", "Current", "conns/current_pw", current_password, PASSWORD_GHOST,
                             mono, 0, true);
    connection_field_row(ui, "conns/create_row", mode == master_mode_t::CHANGE_OR_REMOVE ? "New" : "Password",
                         "conns/create_pw", new_password, PASSWORD_GHOST, mono, 0, true);
    connection_field_row(ui, "conns/repeat_row", "Repeat", "conns/repeat_pw", repeat_password, PASSWORD_GHOST, mono, 0,
                         true);
    if (mode == master_mode_t::FIRST_START && !set_aside_vault_path.empty())
        connection_form_note(ui, "conns/create_aside",
                             base::message("The saved connections can't be opened: their file is damaged, or from an "
                                           "older %. Add them again. The old file is kept as %.",
                                           "Vornel", std::filesystem::path(set_aside_vault_path).filename().string()),
                             vuzar::frame_colors().danger, "create_aside");
    master_note_t note = p_master_note(mode, new_password.bytes, repeat_password.bytes, master_error);
    if (!note.text.empty())
        connection_form_note(ui, "conns/create_note", note.text,
                             note.warns ? vuzar::frame_colors().danger : vuzar::frame_colors().text,
                             note.warns ? "master_note" : "");
    connection_form_end(ui);

    std::string_view labels[2];
    switch (mode) {
        case master_mode_t::FIRST_START:
            labels[0] = "Use a password", labels[1] = "No password";
            break;
        case master_mode_t::ADD_PASSWORD:
            labels[0] = "Set", labels[1] = "Cancel";
            break;
        case master_mode_t::CHANGE_OR_REMOVE:
            labels[0] = "Set", labels[1] = "Remove password";
            break;
    }
    const bool enabled[] = {p_new_password_ready(new_password.bytes, repeat_password.bytes), true};
    connection_form_footer(ui, "conns/create_buttons", labels, enabled, "master");
    vuzar::dialog_end(ui);
}

void build_no_password_question(vuzar::ui_t& ui) {
    vuzar::message_box_options_t box;
    box.message =
        "Without a master password the connections' passwords are encrypted with a key kept on this "
        "computer.";
    std::string detail = base::message(
        "Anyone who can use your account on this computer, and any program run under it, can then read them "
        "without being asked. Copied to another computer they do not open. With a master password nothing is read "
        "until you type it, at every launch of %.",
        "Vornel");
    box.detail = detail;
    box.accept = master_password_set ? "Remove password" : "No password";
    box.cancel = "Back";
    vuzar::dialog_options_t options = connection_dialog_options(420, "no_password");
    vuzar::message_box(ui, id(NO_PASSWORD_BOX_ID), no_password_dialog, "Save connections without a master password?",
                       box, options);
}

//============================================================================================
// Master password: answers
//============================================================================================

namespace {

void close_master_dialog(vuzar::ui_t& ui) {
    reset_master_password_form();
    vuzar::dialog_close(ui, master_dialog);
}

void open_no_password_question(vuzar::ui_t& ui) {
    vuzar::app_log("Message box: %", "Save connections without a master password?");
    vuzar::message_box_open(ui, id(NO_PASSWORD_BOX_ID), no_password_dialog);
}

// Writes the vault sealed as the state now says. A failed write puts the kept state back, so
// the vault on disk and in memory stay sealed as they were, and says so in a flagged toast.
void save_sealed(kept_vault_t& kept, std::string_view done, std::string_view failed) {
    store_status_t saved = save_connections(false);
    if (saved.ok) {
        zevod::wipe_secret(kept.key.key);
        show_notification(done, false, 0);
        return;
    }
    zevod::wipe_secret(vault_key.key);
    put_back(kept);
    show_notification(base::message(failed, saved.error), true, problem_id(problem_t::CONNECTIONS, ""));
}

void set_master_password(vuzar::ui_t& ui) {
    kept_vault_t kept = keep_vault();
    vault_key = derive_vault_key(new_password.bytes, VAULT_PASSWORD_COST, false);
    vault_key_ready = master_password_set = connections_loaded = true;
    close_master_dialog(ui);
    save_sealed(kept, "Master password set",
                "The master password was not set: %. The connections are sealed as they were.");
}

void remove_master_password(vuzar::ui_t& ui) {
    if (!master_password_is(current_password.bytes)) return;
    kept_vault_t kept = keep_vault();
    close_master_dialog(ui);
    master_password_set = false;
    vault_key_ready = false;
    save_sealed(kept, "Master password removed: the vault is sealed with this computer's key",
                "The master password was not removed: %. The connections are sealed with it as they were.");
}

void update_master_dialog(vuzar::ui_t& ui) {
    if (!vuzar::p_dialog_open(ui, id(MASTER_DIALOG_ID))) return;
    const vuzar::input_t& in = ui.input;
    int64_t pressed = p_footer_pressed(ui, "conns/create_buttons");
    bool ready = p_new_password_ready(new_password.bytes, repeat_password.bytes);
    bool set = ready && (pressed == 0 || vuzar::p_submitted(in, id("conns/create_pw")) ||
                         vuzar::p_submitted(in, id("conns/repeat_pw")));
    bool second = pressed == 1;
    if (master_password_set && (set || (second && vault_exists)) && !master_password_is(current_password.bytes)) {
        master_error =
            current_password.bytes.empty() ? "Type the current password first." : "The current password is wrong.";
        vuzar::focus(ui, id("conns/current_pw"), false);
        return;
    }
    if (set) {
        set_master_password(ui);
        return;
    }
    bool closed = !second && vuzar::p_report(in, id(MASTER_DIALOG_ID), vuzar::report_code::CLOSED);
    if (!second && !closed) return;
    // Cancel of the add-a-password mode, or a close while a vault exists, just closes; the
    // first start's close and the two other second buttons ask first.
    if (vault_exists && (closed || !master_password_set))
        close_master_dialog(ui);
    else
        open_no_password_question(ui);
}

void update_no_password_question(vuzar::ui_t& ui) {
    if (vuzar::p_message_box_answer(ui, id(NO_PASSWORD_BOX_ID)) != vuzar::message_box_answer_t::ACCEPT) return;
    if (!vault_exists) {
        vuzar::dialog_close(ui, master_dialog);
        use_machine_key(ui);
    } else if (master_password_set) {
        remove_master_password(ui);
    }
}

}  // namespace

void update_master_password_dialogs(vuzar::ui_t& ui) {
    update_master_dialog(ui);
    update_no_password_question(ui);
}

}  // namespace vornel
