// The connections vault: its 41-byte header, sealing and opening with the machine key and a
// master password, damaged and cut files, the key file's forms and account seal, the
// connections text, saving with its locked, failing and recovering paths, and no secret left
// in freed memory.
#include "app/vault.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "app/connection_store.h"
#include "app/problems.h"
#include "app/sources.h"
#include "app/store_platform.h"
#include "data_folder.h"
#include "support/memory_scan.h"
#include "vuzar/boxel/ids.h"
#include "zevod/crypto.h"

namespace fs = std::filesystem;
using namespace vornel;
using vornel_test::contents;
using vornel_test::put;

namespace vault_test {

// A data folder of its own, a fixed machine identity, and the store's start state.
class Vault : public vornel_test::data_folder_test {
  protected:
    void SetUp() override {
        data_folder_test::SetUp();
        override_machine_hardware_id("0123456789abcdef0123456789abcdef", true);
        reset_connection_store();
        connection_sessions.clear();
        take_notifications();
        id_counter = 0;
        set_store_fault(store_fault_t::NONE);
    }
    void TearDown() override {
        override_machine_hardware_id("", false);
        reset_connection_store();
        connection_sessions.clear();
        set_store_fault(store_fault_t::NONE);
        data_folder_test::TearDown();
    }
};

constexpr std::string_view MACHINE_ERROR =
    "they were saved on another computer, or the connections file or this computer's key to them is damaged. "
    "Without a master password, saved connections open only on the computer that saved them.";

// ---- The file --------------------------------------------------------------------------------

TEST_F(Vault, HeaderLayout) {
    vault_key_t key = derive_vault_key("pw", 1000, false);
    std::string text = "serial: 3\n";
    ASSERT_TRUE(write_vault(at("v"), key, text).ok);
    std::string file = contents(at("v"));
    ASSERT_EQ(file.size(), 41 + text.size() + 16);
    EXPECT_EQ(file.substr(0, 4), "VNV2");
    EXPECT_EQ(file[4], 0);
    EXPECT_EQ(file.substr(5, 4), std::string("\xe8\x03\x00\x00", 4));  // 1000, little-endian
    EXPECT_EQ(file.substr(9, 16), std::string((const char*)key.salt.data(), 16));
    EXPECT_EQ(read_vault_u32(file, 37), text.size() + 16);
    struct stat st;
    stat(at("v").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    vault_header_read_t h = p_read_vault_header(file);
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(h.header.cost, 1000);
    EXPECT_FALSE(h.header.machine_keyed);
    EXPECT_EQ(std::string((const char*)h.header.nonce.data(), 12), file.substr(25, 12));
    EXPECT_EQ(vault_kind(at("v")), vault_kind_t::MASTER_PASSWORD);

    // A second write under the same key: a new nonce, the same salt and cost.
    ASSERT_TRUE(write_vault(at("v2"), key, text).ok);
    std::string again = contents(at("v2"));
    EXPECT_EQ(again.substr(0, 25), file.substr(0, 25));
    EXPECT_NE(again.substr(25, 12), file.substr(25, 12));
    EXPECT_NE(again.substr(41), file.substr(41));

    std::string bytes;
    append_vault_u32(bytes, 0x01020304);
    EXPECT_EQ(bytes, std::string("\x04\x03\x02\x01", 4));
}

TEST_F(Vault, MasterPasswordOpensAndAWrongOneChangesNothing) {
    vault_key_t key = derive_vault_key("correct horse", 1000, false);
    ASSERT_TRUE(write_vault(at("v"), key, "secret text").ok);
    std::string before = contents(at("v"));

    vault_read_t r = read_vault(at("v"), "correct horse");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.text, "secret text");
    EXPECT_EQ(r.key.key, key.key);
    EXPECT_EQ(r.key.salt, key.salt);
    EXPECT_EQ(r.key.cost, 1000);

    r = read_vault(at("v"), "wrong horse");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "wrong password");
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(contents(at("v")), before);

    EXPECT_TRUE(vault_key_is_of(key, "correct horse"));
    EXPECT_FALSE(vault_key_is_of(key, "correct hors"));
}

TEST_F(Vault, EmptyTextAndExtraBytes) {
    vault_key_t key = derive_vault_key("k", 10, true);
    ASSERT_TRUE(write_vault(at("v"), key, "").ok);
    EXPECT_EQ(contents(at("v")).size(), 57u);
    vault_read_t r = read_vault(at("v"), "k");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(vault_kind(at("v")), vault_kind_t::MACHINE_KEYED);

    put(at("v"), contents(at("v")) + "trailing bytes");
    EXPECT_TRUE(read_vault(at("v"), "k").ok);
}

TEST_F(Vault, DamagedHeaders) {
    vault_key_t key = derive_vault_key("k", 10, false);
    std::string good = seal_vault(key, "text");
    auto with_u32 = [&](size_t offset, int64_t value) {
        std::string f = good, v;
        append_vault_u32(v, value);
        f.replace(offset, 4, v);
        return f;
    };
    const std::string not_vault = "the connections file is not a Vornel vault";
    const std::string cost = "the connections file is damaged (its key cost makes no sense)";
    const std::string cut = "the connections file is damaged (it was cut short)";
    struct {
        std::string name, bytes, error;
    } cases[] = {
        {"40 bytes", good.substr(0, 40), not_vault},
        {"truncated header", good.substr(0, 30), not_vault},
        {"empty", "", not_vault},
        {"other magic", "VNV1" + good.substr(4), not_vault},
        {"cost 0", with_u32(5, 0), cost},
        {"cost 10,000,001", with_u32(5, 10000001), cost},
        {"cost 10,000,000", with_u32(5, 10000000), ""},
        {"sealed length 15", with_u32(37, 15), cut},
        {"one byte beyond", with_u32(37, 4 + 16 + 1), cut},
        {"cut sealed part", good.substr(0, good.size() - 1), cut},
    };
    for (const auto& c : cases) {
        vault_header_read_t h = p_read_vault_header(c.bytes);
        EXPECT_EQ(h.ok, c.error.empty()) << c.name;
        EXPECT_EQ(h.error, c.error) << c.name;
        put(at("v"), c.bytes);
        if (!c.error.empty()) {
            EXPECT_EQ(vault_kind(at("v")), vault_kind_t::DAMAGED) << c.name;
            vault_read_t r = read_vault(at("v"), "k");
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, c.error) << c.name;
        }
    }
    EXPECT_EQ(vault_kind(at("missing")), vault_kind_t::MISSING);
    EXPECT_EQ(read_vault(at("missing"), "k").error, "could not read " + at("missing"));
}

// Any changed bit of the machine-keyed byte, the salt, the nonce or the sealed part fails the
// tag, and the message follows the machine-keyed byte as it now reads.
TEST_F(Vault, FlippedBitsFailTheTag) {
    vault_key_t key = derive_vault_key("k", 10, false);
    std::string good = seal_vault(key, "some connections");
    for (size_t offset : {(size_t)4, (size_t)9, (size_t)24, (size_t)25, (size_t)36, (size_t)37, (size_t)41,
                          good.size() - 17, good.size() - 1}) {
        if (offset == 37) continue;  // the length: a cut or a too-long part, checked above
        std::string bad = good;
        bad[offset] ^= 0x01;
        put(at("v"), bad);
        vault_read_t r = read_vault(at("v"), "k");
        EXPECT_FALSE(r.ok) << offset;
        EXPECT_EQ(r.error, offset == 4 ? std::string(MACHINE_ERROR) : "wrong password") << offset;
    }
}

// ---- Machine key and key file -----------------------------------------------------------------

TEST_F(Vault, FirstSaveMakesTheKeyFileAndAMachineKeyedVault) {
    connections_loaded = true;
    store_status_t s = save_connections(true);
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_TRUE(vault_exists && vault_key_ready && vault_key.machine_keyed);
    EXPECT_EQ(vault_key.cost, VAULT_MACHINE_COST);
    EXPECT_EQ(vault_kind(connections_path()), vault_kind_t::MACHINE_KEYED);

    std::string key_file = contents(key_file_path());
    EXPECT_EQ(key_file.substr(0, 7), "sealed:");
    EXPECT_EQ(key_file.find(machine_hardware_id()), std::string::npos);
    struct stat st;
    stat(key_file_path().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    machine_vault_t opened = open_machine_vault(connections_path());
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_FALSE(opened.opened_without_identity);
    EXPECT_EQ(opened.text, "serial: 0\n");
    EXPECT_EQ(opened.key.key, vault_key.key);

    // A later save reuses the key file and the key.
    vault_key_t before = vault_key;
    ASSERT_TRUE(save_connections(true).ok);
    EXPECT_EQ(contents(key_file_path()), key_file);
    EXPECT_EQ(vault_key.salt, before.salt);
}

TEST_F(Vault, KeyFileForms) {
    std::string secret(64, 'a');
    put(key_file_path(), "  " + secret + "\r\n");
    secret_t s = key_file_secret();
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(s.secret, secret);
    // The plain form is sealed at once and still gives the same secret.
    EXPECT_EQ(contents(key_file_path()).substr(0, 7), "sealed:");
    EXPECT_EQ(key_file_secret().secret, secret);
    EXPECT_EQ(machine_key(false).secret, secret + ":" + machine_hardware_id());

    const std::string damaged = key_file_path() + " is damaged";
    const std::string other = key_file_path() + " was sealed for another account on this computer, or is damaged";
    struct {
        std::string file, error;
    } cases[] = {
        {std::string(63, 'b'), damaged},
        {std::string(65, 'b'), damaged},
        {std::string(63, 'b') + "g", damaged},
        {"sealed:" + hex_text(seal_for_account_of(secret, machine_hardware_id(), "99999").bytes), other},
        {"sealed:" + hex_text(seal_for_account_of(secret, "another machine", current_account_id()).bytes), other},
        {"sealed:zz", other},
        {"sealed:", other},
        {"sealed:" + hex_text(seal_for_account("short").bytes), damaged},
    };
    for (const auto& c : cases) {
        put(key_file_path(), c.file);
        secret_t r = key_file_secret();
        EXPECT_FALSE(r.ok) << c.file;
        EXPECT_EQ(r.error, c.error) << c.file;
        EXPECT_EQ(contents(key_file_path()), c.file);  // a damaged key file is never rewritten
        machine_vault_t v = open_machine_vault(at("connections.vault"));
        EXPECT_EQ(v.error, c.error);
    }

    // No key file, and no session bus (as for every test here): the key may well be in a secret
    // store this run can't reach, so the sentence says that, and what to do, not only that a
    // file is missing. With a store that answers, the file alone is named (secret_store_test).
    fs::remove(key_file_path());
    const std::string unreachable = "no secret store could be reached (there is no session bus) and " +
                                    key_file_path() +
                                    " is missing, so the key to the saved connections can't be read: start Vornel "
                                    "from the desktop session whose keyring holds it";
    EXPECT_EQ(machine_key(false).error, unreachable);
    EXPECT_FALSE(fs::exists(key_file_path()));
    EXPECT_EQ(open_machine_vault(at("connections.vault")).error, unreachable);

    // A bus address left behind by a session that ended (its socket gone, or left in place with
    // nothing behind it) reaches no store either.
    auto leave_socket = [](const std::string& path) {
        int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        memcpy(address.sun_path, path.c_str(), path.size());
        ASSERT_EQ(bind(listener, (const sockaddr*)&address, sizeof address), 0);
        close(listener);
        ASSERT_TRUE(fs::is_socket(path));
    };
    const std::string stale = at("stale-bus");
    leave_socket(stale);
    fs::create_directory(at("runtime"));
    leave_socket(at("runtime/bus"));
    struct {
        std::string address, runtime;
    } dead[] = {
        {"unix:path=" + at("gone"), ""},
        {"unix:path=" + stale, ""},
        {"unix:path=" + at("gone") + ";unix:path=" + stale, ""},
        {"", at("runtime")},
    };
    for (const auto& d : dead) {
        SCOPED_TRACE(d.address + d.runtime);
        vornel_test::environment_t bus;
        bus.set("DBUS_SESSION_BUS_ADDRESS", d.address.empty() ? nullptr : d.address.c_str());
        bus.set("XDG_RUNTIME_DIR", d.runtime.empty() ? nullptr : d.runtime.c_str());
        EXPECT_EQ(machine_key(false).error, unreachable);
        EXPECT_EQ(open_machine_vault(at("connections.vault")).error, unreachable);
    }
}

TEST_F(Vault, VaultSavedWithoutTheIdentityOpensOnceItIsReadable) {
    override_machine_hardware_id("", true);
    connections_loaded = true;
    ASSERT_TRUE(save_connections(true).ok);
    override_machine_hardware_id("fedcba9876543210fedcba9876543210", true);
    machine_vault_t opened = open_machine_vault(connections_path());
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_TRUE(opened.opened_without_identity);

    // What start-up does then: drop the key and save under the full machine key.
    vault_key_ready = false;
    ASSERT_TRUE(save_connections(true).ok);
    opened = open_machine_vault(connections_path());
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_FALSE(opened.opened_without_identity);
}

TEST_F(Vault, MachineVaultFromAnotherComputer) {
    connections_loaded = true;
    ASSERT_TRUE(machine_key(true).ok);
    // Sealed under the same key file but another machine's identity.
    vault_key_t foreign = derive_vault_key(key_file_secret().secret + ":another", VAULT_MACHINE_COST, true);
    ASSERT_TRUE(write_vault(connections_path(), foreign, "serial: 1\n").ok);
    machine_vault_t opened = open_machine_vault(connections_path());
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(opened.error, MACHINE_ERROR);
}

// ---- Saving ------------------------------------------------------------------------------------

TEST_F(Vault, SavingNeedsAnOpenVaultAndAFolder) {
    store_status_t s = save_connections(true);
    EXPECT_EQ(s.error, "the vault is locked");
    EXPECT_FALSE(fs::exists(connections_path()));
    EXPECT_FALSE(fs::exists(key_file_path()));
    EXPECT_TRUE(take_notifications().empty());

    connections_loaded = true;
    vornel_test::environment_t none;
    none.no_data_folder();
    EXPECT_EQ(connections_path(), "");
    EXPECT_EQ(save_connections(true).error, "there is no folder to save in");
}

TEST_F(Vault, FailedSaveKeepsTheVaultAndRaisesOneProblem) {
    connections_loaded = true;
    connection_session_t& c =
        add_connection("first", zevod::engine_t::MARIADB, "", 0, "", "", false, false, false, "c-1");
    ASSERT_TRUE(save_connections(true).ok);
    std::string before = contents(connections_path());
    std::vector<notification_t> n = take_notifications();
    // No secret store answers here: the first save made vault.key and said so.
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].text, key_file_fallback_notice(key_file_path()));
    EXPECT_TRUE(n[1].close);
    EXPECT_EQ(n[1].key, problem_id(problem_t::CONNECTIONS, ""));

    c.name = "renamed";
    set_store_fault(store_fault_t::PLACE);
    store_status_t s = save_connections(true);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, "could not write " + connections_path() + " (is the disk full?)");
    EXPECT_EQ(contents(connections_path()), before);
    n = take_notifications();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_FALSE(n[0].close);
    EXPECT_TRUE(n[0].flagged);
    EXPECT_EQ(n[0].text, "Connections not saved: " + s.error);
    EXPECT_EQ(n[0].key, problem_id(problem_t::CONNECTIONS, ""));

    // The master password dialog words its own messages.
    set_store_fault(store_fault_t::PLACE);
    EXPECT_FALSE(save_connections(false).ok);
    EXPECT_TRUE(take_notifications().empty());

    ASSERT_TRUE(save_connections(true).ok);
    machine_vault_t opened = open_machine_vault(connections_path());
    ASSERT_TRUE(opened.ok);
    EXPECT_NE(opened.text.find("renamed"), std::string::npos);
}

TEST_F(Vault, MasterPasswordChecks) {
    EXPECT_FALSE(master_password_is("anything"));
    vault_key = derive_vault_key("m", 1000, true);
    vault_key_ready = true;
    EXPECT_FALSE(master_password_is("m"));  // machine-keyed
    vault_key = derive_vault_key("master", 1000, false);
    EXPECT_TRUE(master_password_is("master"));
    EXPECT_FALSE(master_password_is("Master"));
    vault_key = derive_vault_key("", 1000, false);
    EXPECT_FALSE(master_password_is(""));

    // A vault sealed with a master password opens with it and with nothing else.
    connections_loaded = true;
    vault_key = derive_vault_key("master", 1000, false);
    ASSERT_TRUE(save_connections(true).ok);
    EXPECT_FALSE(fs::exists(key_file_path()));
    EXPECT_EQ(vault_kind(connections_path()), vault_kind_t::MASTER_PASSWORD);
    EXPECT_TRUE(read_vault(connections_path(), "master").ok);
    EXPECT_FALSE(open_machine_vault(connections_path()).ok);
}

// ---- Connections text ---------------------------------------------------------------------------

TEST_F(Vault, ConnectionsTextRoundTrip) {
    connection_session_t& a =
        add_connection("prod\n[connection]\nname: x", zevod::engine_t::POSTGRES, " db.example:5432 ", 5432, "admin",
                       "pa:ss\nword\n\n", true, false, true, "c-7");
    a.target.tls_pin = "ab12";
    a.chose_databases = true;
    a.databases = {"one", "two\nlines", ""};
    a.color = 3;
    a.login_database = "postgres";
    connection_session_t& b = add_connection("file", zevod::engine_t::SQLITE, "", 0, "", "", false, true, false, "c-9");
    b.target.path = "/tmp/x.db";
    b.target.windows_auth = true;
    b.target.windows_ntlm = true;
    id_counter = 9;
    std::string text = serialize_connections();
    EXPECT_EQ(text.substr(0, 10), "serial: 9\n");

    std::vector<std::unique_ptr<connection_session_t>> original = std::move(connection_sessions);
    connection_sessions.clear();
    id_counter = 0;
    connections_load_t loaded = load_connections(text);
    EXPECT_TRUE(loaded.problems.empty());
    EXPECT_EQ(loaded.added, 2);
    ASSERT_EQ(connection_sessions.size(), 2u);
    EXPECT_EQ(id_counter, 9);
    for (size_t i = 0; i < 2; i++) {
        const connection_session_t& x = *connection_sessions[i];
        const connection_session_t& y = *original[i];
        EXPECT_EQ(x.id, y.id);
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.engine, y.engine);
        EXPECT_EQ(x.target.host, y.target.host);
        EXPECT_EQ(x.target.port, y.target.port);
        EXPECT_EQ(x.target.path, y.target.path);
        EXPECT_EQ(x.target.user, y.target.user);
        EXPECT_EQ(x.target.password, y.target.password);
        EXPECT_EQ(x.target.tls, y.target.tls);
        EXPECT_EQ(x.target.tls_pin, y.target.tls_pin);
        EXPECT_EQ(x.target.windows_auth, y.target.windows_auth);
        EXPECT_EQ(x.target.windows_ntlm, y.target.windows_ntlm);
        EXPECT_EQ(x.chose_databases, y.chose_databases);
        EXPECT_EQ(x.databases, y.databases);
        EXPECT_EQ(x.color, y.color);
        EXPECT_EQ(x.prod, y.prod);
        EXPECT_EQ(x.ro, y.ro);
        EXPECT_EQ(x.login_database, y.login_database);
        EXPECT_EQ(x.state, connection_state_t::OFF);
    }
    connection_sessions.clear();
    EXPECT_EQ(serialize_connections(), "serial: 9\n");
}

TEST_F(Vault, SectionsOfUnknownEnginesAreKeptVerbatim) {
    const std::string unknown = "[connection]\nid: 4\nc-12\nname: 3\nodd\nengine: MariaDB\nfuture-key: kept\n\n";
    const std::string nameless = "[connection]\nname: 4\nbare\nport: 5\n";
    const std::string text = "serial: 5\nstray: line\n" + unknown +
                             "[connection]\nname: 2\nok\nengine: mysql\nengine: oracle\nro: yes\n" +
                             "[connection] \nname: 3\nnot\n" + nameless;
    connections_load_t loaded = load_connections(text);
    ASSERT_EQ(loaded.problems.size(), 2u);
    EXPECT_EQ(loaded.problems[0], "odd is on an engine Vornel doesn't know (MariaDB)");
    EXPECT_EQ(loaded.problems[1], "bare names no engine");
    ASSERT_EQ(kept_connection_sections.size(), 2u);
    EXPECT_EQ(kept_connection_sections[0], unknown);
    EXPECT_EQ(kept_connection_sections[1], nameless);
    // The kept section's id raised the counter above "serial" (12) before the id-less
    // connection took the next one.
    EXPECT_EQ(id_counter, 13);

    ASSERT_EQ(connection_sessions.size(), 1u);
    const connection_session_t& ok = *connection_sessions[0];
    EXPECT_EQ(ok.engine, zevod::engine_t::MYSQL);  // a later unknown engine line changes nothing
    EXPECT_EQ(ok.name, "not");                     // "[connection] " is not a section line
    EXPECT_FALSE(ok.ro);
    EXPECT_EQ(ok.color, 0);
    EXPECT_EQ(ok.target.port, 0);
    EXPECT_EQ(ok.id, "c-13");  // none saved: a new one after every claimed id

    // Kept sections are written back unchanged, after the known connections.
    std::string again = serialize_connections();
    EXPECT_EQ(again.substr(0, 11), "serial: 13\n");
    EXPECT_EQ(again.substr(again.size() - unknown.size() - nameless.size()), unknown + nameless);
}

// A user or host saved with a password in it is not loaded (not named in the list, not sent):
// it is kept as saved, and the sentence naming it holds neither the password nor that text.
TEST_F(Vault, ALoginSavedWithItsPasswordIsKeptUnloaded) {
    struct row_t {
        const char* name;
        const char* host;
        const char* user;
        const char* password;
        const char* problem;  // "" when it loads
    } rows[] = {
        {"app:S3cret@db1:5432/shop@localhost", "localhost", "app:S3cret@db1:5432/shop", "",
         "localhost, whose saved user holds a password"},
        {"Shop", "db1", "app/S3cret@db1", "S3cret", "Shop, whose saved user holds a password"},
        {"ann@ann:S3cret@db1", "ann:S3cret@db1", "ann", "pw", "a connection, whose saved host holds a password"},
        {"ann@corp@db1", "db1", "ann@corp", "pw", ""},
        {"svc@db1", "db1", "svc/db1@CORP", "pw", ""},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.name);
        add_connection(r.name, zevod::engine_t::POSTGRES, r.host, 5432, r.user, r.password, false, false, true, "c-1");
        const std::string text = serialize_connections();
        connection_sessions.clear();
        connections_load_t loaded = load_connections(text);
        const bool refused = *r.problem != 0;
        EXPECT_EQ(loaded.added, refused ? 0 : 1);
        ASSERT_EQ(loaded.problems.size(), refused ? 1u : 0u);
        if (refused) {
            EXPECT_EQ(loaded.problems[0], r.problem);
            EXPECT_EQ(loaded.problems[0].find("S3cret"), std::string::npos);
        }
        const std::string again = serialize_connections();
        EXPECT_EQ(again.substr(again.find('\n')), text.substr(text.find('\n'))) << "kept as saved";
        connection_sessions.clear();
        kept_connection_sections.clear();
    }
}

// A damaged last section (a blob cut short, or no final line break) is kept; written back before a
// known connection it would take that connection's lines in on the next load.
TEST_F(Vault, DamagedKeptSectionLosesNothingOnTheNextRound) {
    const std::string known = "[connection]\nname: 2\nok\nengine: mysql\n";
    for (const std::string damaged : {"[connection]\nname:  5\n", "[connection]\nname: 9\ncut", "[connection]\nx: y"}) {
        SCOPED_TRACE(damaged);
        load_connections("serial: 1\n" + known + damaged);
        const std::string first = serialize_connections();
        connection_sessions.clear();
        load_connections(first);
        ASSERT_EQ(connection_sessions.size(), 1u);
        EXPECT_EQ(connection_sessions[0]->name, "ok");
        EXPECT_EQ(serialize_connections(), first);
        connection_sessions.clear();
    }
}

TEST(Ids, CounterAndClaims) {
    id_counter = 0;
    EXPECT_EQ(new_id("q"), "q-1");
    EXPECT_EQ(new_id("s"), "s-2");
    struct {
        std::string_view id;
        int64_t before, after;
    } cases[] = {
        {"q-12", 5, 12}, {"q-3", 12, 12}, {"my-tab-7", 0, 7}, {"abc", 4, 4}, {"q-", 4, 4}, {"42", 0, 42},
    };
    for (const auto& c : cases) {
        id_counter = c.before;
        claim_id(c.id);
        EXPECT_EQ(id_counter, c.after) << c.id;
    }
    EXPECT_NE(problem_id(problem_t::TAB_LINK, "q-3"), problem_id(problem_t::CANCEL, "q-3"));
    // The same hash as the UI's widget ids, so both kinds of key agree on ASCII text.
    EXPECT_EQ(problem_id(problem_t::SESSION, ""), vuzar::p_id("problem/SESSION/"));
    EXPECT_EQ(problem_id(problem_t::TAB_LINK, "q-3"), vuzar::p_id("problem/TAB_LINK/q-3"));
}

// ---- Secrets in memory ---------------------------------------------------------------------------
//
// After a save, an open and a load, with every holder gone, this process's writable memory holds
// no copy of a connection's password nor of the key-file secret.

using test::copies_in_memory;
using test::shifted;
using test::unshifted;

TEST_F(Vault, NoCopyOfAPasswordOutlivesSaveOpenAndLoad) {
    // Long enough to live outside the string objects, as most passwords do. The scan looks for
    // its tail: the sanitizer's allocator writes its own records over the head of a freed block.
    const std::string password_needle = shifted("pw-Zq8#known-to-this-test-only-41-and-long-enough-for-a-tail-check");
    const std::string needle = password_needle.substr(password_needle.size() - 24);
    {
        std::string password = unshifted(password_needle);
        connections_loaded = true;
        add_connection("first", zevod::engine_t::POSTGRES, "db.example", 5432, "ann", password, false, false, false,
                       "c-1");
        zevod::wipe_secret(password);
        // Connections after it make the text grow past the password.
        for (int i = 2; i <= 4; i++)
            add_connection(std::string(300, char('a' + i)), zevod::engine_t::MARIADB, "h", 3306, "u", "", false, false,
                           false, "c-" + std::to_string(i));
    }
    ASSERT_TRUE(save_connections(false).ok);
    std::string key_needle;
    {
        secret_t key = key_file_secret();
        ASSERT_TRUE(key.ok);
        key_needle = shifted(key.secret);
        key_needle.erase(0, 32);  // its tail, as above
        zevod::wipe_secret(key.secret);
    }
    reset_connection_store();
    connection_sessions.clear();
    {
        machine_vault_t opened = open_machine_vault(connections_path());
        ASSERT_TRUE(opened.ok) << opened.error;
        // As start-up takes an opened vault.
        vault_key = opened.key;
        vault_key_ready = connections_loaded = true;
        connections_load_t loaded = load_connections(opened.text);
        zevod::wipe_secret(opened.text);
        ASSERT_EQ(loaded.added, 4);
        ASSERT_EQ(connection_sessions.size(), 4u);
        EXPECT_EQ(shifted(connection_sessions[0]->target.password), password_needle);
    }
    ASSERT_TRUE(save_connections(false).ok);
    reset_connection_store();
    connection_sessions.clear();
    EXPECT_EQ(copies_in_memory(needle), 0);
    EXPECT_EQ(copies_in_memory(key_needle), 0);
}

}  // namespace vault_test
