// The connection form's state and rules, the pasted connection string and saving. See form.h.
//
// Index: state / opening / rules of the fields / the target / the connection string / saving.
#include "panes/connection_dialogs/form.h"

#include <algorithm>

#include "app/activity.h"
#include "app/cache.h"
#include "app/command_hooks.h"
#include "app/connection_store.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/sources.h"
#include "app/startup.h"
#include "base/ascii.h"
#include "base/message.h"
#include "panes/connection_dialogs/dialogs.h"
#include "panes/query_actions.h"
#include "panes/sources/sources.h"
#include "vuzar/app/app_log.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/dialogs.h"
#include "zevod/connection_string.h"
#include "zevod/crypto.h"

namespace vornel {

connection_form_t connection_form;
connection_fields_t connection_fields;

//============================================================================================
// State
//============================================================================================

namespace {

activity_record_t* find_activity_record(int64_t id) {
    if (id == 0) return nullptr;
    for (const std::unique_ptr<activity_record_t>& r : activity_records)
        if (r->id == id) return r.get();
    return nullptr;
}

// Finishes the test's record as Interrupted while it is still queued or running.
void interrupt_test_record(connection_form_t& form, std::string_view reason) {
    activity_record_t* record = find_activity_record(form.test_activity_id);
    if (record && !p_activity_finished(record->status))
        finish_activity(record, activity_status_t::INTERRUPTED, reason, 0, 0);
}

}  // namespace

void wipe_field(vuzar::edit_t& edit) {
    zevod::wipe_secret(edit.bytes);
    for (vuzar::edit_step_t& step : edit.undo) {
        zevod::wipe_secret(step.replacement.removed);
        zevod::wipe_secret(step.replacement.inserted);
    }
    zevod::wipe_secret(edit.escape_text);
    vuzar::edit_set_text(edit, "");
    vuzar::edit_undo_forget(edit);
    edit.masked.clear();
}

void wipe_target_texts(zevod::connection_target_t& target) {
    zevod::wipe_secret(target.host);
    zevod::wipe_secret(target.user);
    zevod::wipe_secret(target.path);
}

void reset_connection_form(connection_form_t& form) {
    interrupt_test_record(form, TEST_CLOSED);
    zevod::free_worker(form.test_worker);
    // Emptied strings keep their buffers: these wipes reach what the test's target held.
    wipe_target_texts(form.test_worker.target);
    zevod::wipe_secret(form.test_worker.target.password);
    zevod::wipe_secret(form.pinned_for);   // the host it was taken for
    zevod::wipe_secret(form.string_read);  // a pasted URL may carry a password
    form = connection_form_t{};
}

//============================================================================================
// Opening
//============================================================================================

namespace {

void set_field(vuzar::edit_t& edit, std::string_view text) {
    wipe_field(edit);
    vuzar::edit_set_text(edit, text);
}

void open_form_dialog(vuzar::ui_t& ui) {
    vuzar::dialog_open(ui, vuzar::p_id(CONNECTION_DIALOG_ID), connection_dialog, vuzar::p_id("conns/name"));
}

}  // namespace

void open_add_connection(vuzar::ui_t& ui) {
    connection_form_t& form = connection_form;
    reset_connection_form(form);
    form.engine = zevod::engine_t::MARIADB;
    form.tls_follows_host = true;
    connection_fields_t& f = connection_fields;
    set_field(f.name, "");
    set_field(f.host, "localhost");
    set_field(f.port, std::to_string(zevod::ENGINES[form.engine].default_port));
    set_field(f.user, "root");
    set_field(f.password, "");
    set_field(f.database, "");
    set_field(f.file, "");
    set_field(f.connection_string, "");
    open_form_dialog(ui);
}

void open_edit_connection(vuzar::ui_t& ui, const connection_session_t& connection) {
    connection_form_t& form = connection_form;
    reset_connection_form(form);
    const zevod::connection_target_t& t = connection.target;
    form.connection_id = connection.id;
    form.engine = connection.engine;
    form.read_only = connection.ro;
    form.production = connection.prod;
    form.tls = t.tls;
    form.tls_pin = t.tls_pin;
    form.pinned_for = pin_server(t.host, t.port);
    form.windows_auth = t.windows_auth;
    form.windows_ntlm = t.windows_ntlm;
    connection_fields_t& f = connection_fields;
    set_field(f.name, connection.name);
    set_field(f.host, t.host);
    set_field(f.port, std::to_string(t.port));
    set_field(f.user, t.user);
    set_field(f.password, t.password);
    set_field(f.database, connection.login_database);
    set_field(f.file, t.path);
    set_field(f.connection_string, "");
    open_form_dialog(ui);
}

bool p_connection_form_open(const vuzar::ui_t& ui) {
    return vuzar::p_dialog_open(ui, vuzar::p_id(CONNECTION_DIALOG_ID));
}

//============================================================================================
// Rules of the fields
//============================================================================================

void set_form_engine(connection_form_t& form, zevod::engine_t engine) {
    if (form.engine == engine) return;
    form.engine = engine;
    vuzar::edit_set_text(connection_fields.port, std::to_string(zevod::ENGINES[engine].default_port));
}

form_port_t p_form_port(std::string_view text, zevod::engine_t engine) {
    std::string_view t = base::trim_blanks(text);
    if (t.empty()) return {zevod::ENGINES[engine].default_port, {}};
    if (t.size() > 5) return {0, PORT_ERROR};
    int64_t port = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return {0, PORT_ERROR};
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return {0, PORT_ERROR};
    return {port, {}};
}

bool p_tls_default(std::string_view host_text) {
    std::string_view host = base::trim_blanks(host_text);
    return host != "localhost" && host != "127.0.0.1" && host != "::1";
}

bool p_connection_string_in_host(std::string_view host_text) {
    return host_text.find("://") != std::string_view::npos || host_text.find_first_of("=;@") != std::string_view::npos;
}

bool p_connection_string_in_user(std::string_view user_text) {
    if (user_text.find("://") != std::string_view::npos) return true;
    return user_text.find('=') != std::string_view::npos && user_text.find_first_of("; \t") != std::string_view::npos;
}

namespace {

std::string_view login_text_error(bool string_rule, std::string_view text, std::string_view password,
                                  std::string_view host, std::string_view password_error) {
    if (string_rule) return STRING_IN_FIELD_ERROR;
    switch (zevod::p_login_text(text, password, host)) {
        case zevod::login_text_t::PLAIN:
            return {};
        case zevod::login_text_t::CONNECTION_STRING:
            return STRING_IN_FIELD_ERROR;
        case zevod::login_text_t::PASSWORD:
            return password_error;
    }
    return {};
}

}  // namespace

std::string_view p_host_text_error(std::string_view host_text, std::string_view password) {
    return login_text_error(p_connection_string_in_host(host_text), host_text, password, {}, PASSWORD_IN_HOST_ERROR);
}

std::string_view p_user_text_error(std::string_view user_text, std::string_view password, std::string_view host_text) {
    return login_text_error(p_connection_string_in_user(user_text), user_text, password, host_text,
                            PASSWORD_IN_USER_ERROR);
}

bool p_form_offers_windows_auth(const connection_form_t& form) {
    return zevod::ENGINES[form.engine].windows_login;
}

bool p_form_uses_windows_auth(const connection_form_t& form) {
    return form.windows_auth && p_form_offers_windows_auth(form);
}

// Sized up front and put together in place: the host text may be anything pasted into its field.
std::string pin_server(std::string_view host, int64_t port) {
    std::string server;
    server.reserve(host.size() + 8);
    server.append(host).append(1, ':').append(std::to_string(port));
    return server;
}

std::string form_pin(const connection_form_t& form, std::string_view host, int64_t port) {
    std::string server = pin_server(host, port);
    const bool pinned = server == form.pinned_for;
    zevod::wipe_secret(server);
    return pinned ? form.tls_pin : std::string();
}

std::string engine_names(bool (*test)(const zevod::engine_info_t& engine)) {
    std::string out;
    for (const zevod::engine_info_t& e : zevod::ENGINES) {
        if (!test(e)) continue;
        if (!out.empty()) out += " and ";
        out += e.display_name;
    }
    return out;
}

std::string engines_without_read_only(std::string_view prefix, std::string_view singular, std::string_view plural) {
    std::string names = engine_names([](const zevod::engine_info_t& e) { return e.read_only_on_sql.empty(); });
    if (names.empty()) return {};
    bool many = names.find(" and ") != std::string::npos;
    return std::string(prefix) + names + std::string(many ? plural : singular);
}

std::string form_login_database(const connection_form_t& form) {
    if (zevod::ENGINES[form.engine].database_binding == 2) return {};
    return std::string(base::trim_blanks(connection_fields.database.bytes));
}

std::string form_directory() {
    std::string_view file = base::trim_blanks(connection_fields.file.bytes);
    size_t slash = file.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string() : std::string(file.substr(0, slash + 1));
}

vuzar::file_filter_t form_file_filter(const connection_form_t& form) {
    const zevod::engine_info_t& e = zevod::ENGINES[form.engine];
    return {e.display_name, e.file_extensions};
}

std::string fallback_connection_name(zevod::engine_t engine, const zevod::connection_target_t& target) {
    if (!zevod::ENGINES[engine].second_connection) {
        size_t slash = target.path.find_last_of("/\\");
        return slash == std::string::npos ? target.path : target.path.substr(slash + 1);
    }
    if (target.windows_auth) return target.host;
    return base::message("%@%", target.user.empty() ? "anonymous" : target.user, target.host);
}

//============================================================================================
// The target
//============================================================================================

form_target_t form_target(const connection_form_t& form) {
    form_target_t out;
    zevod::connection_target_t& t = out.target;
    const connection_fields_t& f = connection_fields;
    if (zevod::ENGINES[form.engine].second_connection) {
        std::string_view host = base::trim_blanks(f.host.bytes);
        std::string_view user = base::trim_blanks(f.user.bytes);
        t.windows_auth = p_form_uses_windows_auth(form);
        // A Windows login sends neither the user nor the password typed.
        std::string_view password = t.windows_auth ? std::string_view() : std::string_view(f.password.bytes);
        out.error = p_host_text_error(host, password);
        if (out.error.empty() && !t.windows_auth) out.error = p_user_text_error(user, password, host);
        if (!out.error.empty()) return out;
        form_port_t port = p_form_port(f.port.bytes, form.engine);
        t.port = port.port;
        t.host = host.empty() ? "localhost" : std::string(host);
        if (t.windows_auth) {
            t.windows_ntlm = form.windows_ntlm;
        } else {
            t.user = user;
            t.password = f.password.bytes;  // as typed: a password may begin or end with blanks
        }
        t.tls = form.tls;
        t.tls_pin = form_pin(form, t.host, t.port);
        out.error = port.error;
        return out;
    }
    t.path = base::trim_blanks(f.file.bytes);
    if (t.path.empty()) {
        out.error = FILE_ERROR;
        return out;
    }
    t.create_file = t.path == form.new_file;
    return out;
}

//============================================================================================
// The connection string
//============================================================================================

void read_form_connection_string(connection_form_t& form) {
    const std::string& text = connection_fields.connection_string.bytes;
    if (text == form.string_read) return;
    zevod::wipe_secret(form.string_read);
    form.string_read = text;
    form.string_note.clear();
    form.string_note_warns = false;

    std::string error;
    zevod::connection_string_t read = zevod::read_connection_string(text, error);
    // The field goes on showing the text it holds, with every password in it masked; the text
    // itself, which this reads, stays as typed.
    connection_fields.connection_string.masked = std::move(read.password_spans);
    if (!error.empty()) {
        form.string_note = error;
        form.string_note_warns = true;
        return;
    }
    if (base::trim_blanks(text).empty()) return;

    connection_fields_t& f = connection_fields;
    if (read.engine_named) set_form_engine(form, read.engine);
    if (!read.host.empty()) vuzar::edit_set_text(f.host, read.host);
    if (read.port != 0) vuzar::edit_set_text(f.port, std::to_string(read.port));
    if (!read.user.empty()) vuzar::edit_set_text(f.user, read.user);
    if (!read.password.empty()) {
        wipe_field(f.password);
        vuzar::edit_set_text(f.password, read.password);
    }
    if (!read.database.empty()) vuzar::edit_set_text(f.database, read.database);
    if (read.tls_named) {
        form.tls = read.tls;
        form.tls_follows_host = false;
    }
    form.windows_auth = read.windows_auth;

    std::vector<std::string> notes;
    if (read.windows_auth && !p_form_offers_windows_auth(form))
        notes.push_back(base::message("It asks for %, which only % takes.", "Windows auth",
                                      engine_names([](const zevod::engine_info_t& e) { return e.windows_login; })));
    if (!read.instance.empty() && read.port == 0)
        notes.push_back(base::message("It names the instance %: enter that instance's port.", read.instance));
    form.string_note_warns = !notes.empty();
    if (!read.ignored.empty()) {
        std::string keys;
        for (const std::string& k : read.ignored) keys += (keys.empty() ? "" : ", ") + k;
        notes.push_back(base::message("Ignored: %.", keys));
    }
    for (const std::string& n : notes) form.string_note += (form.string_note.empty() ? "" : " ") + n;
}

//============================================================================================
// Saving
//============================================================================================

namespace {

bool p_cache_follows_target(const connection_session_t& c, const connection_form_t& form,
                            const zevod::connection_target_t& t) {
    const zevod::connection_target_t& old = c.target;
    return old.host == t.host && old.user == t.user && old.port == t.port && old.path == t.path &&
           c.engine == form.engine && old.windows_auth == t.windows_auth;
}

}  // namespace

// Without the ending prompt nothing can end a transaction, so
// a connection whose tabs hold one is left as it is, and the user is told why.
bool may_end_connection_sessions(int64_t action, const std::string& connection_id) {
    std::vector<std::string> tab_ids;
    for (query_session_t* s : tabs_in_transaction(connection_id)) tab_ids.push_back(s->tab_id);
    if (command_hooks.ask_before_ending) return command_hooks.ask_before_ending(action, tab_ids, connection_id);
    if (tab_ids.empty()) return true;
    vuzar::app_log("Held back: % tabs of the connection hold a transaction", static_cast<int64_t>(tab_ids.size()));
    show_notice("A tab of this connection holds an open transaction: commit or roll it back first.");
    return false;
}

void save_connection_form(vuzar::ui_t& ui, connection_form_t& form) {
    if (!form.connection_id.empty() &&
        !may_end_connection_sessions(static_cast<int64_t>(ending_action_t::SAVE_CONNECTION), form.connection_id))
        return;
    form_target_t target = form_target(form);
    if (!target.error.empty()) return;
    zevod::connection_target_t& t = target.target;
    std::string login_database = form_login_database(form);
    std::string name(base::trim_blanks(connection_fields.name.bytes));
    if (name.empty()) name = fallback_connection_name(form.engine, t);

    if (!form.connection_id.empty()) {
        connection_session_t* c = find_connection(form.connection_id);
        if (!c) {
            zevod::wipe_secret(t.password);
            close_connection_form(ui);
            return;
        }
        if (!p_cache_follows_target(*c, form, t)) forget_table_cache(c->id);
        std::string old_login_database = std::move(c->login_database);
        c->login_database = login_database;
        c->name = name;
        zevod::wipe_secret(c->target.password);
        zevod::free_connection_target(c->target);
        c->target = zevod::copy_connection_target(t);
        c->engine = form.engine;
        c->ro = form.read_only;
        c->prod = form.production;
        follow_login_database(*c, old_login_database);
        reconnect_to_server(*c);
        show_notification(base::message("Updated %", name), false, 0);
    } else {
        connection_session_t& c = add_connection(name, form.engine, t.host, t.port, t.user, t.password, form.production,
                                                 form.read_only, t.tls, "");
        c.target.tls_pin = t.tls_pin;
        c.target.windows_auth = t.windows_auth;
        c.target.windows_ntlm = t.windows_ntlm;
        c.target.path = t.path;
        c.target.create_file = t.create_file;
        c.login_database = login_database;
        list_login_database_only(c);
        expand_source_row(source_tree_id(c.id));
        app_hooks.connect_to_server(ui, c);
    }
    zevod::wipe_secret(t.password);
    save_connections(true);
    close_connection_form(ui);
}

void save_edited_connection(vuzar::ui_t& ui) {
    if (!p_connection_form_open(ui) || connection_form.connection_id.empty()) return;
    save_connection_form(ui, connection_form);
}

void close_connection_form(vuzar::ui_t& ui) {
    reset_connection_form(connection_form);
    // A password or connection string may have been pasted into any of them.
    connection_fields_t& f = connection_fields;
    for (vuzar::edit_t* field :
         {&f.name, &f.host, &f.port, &f.user, &f.password, &f.database, &f.file, &f.connection_string})
        wipe_field(*field);
    vuzar::dialog_close(ui, connection_dialog);
}

}  // namespace vornel
