// The connection form: the one "New connection" / "Edit connection" dialog's state, the eight
// text fields beside it, and what turns them into a connection target: the port rule, the TLS
// default, pins that hold only for the host and port they were taken for, the file of a SQLite
// connection. Also the pasted connection string, the connection test on a worker of the form's
// own, saving and closing.
//
// Secrets: a password or a whole connection string may stand in any field (pasted where it
// didn't belong too), so every field is wiped, undo steps included, when the form closes, and so
// is every copy the form makes of a field's text (the target made each frame, the pin's server
// text); no field text is ever logged.
//
// Callers: the connection dialogs' update and build (dialogs.cpp, form_build.cpp), the source
// commands (add, edit) and the ending prompt's resume of a save. UI thread only; the test's
// connect runs on the test worker's thread, polled each frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/edit/edit.h"
#include "vuzar/platform/file_dialog.h"
#include "zevod/connection_common.h"
#include "zevod/engine.h"
#include "zevod/worker.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

struct connection_session_t;

enum class connection_test_state_t : uint8_t { NONE = 0, RUNNING = 1, PASSED = 2, FAILED = 3 };

struct connection_form_t {
    std::string connection_id;  // empty while a new connection is added
    zevod::engine_t engine = zevod::engine_t::MARIADB;
    bool read_only = false;
    bool production = false;
    bool tls = false;
    bool tls_follows_host = false;  // tls is recomputed from the host text each frame
    std::string tls_pin;            // 64 lower-case hex digits
    std::string pinned_for;         // pin_server of the host and port the pin was taken for
    std::string new_file;           // the path "New…" chose
    bool windows_auth = false;
    bool windows_ntlm = false;
    bool string_shown = false;
    std::string string_read;  // the connection string as last read (may hold a password)
    std::string string_note;
    bool string_note_warns = false;
    connection_test_state_t test_state = connection_test_state_t::NONE;
    double test_started = 0;
    double test_ms = 0;
    std::string test_error;
    zevod::worker_t test_worker;
    int64_t test_activity_id = 0;
    int64_t test_request_id = 0;  // the running test's app-side request id
};

// The form's text fields, each bound to one widget id ("conns/name", ...). They keep their text
// between openings; opening the dialog sets every one.
struct connection_fields_t {
    vuzar::edit_t name;
    vuzar::edit_t host;
    vuzar::edit_t port;
    vuzar::edit_t user;
    vuzar::edit_t password;
    vuzar::edit_t database;
    vuzar::edit_t file;
    vuzar::edit_t connection_string;
};

extern connection_form_t connection_form;
extern connection_fields_t connection_fields;

inline constexpr std::string_view CONNECTION_DIALOG_ID = "conns/edit";
inline constexpr std::string_view PORT_ERROR = "The port is a number from 1 to 65535.";
inline constexpr std::string_view FILE_ERROR = "Choose the database's file.";
inline constexpr std::string_view STRING_IN_FIELD_ERROR = "This looks like a connection string: paste it into String.";
inline constexpr std::string_view PASSWORD_IN_USER_ERROR =
    "This holds a password: enter the user name alone, and the password under Password.";
inline constexpr std::string_view PASSWORD_IN_HOST_ERROR = "This holds a password: enter the host alone.";
inline constexpr std::string_view TEST_CLOSED = "Connection test closed before it finished.";
inline constexpr std::string_view TEST_REPLACED = "A new connection test was started.";
// The client application name the engines give the server.
inline constexpr std::string_view CLIENT_APP_NAME = "Vornel";

// ---- State --------------------------------------------------------------------------------------

// Ends a still open test record as Interrupted, frees the test worker, wipes and zeroes the form.
// The text fields are not touched.
void reset_connection_form(connection_form_t& form);
// Empties a field and wipes its text, its undo steps and its Escape text.
void wipe_field(vuzar::edit_t& edit);

void open_add_connection(vuzar::ui_t& ui);
void open_edit_connection(vuzar::ui_t& ui, const connection_session_t& connection);
bool p_connection_form_open(const vuzar::ui_t& ui);

// A different engine replaces the port text with its default port; the same engine changes nothing.
void set_form_engine(connection_form_t& form, zevod::engine_t engine);

struct form_port_t {
    int64_t port = 0;
    std::string_view error;  // empty, or PORT_ERROR
};
// Empty (after trimming): the default port; else 1..5 characters read whole as 1..65535.
form_port_t p_form_port(std::string_view text, zevod::engine_t engine);

// TLS for a new connection: off for exactly "localhost", "127.0.0.1" and "::1" (trimmed,
// case-sensitive), on for anything else, an empty host included.
bool p_tls_default(std::string_view host_text);

// A connection string pasted into the host or user field carries its password, which would be
// sent, shown in the Activity pane and the connection's name, and saved as the host or user: the
// form refuses it before anything is tried. A host text is refused when it holds "://", '=', ';'
// or '@', which no host name, IPv4 address or IPv6 address (bracketed or with a zone) has and
// every connection string does. A user name may hold any of them alone, so a user text is
// refused only for "://", or for '=' together with ';' or a blank.
bool p_connection_string_in_host(std::string_view host_text);
bool p_connection_string_in_user(std::string_view user_text);
// The sentence that refuses a host or user text, empty when it may be used: a connection string
// (the rules above, or what the connection-string reader reads whole), or a text that carries a
// password (zevod::p_login_text, `password` and `host_text` being the ones typed in the form).
std::string_view p_host_text_error(std::string_view host_text, std::string_view password);
std::string_view p_user_text_error(std::string_view user_text, std::string_view password, std::string_view host_text);

bool p_form_offers_windows_auth(const connection_form_t& form);
// Windows login chosen and offered by the engine (a choice kept from another engine is ignored).
bool p_form_uses_windows_auth(const connection_form_t& form);

// Wipes the target's host, user and file texts, which may hold whatever was pasted into their
// fields (a whole connection string with its password); its password wipes itself.
void wipe_target_texts(zevod::connection_target_t& target);

struct form_target_t {
    // Filled as far as it can be, even with an error; never with a host or user text refused as a
    // connection string.
    zevod::connection_target_t target;
    std::string_view error;
    // Made every frame from the fields: no copy of their texts outlives it.
    ~form_target_t() { wipe_target_texts(target); }
};
form_target_t form_target(const connection_form_t& form);

// Empty for an engine whose database is its file; else the trimmed database text.
std::string form_login_database(const connection_form_t& form);
// The trimmed file text up to and including its last slash or backslash; empty without one.
std::string form_directory();
vuzar::file_filter_t form_file_filter(const connection_form_t& form);

// "host:port".
std::string pin_server(std::string_view host, int64_t port);
// The form's pin when it was taken for exactly this host and port, else empty.
std::string form_pin(const connection_form_t& form, std::string_view host, int64_t port);

// The display names of the engines (engine_t order) for which test holds, joined with " and ".
std::string engine_names(bool (*test)(const zevod::engine_info_t& engine));
// prefix + the engines without a session read-only switch + singular or plural ending; empty
// when every engine has the switch.
std::string engines_without_read_only(std::string_view prefix, std::string_view singular, std::string_view plural);

// The name a connection saved without one gets: the file's name, the host (Windows login), or
// user@host ("anonymous" for an empty user).
std::string fallback_connection_name(zevod::engine_t engine, const zevod::connection_target_t& target);

// ---- The pasted connection string ---------------------------------------------------------------

// Reads the connection-string field when its text changed since the last reading, and fills the
// form from it: engine first, then host, port, user, password, database, TLS and Windows login;
// the note says what could not be used.
void read_form_connection_string(connection_form_t& form);

// ---- Saving -------------------------------------------------------------------------------------

// The footer's first button: an edit first lets the ending prompt deal with open transactions,
// then the connection is added and connected, or updated and reconnected; the vault is written
// and the form closes.
void save_connection_form(vuzar::ui_t& ui, connection_form_t& form);
// Whether an action that ends the connection's tab sessions may go on now (ask_before_ending
// with the tabs that hold a transaction and the connection's id).
bool may_end_connection_sessions(int64_t action, const std::string& connection_id);
// The resume of a save that waited for the ending prompt.
void save_edited_connection(vuzar::ui_t& ui);
// Resets the form, wipes every field and closes the dialog.
void close_connection_form(vuzar::ui_t& ui);

// ---- The connection test ------------------------------------------------------------------------

void start_connection_test(connection_form_t& form);
// The form's test is under way (UI scripts wait for it like for any other server work).
bool p_connection_test_running();
// Each frame while the dialog is open: polls the running test (a frame at least every 0.05 s).
void check_connection_test(connection_form_t& form);
// Pins the fingerprint of a failed test's certificate error for the host and port it used, and
// tests again; nothing when the error names no fingerprint.
void trust_tested_certificate(connection_form_t& form);

}  // namespace vornel
