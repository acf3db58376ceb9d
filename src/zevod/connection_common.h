// The two connection records every engine needs before the connection itself is defined: where
// and how to connect (`connection_target_t`) and what every protocol state holds first
// (`connection_common_t`). Kept apart from connection.h so that each engine's state header can
// embed them while connection.h embeds the engine states.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zevod/crypto.h"

namespace zevod {

// Where and how to connect. Copied between the connection dialog, the saved connections, the
// workers, the activity watcher and the cancel jobs; every holder owns its strings.
struct connection_target_t {
    std::string host;
    int64_t port = 0;
    std::string user;
    std::string password;
    bool tls = false;
    std::string tls_pin;  // SHA-256 of the pinned certificate as hex text; empty when none
    bool windows_auth = false;
    bool windows_ntlm = false;
    std::string path;          // the database file (SQLite)
    bool create_file = false;  // the file may be created when missing (SQLite)

    // A freed block keeps its bytes: every holder's password is wiped when the holder goes.
    // (Declaring this leaves the record without moves, so a "move" copies and both copies are
    // wiped in their turn.)
    ~connection_target_t() { wipe_secret(password); }
};

// The first member, `common`, of every protocol state, so the core reaches it without knowing
// the protocol.
struct connection_common_t {
    std::string server_version;
    uint32_t session_id = 0;    // the server's number for this session; 0 when none
    std::string session_start;  // tells this session from a later one given the same number
    std::string session_start_failure;
    std::string error;  // the error of the last connect attempt
};

// The outcome of a connect or a cancel.
// Whether a script may join single-row INSERTs into one on the live session, and the words that
// go in front of the joined statement (session.h, joined_inserts).
struct joined_inserts_t {
    bool allowed = true;
    std::string_view prefix;
};

struct connect_status_t {
    bool ok = false;
    std::string error;  // empty when ok
};

// A copy owning its own strings.
inline connection_target_t copy_connection_target(const connection_target_t& target) {
    return target;
}
// Frees the target's strings; the record becomes all zero.
inline void free_connection_target(connection_target_t& target) {
    wipe_secret(target.password);
    target = connection_target_t{};
}
inline void free_connection_common(connection_common_t& common) {
    common = connection_common_t{};
}

}  // namespace zevod
