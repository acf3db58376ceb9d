// The connections text, the open vault's state, saving, and the machine key with its key file.
// See connection_store.h.
//
// Index: state / account sealing / key file and machine key / connections text / saving.
#include "app/connection_store.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "app/files.h"
#include "app/problems.h"
#include "app/secret_store_platform.h"
#include "app/sources.h"
#include "app/store_platform.h"
#include "base/message.h"
#include "zevod/connection_string.h"
#include "zevod/crypto.h"

namespace vornel {

// ---- State ------------------------------------------------------------------------------------

bool connections_loaded = false;
bool vault_exists = false;
bool master_password_set = false;
vault_key_t vault_key;
bool vault_key_ready = false;
std::vector<std::string> kept_connection_sections;

void reset_connection_store() {
    connections_loaded = false;
    vault_exists = false;
    master_password_set = false;
    vault_key = vault_key_t{};
    vault_key_ready = false;
    kept_connection_sections.clear();
}

// ---- Machine identity and account sealing ------------------------------------------------------

static std::optional<std::string> identity_override;

void override_machine_hardware_id(std::string_view identity, bool active) {
    identity_override = active ? std::optional<std::string>(std::string(identity)) : std::nullopt;
}

std::string machine_hardware_id() {
    if (identity_override) return *identity_override;
    // Up to 63 characters, as the identity has always been read; anything longer is not one.
    std::string id = read_short_text_file("/etc/machine-id", 63);
    if (id.empty()) id = read_short_text_file("/var/lib/dbus/machine-id", 63);
    return id;
}

// The account seal's key: HMAC-SHA-256 keyed by the purpose over the identity and account.
static zevod::cipher_key_t account_key(std::string_view identity, std::string_view account) {
    zevod::sha256_digest_t digest =
        zevod::hmac_sha256("vornel vault.key account seal", base::message("%\n%", identity, account));
    zevod::cipher_key_t key;
    std::memcpy(key.data(), digest.data(), 32);
    zevod::wipe_secret(digest);
    return key;
}

static constexpr std::string_view ACCOUNT_SEAL_EXTRA = "vault.key";

sealed_t seal_for_account_of(std::string_view bytes, std::string_view identity, std::string_view account) {
    zevod::cipher_key_t key = account_key(identity, account);
    zevod::cipher_nonce_t nonce;
    zevod::random_bytes(nonce);
    sealed_t out;
    out.bytes.assign((const char*)nonce.data(), nonce.size());
    out.bytes += zevod::encrypt_authenticated(key, nonce, ACCOUNT_SEAL_EXTRA, bytes);
    out.ok = true;
    zevod::wipe_secret(key);
    return out;
}

sealed_t open_for_account_of(std::string_view sealed, std::string_view identity, std::string_view account) {
    sealed_t out;
    if (sealed.size() < 12 + zevod::CIPHER_TAG_SIZE) return out;
    zevod::cipher_key_t key = account_key(identity, account);
    zevod::cipher_nonce_t nonce;
    std::memcpy(nonce.data(), sealed.data(), 12);
    out.ok = zevod::decrypt_authenticated(key, nonce, ACCOUNT_SEAL_EXTRA, sealed.substr(12), out.bytes);
    zevod::wipe_secret(key);
    return out;
}

sealed_t seal_for_account(std::string_view bytes) {
    return seal_for_account_of(bytes, machine_hardware_id(), current_account_id());
}

sealed_t open_for_account(std::string_view sealed) {
    if (sealed.empty()) return {};
    std::string identity = machine_hardware_id();
    sealed_t opened = open_for_account_of(sealed, identity, current_account_id());
    // A key file sealed while the identity could not be read opens with the account alone,
    // as the vault it belongs to does (open_machine_vault).
    if (!opened.ok && !identity.empty()) opened = open_for_account_of(sealed, "", current_account_id());
    return opened;
}

// ---- Key file and machine key ------------------------------------------------------------------

static constexpr std::string_view SEALED_PREFIX = "sealed:";

std::string key_file_fallback_notice(std::string_view path) {
    return base::message(
        "No secret store answered, so the key to your saved connections is kept in %. "
        "Without a master password they are protected only by that file's permissions.",
        path);
}

// The machine key, "<secret>:<identity>", built in one block: base::message copies its
// arguments and grows its text, and every block it frees would keep the secret.
static std::string joined_machine_key(std::string_view secret, std::string_view identity) {
    std::string key;
    key.reserve(secret.size() + 1 + identity.size());
    key.append(secret).append(":").append(identity);
    return key;
}

std::string key_file_path() {
    return p_join_path(settings_dir(), "vault.key");
}

static bool p_is_key_file_secret(std::string_view text) {
    return text.size() == 64 && bytes_of_hex(text).size() == 32;
}

// The secret of vault.key itself; a missing file gives ok false with an empty error.
static secret_t secret_of_key_file(const std::string& path) {
    saved_read_t read = read_saved_file(path, KEY_FILE_READ_LIMIT);
    if (!read.ok) return {{}, false, read.error};
    std::string_view text = p_trim_saved(read.bytes);
    bool sealed_form = text.substr(0, SEALED_PREFIX.size()) == SEALED_PREFIX;
    std::string secret;
    if (sealed_form) {
        std::string sealed = bytes_of_hex(text.substr(SEALED_PREFIX.size()));
        sealed_t opened = open_for_account(sealed);
        if (!opened.ok)
            return {{}, false, base::message("% was sealed for another account on this computer, or is damaged", path)};
        secret = std::move(opened.bytes);
    } else {
        secret = std::string(text);
    }
    zevod::wipe_secret(read.bytes);  // a plain key file held the secret itself
    if (!p_is_key_file_secret(secret)) return {{}, false, base::message("% is damaged", path)};
    if (!sealed_form) {
        // A plain secret is sealed at once; the result does not depend on this rewrite.
        sealed_t sealed = seal_for_account(secret);
        if (sealed.ok) write_saved_file(path, base::message("%1%2", SEALED_PREFIX, hex_text(sealed.bytes)), true, true);
    }
    return {std::move(secret), true, {}};
}

// The data folder as the store's item names it: absolute, so that the same folder is found
// from any working folder, and a copy elsewhere is not.
static std::string store_folder() {
    std::error_code failed;
    std::filesystem::path dir = std::filesystem::absolute(settings_dir(), failed);
    return failed ? settings_dir() : dir.lexically_normal().string();
}

// A secret read from vault.key moves into the store once one answers: kept there and read
// back, then the file goes. A store that fails half-way leaves the file, which still opens.
static void move_key_file_into_store(const std::string& path, const std::string& secret) {
    std::string folder = store_folder();
    if (p_store_keep_secret(folder, secret) != store_answer_t::KEPT) return;
    store_secret_t kept = p_store_find_secret(folder);
    if (kept.answer == store_answer_t::FOUND && kept.secret == secret) delete_file(path);
    zevod::wipe_secret(kept.secret);
}

secret_t key_file_secret() {
    // The file first: one made while no store answered is newer than anything in the store.
    std::string path = key_file_path();
    secret_t found = secret_of_key_file(path);
    if (found.ok) move_key_file_into_store(path, found.secret);
    if (found.ok || !found.error.empty()) return found;
    store_secret_t kept = p_store_find_secret(store_folder());
    if (kept.answer != store_answer_t::FOUND) return {{}, false, {}, kept.silent};
    if (p_is_key_file_secret(kept.secret)) return {std::move(kept.secret), true, {}};
    zevod::wipe_secret(kept.secret);
    return {{}, false, base::message("the secret store's key to % is damaged", settings_dir())};
}

// Why the key can't be read when no file holds it: the store that should hold it didn't answer,
// no store can be reached from this run (a terminal or ssh without the desktop's session bus,
// where a key kept in the store is out of reach and no key file was ever meant to be), or there
// is neither.
static std::string missing_key_error(const secret_t& found) {
    if (found.store_silent)
        return "the secret store didn't answer, so the key to the saved connections can't be read: unlock the "
               "desktop's keyring (or start its secret service), then start Vornel again";
    if (!p_session_bus_reachable())
        return base::message(
            "no secret store could be reached (there is no session bus) and % is missing, so the "
            "key to the saved connections can't be read: start Vornel from the desktop session "
            "whose keyring holds it",
            key_file_path());
    return base::message("% is missing", key_file_path());
}

secret_t machine_key(bool create) {
    secret_t found = key_file_secret();
    if (found.ok) {
        secret_t key{joined_machine_key(found.secret, machine_hardware_id()), true, {}};
        zevod::wipe_secret(found.secret);
        return key;
    }
    if (!found.error.empty()) return found;
    std::string path = key_file_path();
    if (!create) return {{}, false, missing_key_error(found)};
    uint8_t random[32];
    zevod::random_bytes(random);
    std::string secret = hex_text(std::string_view((const char*)random, sizeof random));
    zevod::wipe_secret(random, sizeof random);
    make_private_directory(settings_dir());
    secret_t key;
    if (p_store_keep_secret(store_folder(), secret) == store_answer_t::KEPT) {
        key = {joined_machine_key(secret, machine_hardware_id()), true, {}};
        zevod::wipe_secret(secret);
        return key;
    }
    // No store answered: the secret goes into vault.key, sealed for this account, and the user
    // is told once (the file is made once) how little that protects.
    sealed_t sealed = seal_for_account(secret);
    if (!sealed.ok) {
        zevod::wipe_secret(secret);
        return {{}, false, base::message("could not seal a new key for %", path)};
    }
    store_status_t created = create_saved_file(path, base::message("%1%2", SEALED_PREFIX, hex_text(sealed.bytes)));
    key = {{}, created.ok, created.error};
    if (created.ok) {
        key.secret = joined_machine_key(secret, machine_hardware_id());
        key.notice = key_file_fallback_notice(path);
    }
    zevod::wipe_secret(secret);
    return key;
}

machine_vault_t open_machine_vault(const std::string& vault_path) {
    machine_vault_t out;
    secret_t secret = key_file_secret();
    if (!secret.ok) {
        out.error = secret.error.empty() ? missing_key_error(secret) : secret.error;
        return out;
    }
    std::string identity = machine_hardware_id();
    std::string key = joined_machine_key(secret.secret, identity);
    vault_read_t read = read_vault(vault_path, key);
    zevod::wipe_secret(key);
    if (!read.ok && !identity.empty()) {
        // A vault saved while the identity could not be read was keyed with the secret alone.
        key = joined_machine_key(secret.secret, "");
        read = read_vault(vault_path, key);
        zevod::wipe_secret(key);
        out.opened_without_identity = read.ok;
    }
    zevod::wipe_secret(secret.secret);
    out.ok = read.ok;
    out.error = std::move(read.error);
    out.text = std::move(read.text);
    out.key = read.key;
    return out;
}

// ---- Connections text --------------------------------------------------------------------------

static constexpr std::string_view CONNECTION_SECTION = "[connection]";

std::string connections_path() {
    std::string dir = settings_dir();
    return dir.empty() ? std::string() : p_join_path(dir, "connections.vault");
}

static void append_switch(std::string& out, std::string_view key, bool value) {
    append_saved_field(out, key, value ? "on" : "off");
}

// Room for the whole connections text, so that it is never moved while it grows: each move
// would leave the passwords written so far in the freed block.
static size_t connections_text_bound() {
    size_t bound = 64;
    for (const auto& c : connection_sessions) {
        bound += 512 + c->id.size() + c->name.size() + c->target.host.size() + c->target.path.size() +
                 c->target.user.size() + c->target.password.size() + c->target.tls_pin.size() +
                 c->login_database.size();
        for (const std::string& database : c->databases) bound += 32 + database.size();
    }
    for (const std::string& kept : kept_connection_sections) bound += kept.size();
    return bound;
}

std::string serialize_connections() {
    std::string out = base::message("serial: %\n", id_counter);
    out.reserve(connections_text_bound());
    for (const auto& c : connection_sessions) {
        out += base::message("%\n", CONNECTION_SECTION);
        append_saved_text(out, "id", c->id);
        append_saved_text(out, "name", c->name);
        append_saved_field(out, "engine", zevod::ENGINES[c->engine].key);
        append_saved_text(out, "host", c->target.host);
        out += base::message("port: %\n", c->target.port);
        if (!c->target.path.empty()) append_saved_text(out, "path", c->target.path);
        append_saved_text(out, "user", c->target.user);
        append_saved_text(out, "password", c->target.password);
        if (c->chose_databases) out += "chose-databases: on\n";
        for (const std::string& database : c->databases) append_saved_text(out, "database", database);
        out += base::message("color: %\n", c->color);
        append_switch(out, "prod", c->prod);
        append_switch(out, "ro", c->ro);
        append_switch(out, "tls", c->target.tls);
        if (!c->target.tls_pin.empty()) append_saved_text(out, "tls-pin", c->target.tls_pin);
        if (c->target.windows_auth) out += "windows-auth: on\n";
        if (c->target.windows_ntlm) out += "windows-ntlm: on\n";
        if (!c->login_database.empty()) append_saved_text(out, "login-database", c->login_database);
    }
    // Kept sections go last: only the text's last section can end in a cut blob or without a line
    // break, and written before a known connection it would take that connection's lines in.
    for (const std::string& kept : kept_connection_sections) out += kept;
    return out;
}

namespace {

// The saved part of one connection as its section is read.
struct read_connection_t {
    std::string id;
    std::string name;
    zevod::engine_t engine = zevod::engine_t::MARIADB;
    zevod::connection_target_t target;
    int64_t color = 0;
    bool prod = false;
    bool ro = false;
    bool chose_databases = false;
    std::vector<std::string> databases;
    std::string login_database;
};

// One section being read.
struct section_t {
    bool started = false;
    size_t start = 0;
    read_connection_t connection;
    bool engine_known = false;
    bool engine_given = false;
    std::string engine_text;
};

}  // namespace

// A user or host saved with a password in it (by a form that let one through) would be shown in
// the connection's name, logged and sent as it is: such a connection is not loaded, and the
// sentence naming it names neither. Empty for one that may be loaded.
static std::string p_saved_login_secret(const read_connection_t& r) {
    if (!zevod::ENGINES[r.engine].second_connection) return {};
    const std::string& password = r.target.password;
    const bool user_bad = !r.target.windows_auth &&
                          zevod::p_login_text(r.target.user, password, r.target.host) != zevod::login_text_t::PLAIN;
    // A host holds no login: user:password@server there names its own server, whatever its shape.
    const std::string_view host = r.target.host;
    const bool host_bad =
        zevod::p_login_text(host, password, host.substr(host.rfind('@') + 1)) != zevod::login_text_t::PLAIN;
    if (!user_bad && !host_bad) return {};
    auto shows_secret = [&](std::string_view text) {
        return (!password.empty() && text.find(password) != std::string_view::npos) ||
               (user_bad && !r.target.user.empty() && text.find(r.target.user) != std::string_view::npos) ||
               (host_bad && !r.target.host.empty() && text.find(r.target.host) != std::string_view::npos) ||
               zevod::p_login_text(text, password) != zevod::login_text_t::PLAIN;
    };
    std::string_view label = "a connection";
    if (!r.name.empty() && !shows_secret(r.name))
        label = r.name;
    else if (!host_bad && !r.target.host.empty() && !shows_secret(r.target.host))
        label = r.target.host;
    return base::message("%, whose saved % holds a password", label, user_bad ? "user" : "host");
}

static void finish_section(section_t& s, std::string_view text, size_t end, connections_load_t& out) {
    if (!s.started) return;
    claim_id(s.connection.id);
    if (!s.engine_known) {
        kept_connection_sections.emplace_back(text.substr(s.start, end - s.start));
        out.problems.push_back(s.engine_given ? base::message("% is on an engine Vornel doesn't know (%)",
                                                              s.connection.name, s.engine_text)
                                              : base::message("% names no engine", s.connection.name));
        return;
    }
    read_connection_t& r = s.connection;
    if (std::string why = p_saved_login_secret(r); !why.empty()) {
        kept_connection_sections.emplace_back(text.substr(s.start, end - s.start));
        out.problems.push_back(std::move(why));
        return;
    }
    connection_session_t& c = add_connection(r.name, r.engine, r.target.host, r.target.port, r.target.user,
                                             r.target.password, r.prod, r.ro, r.target.tls, r.id);
    c.target = std::move(r.target);
    c.color = r.color;
    c.databases = std::move(r.databases);
    c.chose_databases = r.chose_databases;
    c.login_database = std::move(r.login_database);
    out.added++;
}

connections_load_t load_connections(std::string_view text) {
    connections_load_t out;
    kept_connection_sections.clear();
    section_t s;
    size_t position = 0;
    while (position < text.size()) {
        size_t line_start = position;
        saved_line_t line = p_read_saved_line(text, position);
        position = line.next;
        if (line.line == CONNECTION_SECTION) {
            finish_section(s, text, line_start, out);
            s = section_t{};
            s.started = true;
            s.start = line_start;
            continue;
        }
        saved_fields_t f = p_split_saved_fields(line.line);
        std::string_view key = f.key, value = f.value;
        if (key == "serial") {
            saved_integer_t n = p_parse_saved_integer(value);
            if (n.value > id_counter) id_counter = n.value;
            continue;
        }
        read_connection_t& c = s.connection;
        std::string* blob_field = nullptr;
        if (key == "id")
            blob_field = &c.id;
        else if (key == "name")
            blob_field = &c.name;
        else if (key == "host")
            blob_field = &c.target.host;
        else if (key == "path")
            blob_field = &c.target.path;
        else if (key == "user")
            blob_field = &c.target.user;
        else if (key == "password")
            blob_field = &c.target.password;
        else if (key == "tls-pin")
            blob_field = &c.target.tls_pin;
        else if (key == "login-database")
            blob_field = &c.login_database;
        if (blob_field) {
            // The bytes count whether or not the blob was well formed.
            *blob_field = std::string(read_saved_blob(text, position, value).bytes);
        } else if (key == "database") {
            c.databases.emplace_back(read_saved_blob(text, position, value).bytes);
        } else if (key == "port") {
            c.target.port = p_parse_saved_integer(value).value;
        } else if (key == "color") {
            c.color = p_parse_saved_integer(value).value;
        } else if (key == "engine") {
            s.engine_given = true;
            s.engine_text = std::string(value);
            for (const zevod::engine_info_t& row : zevod::ENGINES)
                if (value == row.key) {
                    c.engine = (zevod::engine_t)(&row - zevod::ENGINES.begin());
                    s.engine_known = true;
                }
        } else if (key == "prod") {
            c.prod = value == "on";
        } else if (key == "ro") {
            c.ro = value == "on";
        } else if (key == "tls") {
            c.target.tls = value == "on";
        } else if (key == "windows-auth") {
            c.target.windows_auth = value == "on";
        } else if (key == "windows-ntlm") {
            c.target.windows_ntlm = value == "on";
        } else if (key == "chose-databases") {
            c.chose_databases = value == "on";
        }
    }
    finish_section(s, text, text.size(), out);
    return out;
}

// ---- Saving ------------------------------------------------------------------------------------

// ---- The machine key off the UI thread ---------------------------------------------------------

namespace {

// A first machine key made on a thread of its own: the thread writes `key` and `sealing`, then
// sets `ended`; the UI thread reads them only after that, and owns everything else.
struct key_job_t {
    std::thread thread;
    secret_t key;         // machine_key(true)'s outcome, its secret wiped once taken
    vault_key_t sealing;  // the vault key derived from it
    std::atomic<bool> ended{false};
};

std::unique_ptr<key_job_t> key_job;
bool save_waiting = false;  // a save_connections(true) waits for the key job

void run_key_job(key_job_t& job) {
    job.key = machine_key(true);
    if (job.key.ok) {
        job.sealing = derive_vault_key(job.key.secret, VAULT_MACHINE_COST, true);
        zevod::wipe_secret(job.key.secret);
    }
    job.ended = true;
}

// Takes the ended key job's key into the open vault's state: its notice, and the key unless a
// master password was chosen meanwhile. Gives the job's error; empty when it made a key.
std::string take_key_job() {
    key_job->thread.join();
    std::unique_ptr<key_job_t> job = std::move(key_job);
    if (!job->key.notice.empty()) show_notification(job->key.notice, true, 0);
    if (!job->key.ok) return job->key.error;
    if (!vault_key_ready) {
        vault_key = job->sealing;
        vault_key_ready = true;
    }
    zevod::wipe_secret(job->sealing.key);
    return {};
}

void say_not_saved(const std::string& error) {
    show_notification(base::message("Connections not saved: %", error), true, problem_id(problem_t::CONNECTIONS, ""));
}

}  // namespace

bool key_job_running() {
    return key_job != nullptr;
}

void finish_key_job() {
    if (!key_job || !key_job->ended) return;
    std::string error = take_key_job();
    bool waiting = save_waiting;
    save_waiting = false;
    if (!waiting) return;
    if (!error.empty())
        say_not_saved(error);
    else
        save_connections(true);
}

// ---- Saving ------------------------------------------------------------------------------------

store_status_t save_connections(bool show_toast) {
    if (!connections_loaded) return {false, "the vault is locked"};
    std::string path = connections_path();
    if (path.empty()) return {false, "there is no folder to save in"};
    make_private_directory(settings_dir());
    store_status_t result{true, {}};
    if (!vault_key_ready && key_job) {
        // A save that reports its own failure waits for the key with the one already waiting;
        // one whose caller needs the outcome now waits for the key here.
        if (show_toast) {
            save_waiting = true;
            return result;
        }
        save_waiting = false;
        std::string error = take_key_job();
        if (!error.empty()) result = {false, error};
    }
    if (result.ok && !vault_key_ready) {
        if (show_toast && p_store_askable()) {
            // The store may hold each call for its whole deadline: the key is made on a thread
            // while the window keeps drawing, and this save runs once it is there.
            key_job = std::make_unique<key_job_t>();
            key_job->thread = std::thread(run_key_job, std::ref(*key_job));
            save_waiting = true;
            return result;
        }
        secret_t secret = machine_key(true);
        if (!secret.notice.empty()) show_notification(secret.notice, true, 0);
        if (secret.ok) {
            vault_key = derive_vault_key(secret.secret, VAULT_MACHINE_COST, true);
            vault_key_ready = true;
            zevod::wipe_secret(secret.secret);
        } else {
            result = {false, secret.error};
        }
    }
    if (result.ok) {
        std::string text = serialize_connections();  // every saved password, in clear
        result = write_vault(path, vault_key, text);
        zevod::wipe_secret(text);
    }
    if (result.ok) {
        vault_exists = true;
        problem_close(problem_t::CONNECTIONS, "");
        return result;
    }
    if (show_toast) say_not_saved(result.error);
    return result;
}

bool master_password_is(std::string_view password) {
    return vault_key_ready && !vault_key.machine_keyed && !password.empty() && vault_key_is_of(vault_key, password);
}

}  // namespace vornel
