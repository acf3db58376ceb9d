// The connection form's rules without a display: ports, the TLS default, where a pin applies,
// Windows login across engines, SQLite's new file, names of unnamed connections, a pasted
// connection string's fill order and notes, and the texts the dialogs compose (read-only hints,
// master password notes, the removal's detail).
#include <gtest/gtest.h>

#include <string>

#include "panes/connection_dialogs/chooser.h"
#include "panes/connection_dialogs/form.h"
#include "panes/connection_dialogs/vault.h"

using namespace vornel;
using zevod::engine_t;

namespace connection_form_test {

class ConnectionForm : public ::testing::Test {
  protected:
    connection_form_t& form = connection_form;
    connection_fields_t& f = connection_fields;

    void SetUp() override {
        reset_connection_form(form);
        for (vuzar::edit_t* e :
             {&f.name, &f.host, &f.port, &f.user, &f.password, &f.database, &f.file, &f.connection_string})
            wipe_field(*e);
    }
    void TearDown() override { reset_connection_form(form); }
    static void type(vuzar::edit_t& edit, std::string_view text) { vuzar::edit_set_text(edit, text); }
};

TEST(ConnectionFormRules, Ports) {
    struct row_t {
        const char* text;
        engine_t engine;
        int64_t port;
        bool error;
    } rows[] = {
        {" 5432 ", engine_t::POSTGRES, 5432, false}, {"", engine_t::POSTGRES, 5432, false},
        {" \t", engine_t::MARIADB, 3306, false},     {"0", engine_t::MARIADB, 0, true},
        {"65535", engine_t::MARIADB, 65535, false},  {"65536", engine_t::MARIADB, 0, true},
        {"123456", engine_t::MARIADB, 0, true},      {"54a", engine_t::MARIADB, 0, true},
        {"-1", engine_t::MARIADB, 0, true},          {"+80", engine_t::MARIADB, 0, true},
        {"00080", engine_t::MARIADB, 80, false},  // five characters
        {"000080", engine_t::MARIADB, 0, true},   // six
    };
    for (const row_t& r : rows) {
        form_port_t p = p_form_port(r.text, r.engine);
        EXPECT_EQ(p.port, r.port) << '"' << r.text << '"';
        EXPECT_EQ(p.error, r.error ? PORT_ERROR : "") << '"' << r.text << '"';
    }
}

TEST(ConnectionFormRules, TlsDefaultComparesTheTrimmedHostExactly) {
    struct row_t {
        const char* host;
        bool tls;
    } rows[] = {{"localhost", false}, {" 127.0.0.1\n", false}, {"::1", false},     {"LocalHost", true}, {"db1", true},
                {"", true},           {"localhost.", true},    {"127.0.0.2", true}};
    for (const row_t& r : rows) EXPECT_EQ(p_tls_default(r.host), r.tls) << '"' << r.host << '"';
}

// No host the form can reach is refused: names (international ones too), IPv4, IPv6 bare,
// bracketed or with a zone, and SQL Server's instance and comma forms, which carry no secret; a
// user name may hold '@', '=', ';' or a blank alone. Every form of connection string is refused
// in either field.
TEST(ConnectionFormRules, ConnectionStringsAreRefusedInTheHostAndUserFields) {
    const char* hosts[] = {"localhost",
                           "db1",
                           "db-1.example.com",
                           "my_host.local",
                           "127.0.0.1",
                           "::1",
                           "[::1]",
                           "fe80::1%eth0",
                           "[fe80::1%eth0]",
                           "2001:db8::a:1",
                           "bücher.example",
                           "xn--bcher-kva.example",
                           "db1\\SQLEXPRESS",
                           "db1,1433",
                           "db1."};
    for (const char* host : hosts) EXPECT_FALSE(p_connection_string_in_host(host)) << host;
    const char* users[] = {"root", "ann@db1", "DOMAIN\\ann", "o'brien", "a=b", "ann;x", "Ann Lee", "ann:x", "ünal"};
    for (const char* user : users) EXPECT_FALSE(p_connection_string_in_user(user)) << user;
    const char* strings[] = {
        "postgresql://ann:pw@db1:5433/shop?sslmode=require",
        "mysql://db1",
        "jdbc:sqlserver://db1:1433;databaseName=shop;user=ann;password=pw;encrypt=true",
        "Server=db1,1433;Database=shop;User Id=ann;Password=pw;Encrypt=true",
        "Driver={ODBC Driver 18 for SQL Server};Server=db1;Uid=ann;Pwd={pw};Database=shop",
        "host=db1 port=5433 user=ann password=pw dbname=shop",
        "password=pw;",
    };
    for (const char* text : strings) {
        EXPECT_TRUE(p_connection_string_in_host(text)) << text;
        EXPECT_TRUE(p_connection_string_in_user(text)) << text;
    }
    EXPECT_TRUE(p_connection_string_in_host("ann:pw@db1")) << "a login in front of a host";
}

TEST(ConnectionFormRules, NamesOfUnnamedConnections) {
    zevod::connection_target_t t;
    t.host = "db1";
    t.user = "ann";
    EXPECT_EQ(fallback_connection_name(engine_t::MARIADB, t), "ann@db1");
    t.user.clear();
    EXPECT_EQ(fallback_connection_name(engine_t::POSTGRES, t), "anonymous@db1");
    t.windows_auth = true;
    EXPECT_EQ(fallback_connection_name(engine_t::MSSQL, t), "db1");
    zevod::connection_target_t file;
    file.path = "/data/shop.sqlite3";
    EXPECT_EQ(fallback_connection_name(engine_t::SQLITE, file), "shop.sqlite3");
    file.path = "C:\\data\\a.db";
    EXPECT_EQ(fallback_connection_name(engine_t::SQLITE, file), "a.db");
}

TEST(ConnectionFormRules, ComposedTexts) {
    EXPECT_EQ(engines_without_read_only(" (", " has no such switch)", " have no such switch)"),
              " (MS SQL Server has no such switch)");
    EXPECT_EQ(engine_names([](const zevod::engine_info_t& e) { return e.second_connection; }),
              "MariaDB and MySQL and PostgreSQL and MS SQL Server");
    EXPECT_EQ(pin_server("db1", 5432), "db1:5432");

    EXPECT_EQ(removal_detail({}), "");
    EXPECT_EQ(removal_detail({"shop"}),
              "Its schema tab shop has changes that were not applied: they are lost when it closes.");
    EXPECT_EQ(removal_detail({"shop", "crm"}),
              "Its schema tabs shop, crm have changes that were not applied: they are lost when it closes.");
}

TEST(ConnectionFormRules, MasterPasswordNotes) {
    const master_mode_t first = master_mode_t::FIRST_START;
    struct row_t {
        const char* password;
        const char* repeat;
        const char* error;
        const char* note;  // "explanation" for the mode's own text
        bool warns;
        bool ready;
    } rows[] = {
        {"", "", "", "explanation", false, false},
        {"abc", "", "", "At least 8 characters.", true, false},
        {"abc", "xyz", "boom", "At least 8 characters.", true, false},  // length first
        {"abcdefgh", "abcdefgX", "boom", "The two do not match.", true, false},
        {"abcdefgh", "", "boom", "boom", true, false},
        {"abcdefgh", "", "", "explanation", false, false},
        {"abcdefgh", "abcdefgh", "", "", false, true},
        {"éééé", "éééé", "", "", false, true},  // eight bytes of UTF-8, four characters
        {"éée", "éée", "", "At least 8 characters.", true, false},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.password);
        master_note_t note = p_master_note(first, r.password, r.repeat, r.error);
        if (std::string_view(r.note) == "explanation")
            EXPECT_EQ(note.text.rfind("Optional. Without one,", 0), 0u) << note.text;
        else
            EXPECT_EQ(note.text, r.note);
        EXPECT_EQ(note.warns, r.warns);
        EXPECT_EQ(p_new_password_ready(r.password, r.repeat), r.ready);
    }
    EXPECT_EQ(p_master_note(master_mode_t::CHANGE_OR_REMOVE, "", "", "").text.rfind("Type the current password", 0),
              0u);
}

// ---- The form -------------------------------------------------------------------------------------

TEST_F(ConnectionForm, EngineChoiceSetsTheDefaultPortOnlyOnAChange) {
    form.engine = engine_t::MARIADB;
    type(f.port, "3306");
    set_form_engine(form, engine_t::POSTGRES);
    EXPECT_EQ(f.port.bytes, "5432");
    type(f.port, "5433");
    set_form_engine(form, engine_t::POSTGRES);
    EXPECT_EQ(f.port.bytes, "5433") << "the same engine leaves a typed port alone";
    set_form_engine(form, engine_t::SQLITE);
    EXPECT_EQ(f.port.bytes, "0");
}

TEST_F(ConnectionForm, TargetOfAServer) {
    form.engine = engine_t::POSTGRES;
    form.tls = true;
    type(f.host, "  ");
    type(f.port, "");
    type(f.user, " ann ");
    type(f.password, " secret ");
    form_target_t t = form_target(form);
    EXPECT_EQ(t.error, "");
    EXPECT_EQ(t.target.host, "localhost");
    EXPECT_EQ(t.target.port, 5432);
    EXPECT_EQ(t.target.user, "ann");
    EXPECT_EQ(t.target.password, " secret ") << "a password is never trimmed";
    EXPECT_TRUE(t.target.tls);

    type(f.port, "70000");
    t = form_target(form);
    EXPECT_EQ(t.error, PORT_ERROR);
    EXPECT_EQ(t.target.host, "localhost") << "filled as far as it can be";
}

// A user or host text that carries a password is refused before it is tried, saved or named
// after: whole connection strings, a URL's login (user:password@host) or query, or the password
// typed beside it standing in it. User names of directories and realms that hold '@', '/', '='
// or ':' pass, and so does a user named as its password.
TEST_F(ConnectionForm, NoPasswordInTheUserOrHost) {
    const std::string PASSWORD(PASSWORD_IN_USER_ERROR), STRING(STRING_IN_FIELD_ERROR);
    struct row_t {
        const char* host;
        const char* user;
        const char* password;
        std::string error;
    } rows[] = {
        {"db1", "app:S3cret@db1:5432/shop", "", PASSWORD},
        {"db1", "app:S3cret@db1:5432/shop", "S3cret", PASSWORD},
        {"db1", "user=app&password=S3cret", "", PASSWORD},
        {"db1", "password=S3cret", "", STRING},
        {"db1", "password=S3cret", "S3cret", STRING},
        {"db1", "app/S3cret@db1", "S3cret", PASSWORD},
        {"db1", "app S3cret", "S3cret", PASSWORD},
        {"db1", "dbname=shop", "", STRING},
        // Names: a directory's user@server, a realm's a/b@REALM, and the Kerberos shape alone,
        // which says nothing of a password not typed beside it.
        {"db1", "ann@corp", "pw", ""},
        {"db1", "svc/db1.corp@CORP.EXAMPLE", "pw", ""},
        {"db1", "app/S3cret@db1", "", ""},
        {"db1", "a=b", "pw", ""},
        {"db1", "ann:x", "pw", ""},
        {"db1", "postgres", "postgres", ""},
        {"db1", "ann.smith", "ann", ""},
        {"db1", "joanna", "ann", ""},
        // A domain's DOMAIN:user@REALM is a name; user:password@ the host typed is a login.
        {"db1", "ad:user@corp", "", ""},
        {"db1", "ad:user@corp", "pw", ""},
        {"db1", "app:S3cret@db1", "", PASSWORD},
        {"db1", "app:S3cret@DB1", "", PASSWORD},
        // A client's options: its password joined to -p, typed beside it or not.
        {"db1", "-u app -pS3cret", "", PASSWORD},
        {"db1", "-u app -pS3cret", "S3cret", PASSWORD},
        {"db1", "app --password=S3cret", "", STRING},
        {"db1", "mysql", "pw", ""},
        {"db1", "psql admin", "pw", ""},
        {"db1", "mysql -h db1 -u app -pS3cret shop", "S3cret", STRING},
        {"db1", "mysql -h db1 -u app -pS3cret shop", "", STRING},
        {"db1/S3cret", "ann", "S3cret", std::string(PASSWORD_IN_HOST_ERROR)},
        {"S3cret", "ann", "S3cret", ""},
    };
    form.engine = engine_t::POSTGRES;
    for (const row_t& r : rows) {
        SCOPED_TRACE(std::string(r.host) + " / " + r.user + " / " + r.password);
        type(f.host, r.host);
        type(f.user, r.user);
        type(f.password, r.password);
        form_target_t t = form_target(form);
        EXPECT_EQ(t.error, r.error);
        if (!r.error.empty()) EXPECT_EQ(t.target.user + t.target.host, "") << "nothing refused goes on";
    }
}

TEST_F(ConnectionForm, PinAppliesOnlyToItsHostAndPort) {
    form.engine = engine_t::POSTGRES;
    form.tls_pin = std::string(64, 'a');
    form.pinned_for = pin_server("a", 5432);
    type(f.host, "a");
    struct row_t {
        const char* host;
        const char* port;
        bool pinned;
    } rows[] = {
        {"a", "5432", true}, {"a", "5433", false}, {"a", "", true}, {"A", "5432", false}, {" a ", "5432", true}};
    for (const row_t& r : rows) {
        type(f.host, r.host);
        type(f.port, r.port);
        EXPECT_EQ(form_target(form).target.tls_pin, r.pinned ? form.tls_pin : "") << r.host << ':' << r.port;
    }
}

TEST_F(ConnectionForm, WindowsLoginOnlyWhereTheEngineOffersIt) {
    form.engine = engine_t::MSSQL;
    form.windows_auth = true;
    form.windows_ntlm = true;
    type(f.user, "ann");
    type(f.password, "pw");
    form_target_t t = form_target(form);
    EXPECT_TRUE(t.target.windows_auth && t.target.windows_ntlm);
    EXPECT_EQ(t.target.user, "");
    EXPECT_EQ(t.target.password, "");

    set_form_engine(form, engine_t::MYSQL);
    t = form_target(form);
    EXPECT_FALSE(t.target.windows_auth || t.target.windows_ntlm);
    EXPECT_EQ(t.target.user, "ann");
    EXPECT_EQ(t.target.password, "pw");
    EXPECT_TRUE(form.windows_auth) << "the choice is kept for when SQL Server comes back";
}

TEST_F(ConnectionForm, SqliteFileAndTheNewFileItCreates) {
    form.engine = engine_t::SQLITE;
    EXPECT_EQ(form_target(form).error, FILE_ERROR);
    type(f.file, " /data/new.db ");
    form.new_file = "/data/new.db";
    form_target_t t = form_target(form);
    EXPECT_EQ(t.error, "");
    EXPECT_EQ(t.target.path, "/data/new.db");
    EXPECT_TRUE(t.target.create_file);
    type(f.file, "/data/old.db");
    EXPECT_FALSE(form_target(form).target.create_file) << "a path typed by hand is not created";
    EXPECT_EQ(form_directory(), "/data/");
    type(f.file, "C:\\x\\y.db");
    EXPECT_EQ(form_directory(), "C:\\x\\");
    type(f.file, "y.db");
    EXPECT_EQ(form_directory(), "");
    EXPECT_EQ(form_login_database(form), "") << "SQLite's database is its file";
    EXPECT_EQ(form_file_filter(form).name, "SQLite");
    EXPECT_EQ(form_file_filter(form).extensions.size(), 3u);
}

TEST_F(ConnectionForm, PastedStringsFillInOrderAndSayWhatTheyLeftOut) {
    struct row_t {
        const char* text;
        engine_t engine;
        const char* host;
        const char* port;
        const char* note;
        bool warns;
    } rows[] = {
        // The engine first: its default port, then what the string names.
        {"postgres://db1/shop", engine_t::POSTGRES, "db1", "5432", "", false},
        {"postgresql://ann@db2:6543/shop?sslmode=disable", engine_t::POSTGRES, "db2", "6543", "", false},
        {"Trusted_Connection=yes;Database=d", engine_t::MYSQL, "localhost", "3306",
         "It asks for Windows auth, which only MS SQL Server takes.", true},
        {"mysql://db4/shop?flavour=x&colour=y", engine_t::MYSQL, "db4", "3306", "Ignored: flavour, colour.", false},
        {"sqlserver://db5\\SQLEXPRESS", engine_t::MSSQL, "db5", "1433",
         "It names the instance SQLEXPRESS: enter that instance's port.", true},
        {"nosuch://x", engine_t::MYSQL, "localhost", "3306", "no engine here connects to nosuch servers", true},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.text);
        reset_connection_form(form);
        form.engine = engine_t::MYSQL;
        form.tls_follows_host = true;
        type(f.host, "localhost");
        type(f.port, "3306");
        type(f.connection_string, r.text);
        read_form_connection_string(form);
        EXPECT_EQ(form.engine, r.engine);
        EXPECT_EQ(f.host.bytes, r.host);
        EXPECT_EQ(f.port.bytes, r.port);
        EXPECT_EQ(form.string_note, r.note);
        EXPECT_EQ(form.string_note_warns, r.warns);
    }
    // TLS named by the string stops the host from deciding it; a later string without a
    // password keeps the one before.
    reset_connection_form(form);
    form.tls_follows_host = true;
    type(f.connection_string, "postgres://ann:pw1@db1/shop?sslmode=require");
    read_form_connection_string(form);
    EXPECT_TRUE(form.tls);
    EXPECT_FALSE(form.tls_follows_host);
    EXPECT_EQ(f.password.bytes, "pw1");
    EXPECT_EQ(f.database.bytes, "shop");
    type(f.connection_string, "postgres://db9");
    read_form_connection_string(form);
    EXPECT_EQ(f.password.bytes, "pw1");
    EXPECT_EQ(f.host.bytes, "db9");
    // Clearing the field empties the note and changes nothing else.
    type(f.connection_string, "mysql://db4/?colour=y");
    read_form_connection_string(form);
    EXPECT_NE(form.string_note, "");
    type(f.connection_string, "");
    read_form_connection_string(form);
    EXPECT_EQ(form.string_note, "");
    EXPECT_EQ(form.engine, engine_t::MYSQL);
    EXPECT_EQ(f.host.bytes, "db4");
}

// A client's command line pasted into String fills the fields; its password goes to Password
// alone, masked in the string, and never into the user, the host or the connection's name.
TEST_F(ConnectionForm, PastedClientCommandLinesKeepThePasswordToItsField) {
    struct row_t {
        const char* text;
        engine_t engine;
        const char* user;
        const char* host;
        const char* database;
        const char* port;
        bool password;
    } rows[] = {
        {"mysql -h db1 -u app -pS3cret shop", engine_t::MYSQL, "app", "db1", "shop", "3306", true},
        {"mariadb --host=db1 --user=app --password=S3cret --database=shop", engine_t::MARIADB, "app", "db1", "shop", "",
         true},  // the form's engine already: no port set
        {"mysql -hdb1 -uapp -P 3307 -p shop", engine_t::MYSQL, "app", "db1", "shop", "3307", false},
        {"mysql -h db1 -u app -p S3cret", engine_t::MYSQL, "app", "db1", "S3cret", "3306", false},
        {"MYSQL_PWD='S3cret' /usr/bin/mysql -u app -h db1 shop", engine_t::MYSQL, "app", "db1", "shop", "3306", true},
        {"PGPASSWORD=S3cret psql -h db1 -p 6432 -U app -d shop", engine_t::POSTGRES, "app", "db1", "shop", "6432",
         true},
        {"psql -h db1 shop app", engine_t::POSTGRES, "app", "db1", "shop", "5432", false},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.text);
        reset_connection_form(form);
        for (vuzar::edit_t* e : {&f.name, &f.host, &f.port, &f.user, &f.password, &f.database}) wipe_field(*e);
        type(f.connection_string, r.text);
        read_form_connection_string(form);
        EXPECT_EQ(form.string_note, "");
        EXPECT_EQ(form.engine, r.engine);
        EXPECT_EQ(f.user.bytes, r.user);
        EXPECT_EQ(f.host.bytes, r.host);
        EXPECT_EQ(f.database.bytes, r.database);
        EXPECT_EQ(f.port.bytes, r.port);
        EXPECT_EQ(f.password.bytes, r.password ? "S3cret" : "");
        EXPECT_EQ(connection_fields.connection_string.masked.size(), r.password ? 1u : 0u);
        form_target_t t = form_target(form);
        EXPECT_EQ(t.error, "");
        const std::string name = fallback_connection_name(form.engine, t.target);
        EXPECT_EQ(name, std::string(r.user) + "@" + r.host);
        EXPECT_EQ(t.target.user.find("S3cret"), std::string::npos);
        EXPECT_EQ(t.target.host.find("S3cret"), std::string::npos);
    }
}

TEST_F(ConnectionForm, ResetForgetsTheStringAndWipingEmptiesUndo) {
    type(f.connection_string, "postgres://ann:pw1@db1");
    read_form_connection_string(form);
    form.string_shown = true;
    reset_connection_form(form);
    EXPECT_EQ(form.string_read, "");
    EXPECT_FALSE(form.string_shown);

    vuzar::edit_change(f.password, "typed secret", vuzar::edit_step_kind_t::TYPING);
    ASSERT_FALSE(f.password.undo.empty());
    wipe_field(f.password);
    EXPECT_EQ(f.password.bytes, "");
    EXPECT_FALSE(vuzar::edit_undo(f.password)) << "no undo step brings a wiped password back";
    EXPECT_EQ(f.password.bytes, "");
}

}  // namespace connection_form_test
