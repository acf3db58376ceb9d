// The connection form's layout, made again every frame from the form's state, and its input,
// read in the next frame's update. See dialogs.h and form.h.
//
// Rows, top to bottom: connection string (or its link), engine, name, host and port (or the
// file), login, NTLM, user and password, database, access switches, test, trust, the session-only
// note; then the footer.
#include <cmath>
#include <string>

#include "app/colors.h"
#include "app/connection_store.h"
#include "app/problems.h"
#include "base/ascii.h"
#include "base/message.h"
#include "panes/connection_dialogs/dialogs.h"
#include "panes/connection_dialogs/form.h"
#include "vuzar/input/input.h"
#include "vuzar/platform/file_dialog.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/choice_bars.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/text_fields.h"
#include "vuzar/widgets/toggles.h"
#include "vuzar/widgets/tooltips.h"
#include "zevod/tls.h"

namespace vornel {

namespace {

vuzar::id_t id(std::string_view text) {
    return vuzar::p_id(text);
}

constexpr std::string_view ENGINE_CELLS[] = {"MariaDB", "MySQL", "PostgreSQL", "MS SQL Server", "SQLite"};
constexpr std::string_view LOGIN_CELLS[] = {"Password", "Windows auth"};
constexpr std::string_view PASSWORD_GHOST = "••••••••";

constexpr std::string_view NTLM_HINT =
    "Kerberos needs this computer and the server in a Windows domain, and the server named by its name.\nNTLM "
    "works without one, but a server reached by mistake can pass an NTLM login on to another server and log in "
    "there as you: allow it only for a server you are sure of.\nA server on this computer needs no leave.";
constexpr std::string_view TLS_HINT =
    "Encrypts the connection and checks the server's certificate. One the system doesn't trust can be trusted "
    "here after a test.\nOn for a new connection unless the host is this machine.";

bool p_reached_by_host(const connection_form_t& form) {
    return zevod::ENGINES[form.engine].second_connection;
}

// A label-less row holding the caller's controls.
void bare_row_begin(vuzar::ui_t& ui, std::string_view row_id, float height = 0) {
    vuzar::form_row_t row;
    row.no_label = true;
    vuzar::form_t& f = connection_dialogs_form;
    vuzar::form_any_row_begin(ui, f, id(row_id), "", row, height > 0 ? height : f.row_height);
}

void labelled_row_begin(vuzar::ui_t& ui, std::string_view row_id, std::string_view label) {
    vuzar::form_row_begin(ui, connection_dialogs_form, id(row_id), label);
}

void access_row(vuzar::ui_t& ui, connection_form_t& form, vuzar::font_t* font) {
    const bool tls_offered = p_reached_by_host(form);
    labelled_row_begin(ui, "conns/access_row", "Access");
    vuzar::toggle(ui, id("conns/ro"), "Read-only", &form.read_only, true, font, true, "ro");
    vuzar::tooltip(ui, id("conns/ro"),
                   base::message("Vornel runs only statements it knows read, and has the server refuse writes in the "
                                 "session too%.\nIt guards against mistakes: to keep anyone from writing, log in as a "
                                 "user that can only read.",
                                 engines_without_read_only(" (", " has no such switch)", " have no such switch)")));
    vuzar::toggle(ui, id("conns/prod"), "Production", &form.production, true, font, true, "prod");
    vuzar::tooltip(ui, id("conns/prod"),
                   base::message("Shows a PROD badge and asks before anything but a read.\nA write that no word of "
                                 "the statement showed is refused by the server, and Vornel asks then%.",
                                 engines_without_read_only(" (not on ", ")", ")")));
    if (tls_offered) {
        vuzar::toggle(ui, id("conns/tls"), "TLS", &form.tls, true, font, true, "tls");
        vuzar::tooltip(ui, id("conns/tls"), TLS_HINT);
    }
    vuzar::form_row_end(ui, connection_dialogs_form);
    connection_form_note(ui, "conns/access_note",
                         tls_offered ? "Read-only runs only what reads. Production asks before anything but a read. "
                                       "TLS encrypts the connection."
                                     : "Read-only runs only what reads. Production asks before anything but a read.",
                         {}, "access_note");
}

void test_rows(vuzar::ui_t& ui, connection_form_t& form, bool target_ok) {
    bare_row_begin(ui, "conns/test_row");
    vuzar::button(ui, id("conns/test"), "Test connection",
                  target_ok && form.test_state != connection_test_state_t::RUNNING, false, false, nullptr, 0, 0, false,
                  false, "", true, "test");
    vuzar::text_decl_t result;
    result.script_name = "test_result";
    result.options.wrap = vuzar::text_wrap_t::WORDS;
    result.fit = vuzar::text_fit_t::LAYOUT;
    result.width = vuzar::boxel_grow();
    std::string text;
    switch (form.test_state) {
        case connection_test_state_t::FAILED:
            text = form.test_error;
            result.style.color = vuzar::frame_colors().danger;
            break;
        case connection_test_state_t::PASSED:
            text = base::message("Connection OK · % ms", static_cast<int64_t>(std::floor(form.test_ms)));
            result.style.color = vornel_colors().ok;
            break;
        case connection_test_state_t::RUNNING:
            text = "Testing…";
            break;
        case connection_test_state_t::NONE:
            break;
    }
    vuzar::label(ui, id("conns/test_result"), text, result);
    vuzar::form_row_end(ui, connection_dialogs_form);

    if (form.test_state == connection_test_state_t::FAILED && !zevod::p_fingerprint_in_error(form.test_error).empty()) {
        bare_row_begin(ui, "conns/trust_row");
        vuzar::button(ui, id("conns/trust"), "Trust this certificate", true, false, false, nullptr, 0, 0, false, false,
                      "", true, "trust");
        vuzar::form_row_end(ui, connection_dialogs_form);
    }
}

}  // namespace

void build_connection_form(vuzar::ui_t& ui) {
    connection_form_t& form = connection_form;
    connection_fields_t& f = connection_fields;
    vuzar::dialog_options_t options = connection_dialog_options(500, "connection");
    const std::string_view title = form.connection_id.empty() ? "New connection" : "Edit connection";
    if (!vuzar::dialog_begin(ui, id(CONNECTION_DIALOG_ID), connection_dialog, title, options).open) return;

    vuzar::font_t* font = connection_form_begin(ui, "conns/edit_form");
    vuzar::font_t* mono = vuzar::font_mono_small(false);
    const vuzar::color_t danger = vuzar::frame_colors().danger;
    const bool by_host = p_reached_by_host(form);

    // Connection string, or the link that shows it.
    if (form.string_shown) {
        connection_field_row(ui, "conns/string_row", "String", "conns/connection_string", f.connection_string,
                             "Paste a connection string to fill this in", font, 0, false);
        if (!form.string_note.empty())
            connection_form_note(ui, "conns/string_note", form.string_note,
                                 form.string_note_warns ? danger : vuzar::color_t{}, "string_note");
    } else {
        bare_row_begin(ui, "conns/string_row");
        vuzar::link(ui, id("conns/paste_string"), "Paste connection string…", true, {}, font, "paste_string");
        vuzar::form_row_end(ui, connection_dialogs_form);
    }

    labelled_row_begin(ui, "conns/engine_row", "Engine");
    vuzar::choice_bar(ui, id("conns/engine"), ENGINE_CELLS, static_cast<int64_t>(form.engine), true, false, true,
                      "engine", font);
    vuzar::form_row_end(ui, connection_dialogs_form);

    connection_field_row(ui, "conns/name_row", "Name", "conns/name", f.name,
                         by_host ? "root@localhost" : "Named after the file", font, 0, false);

    if (by_host) {
        connection_field_row(ui, "conns/host_row", "Host", "conns/host", f.host, "localhost", font, 0, false);
        const std::string_view password =
            p_form_uses_windows_auth(form) ? std::string_view() : std::string_view(f.password.bytes);
        if (std::string_view error = p_host_text_error(base::trim_blanks(f.host.bytes), password); !error.empty())
            connection_form_note(ui, "conns/host_note", error, danger, "host_note");
        connection_field_row(ui, "conns/port_row", "Port", "conns/port", f.port,
                             std::to_string(zevod::ENGINES[form.engine].default_port), mono, 80, false);
        form_port_t port = p_form_port(f.port.bytes, form.engine);
        if (!port.error.empty()) connection_form_note(ui, "conns/port_note", port.error, danger, "port_note");
    } else {
        labelled_row_begin(ui, "conns/file_row", "File");
        vuzar::text_field_base(ui, vuzar::TEXT_FIELD_KIND, id("conns/file"), f.file, false, {}, font, {}, true, 0,
                               "The database's file", vuzar::boxel_grow(), 0, {}, {}, false, -1, false, false, true,
                               vuzar::color_t{0, 0, 0, -1}, false, {}, false, "file", vuzar::text_field_control(),
                               false, {}, {});
        vuzar::button(ui, id("conns/choose_file"), "Choose…", true, false, false, font, 0, 0, false, false, "", true,
                      "choose_file");
        vuzar::button(ui, id("conns/new_file"), "New…", true, false, false, font, 0, 0, false, false, "", true,
                      "new_file");
        vuzar::form_row_end(ui, connection_dialogs_form);
    }

    if (p_form_offers_windows_auth(form)) {
        labelled_row_begin(ui, "conns/login_row", "Login");
        vuzar::choice_bar(ui, id("conns/login"), LOGIN_CELLS, form.windows_auth ? 1 : 0, true, false, true, "login",
                          font);
        vuzar::form_row_end(ui, connection_dialogs_form);
    }
    const bool windows = p_form_uses_windows_auth(form);
    if (windows) {
        bare_row_begin(ui, "conns/ntlm_row");
        vuzar::toggle(ui, id("conns/ntlm"), "Allow NTLM", &form.windows_ntlm, true, font, true, "ntlm");
        vuzar::tooltip(ui, id("conns/ntlm"), NTLM_HINT);
        vuzar::form_row_end(ui, connection_dialogs_form);
        connection_form_note(ui, "conns/ntlm_note",
                             form.windows_ntlm ? "NTLM is allowed: the server proves nothing of itself."
                                               : "Without it, Windows logs in only where the server proves who it is "
                                                 "(Kerberos).",
                             {}, "ntlm_note");
    }
    if (by_host && !windows) {
        connection_field_row(ui, "conns/user_row", "User", "conns/user", f.user, "root", font, 0, false);
        if (std::string_view error =
                p_user_text_error(base::trim_blanks(f.user.bytes), f.password.bytes, base::trim_blanks(f.host.bytes));
            !error.empty())
            connection_form_note(ui, "conns/user_note", error, danger, "user_note");
        connection_field_row(ui, "conns/password_row", "Password", "conns/password", f.password, PASSWORD_GHOST, mono,
                             0, true);
    }
    if (zevod::ENGINES[form.engine].database_binding != 2)
        connection_field_row(ui, "conns/database_row", "Database", "conns/database", f.database, "Optional", font, 0,
                             false);

    access_row(ui, form, font);
    const bool target_ok = form_target(form).error.empty();
    test_rows(ui, form, target_ok);

    if (!connections_loaded && vault_exists)
        connection_form_note(
            ui, "conns/session_only",
            base::message("%: this connection is kept until % closes.", "Connections are locked", "Vornel"), {},
            "session_only");
    connection_form_end(ui);

    const std::string_view labels[] = {form.connection_id.empty() ? "Connect" : "Save", "Cancel"};
    const bool enabled[] = {target_ok, true};
    connection_form_footer(ui, "conns/edit_buttons", labels, enabled, "connection");
    vuzar::dialog_end(ui);
}

void update_connection_form(vuzar::ui_t& ui) {
    if (!p_connection_form_open(ui)) return;
    connection_form_t& form = connection_form;
    connection_fields_t& f = connection_fields;
    const vuzar::input_t& in = ui.input;

    check_connection_test(form);
    if (vuzar::p_clicked(in, id("conns/paste_string"))) {
        form.string_shown = true;
        vuzar::focus(ui, id("conns/connection_string"), false);
    }
    read_form_connection_string(form);
    if (const vuzar::report_t* r = vuzar::p_report(in, id("conns/engine"), vuzar::report_code::PICKED))
        if (r->value >= 0 && r->value < zevod::ENGINE_COUNT)
            set_form_engine(form, static_cast<zevod::engine_t>(r->value));
    if (const vuzar::report_t* r = vuzar::p_report(in, id("conns/login"), vuzar::report_code::PICKED))
        form.windows_auth = r->value == 1;
    if (vuzar::p_clicked(in, id("conns/tls")))
        form.tls_follows_host = false;
    else if (form.tls_follows_host)
        form.tls = p_tls_default(f.host.bytes);

    if (vuzar::p_clicked(in, id("conns/choose_file"))) {
        vuzar::file_dialog_result_t chosen =
            vuzar::file_dialog_run(vuzar::file_dialog_kind_t::OPEN_FILE, "Open a database file", form_directory(), "",
                                   form_file_filter(form), "Open");
        if (chosen.ok) vuzar::edit_set_text(f.file, chosen.path);
        show_notice(chosen.message);  // why no dialog could be shown; nothing after a cancel
    }
    if (vuzar::p_clicked(in, id("conns/new_file"))) {
        vuzar::file_dialog_result_t chosen =
            vuzar::file_dialog_run(vuzar::file_dialog_kind_t::SAVE_FILE, "Make a database file", form_directory(), "",
                                   form_file_filter(form), "Create");
        if (chosen.ok) {
            vuzar::edit_set_text(f.file, chosen.path);
            form.new_file = chosen.path;
        }
        show_notice(chosen.message);
    }
    if (vuzar::p_clicked(in, id("conns/test"))) start_connection_test(form);
    if (vuzar::p_clicked(in, id("conns/trust"))) trust_tested_certificate(form);

    int64_t pressed = p_footer_pressed(ui, "conns/edit_buttons");
    if (pressed == 0)
        save_connection_form(ui, form);
    else if (pressed == 1 || vuzar::p_report(in, id(CONNECTION_DIALOG_ID), vuzar::report_code::CLOSED))
        close_connection_form(ui);
}

}  // namespace vornel
