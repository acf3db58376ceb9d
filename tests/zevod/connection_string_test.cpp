// Pasted connection strings and URLs as a table of cases: each form (URLs with and without
// "jdbc:", semicolon lists, blank-separated lists), how the engine is named, server texts, TLS and
// Windows-login words, every error, and that no error text ever carries a value of the string.
#include "zevod/connection_string.h"

#include <gtest/gtest.h>

#include <string>

#include "support/memory_scan.h"
#include "zevod/crypto.h"

using namespace zevod;
using namespace std::string_literals;
using enum engine_t;

namespace connection_string_test {

constexpr int NONE = -1;  // no engine named; TLS not named

struct case_t {
    std::string text;
    std::string error = "";
    int engine = NONE;
    std::string host = "";
    int64_t port = 0;
    std::string user = "";
    std::string password = "";
    std::string database = "";
    std::string instance = "";
    int tls = NONE;
    bool windows_auth = false;
    std::string ignored = "";  // joined by "|"
};

int E(engine_t e) {
    return (int)e;
}

void check(const case_t& c) {
    SCOPED_TRACE(c.text);
    std::string error = "(not set)";
    connection_string_t r = read_connection_string(c.text, error);
    EXPECT_EQ(error, c.error);
    if (!c.error.empty()) return;
    EXPECT_EQ(r.engine_named ? (int)r.engine : NONE, c.engine);
    EXPECT_EQ(r.host, c.host);
    EXPECT_EQ(r.port, c.port);
    EXPECT_EQ(r.user, c.user);
    EXPECT_EQ(r.password, c.password);
    EXPECT_EQ(r.database, c.database);
    EXPECT_EQ(r.instance, c.instance);
    EXPECT_EQ(r.tls_named ? (int)r.tls : NONE, c.tls);
    EXPECT_EQ(r.windows_auth, c.windows_auth);
    std::string ignored;
    for (const std::string& key : r.ignored) ignored += (ignored.empty() ? "" : "|") + key;
    EXPECT_EQ(ignored, c.ignored);
}

const std::string UNREADABLE(CONNECTION_STRING_UNREADABLE);
const std::string QUOTE_OPEN(CONNECTION_STRING_QUOTE_OPEN);
const std::string BAD_PORT(CONNECTION_STRING_BAD_PORT);
const std::string BRACKET_OPEN(CONNECTION_STRING_BRACKET_OPEN);
const std::string ZERO_BYTE(CONNECTION_STRING_ZERO_BYTE);

TEST(ConnectionString, Urls) {
    const case_t cases[] = {
        {.text = "mysql://root@h:3307/shop?ssl-mode=REQUIRED",
         .engine = E(MYSQL),
         .host = "h",
         .port = 3307,
         .user = "root",
         .database = "shop",
         .tls = 1},
        {.text = "mariadb://h", .engine = E(MARIADB), .host = "h"},
        {.text = "MySQL://h", .engine = E(MYSQL), .host = "h"},
        // Percent decoding: user, password, server, path, query; "+" stays; a bad escape stays.
        {.text = "mysql://a%40b@h/shop", .engine = E(MYSQL), .host = "h", .user = "a@b", .database = "shop"},
        {.text = "mysql://a+b:p%2bq%3A@h/s%2Fx",
         .engine = E(MYSQL),
         .host = "h",
         .user = "a+b",
         .password = "p+q:",
         .database = "s/x"},
        {.text = "mysql://a%zz%4@h", .engine = E(MYSQL), .host = "h", .user = "a%zz%4"},
        {.text = "postgres://%68%6f%73%74/db?user=%75&password=%70%26",
         .engine = E(POSTGRES),
         .host = "host",
         .user = "u",
         .password = "p&",
         .database = "db"},
        // The server follows the last "@"; the user part splits at its first ":".
        {.text = "mysql://u:p@ss:w@rd@h/db",
         .engine = E(MYSQL),
         .host = "h",
         .user = "u",
         .password = "p@ss:w@rd",
         .database = "db"},
        {.text = "mysql://u:@h", .engine = E(MYSQL), .host = "h", .user = "u"},
        {.text = "mysql://@h", .engine = E(MYSQL), .host = "h"},
        {.text = "postgresql+x://u@h/db", .engine = E(POSTGRES), .host = "h", .user = "u", .database = "db"},
        {.text = "postgres://[::1]:5433/db", .engine = E(POSTGRES), .host = "::1", .port = 5433, .database = "db"},
        {.text = "foo://h", .error = "no engine here connects to foo servers"},
        {.text = "FOO+bar://h", .error = "no engine here connects to foo servers"},
        {.text = "sqlite://x", .error = "no engine here connects to sqlite servers"},
        // A path names an instance only for "sqlserver" outside "jdbc:" texts.
        {.text = "sqlserver://h/INST", .engine = E(MSSQL), .host = "h", .instance = "INST"},
        {.text = "mssql://h/x", .engine = E(MSSQL), .host = "h", .database = "x"},
        {.text = "jdbc:sqlserver://h/x", .engine = E(MSSQL), .host = "h", .database = "x"},
        {.text = "sqlserver://h\\INST:1500", .engine = E(MSSQL), .host = "h", .instance = "INST:1500"},
        {.text = "jdbc:sqlserver://h:1433;databaseName=sales;integratedSecurity=true;user=u",
         .engine = E(MSSQL),
         .host = "h",
         .port = 1433,
         .database = "sales",
         .windows_auth = true},
        // Properties are read before the address, which overrides them; an empty address keeps them.
        {.text = "jdbc:sqlserver://;serverName=p;databaseName=d", .engine = E(MSSQL), .host = "p", .database = "d"},
        {.text = "jdbc:sqlserver://a;serverName=p;portNumber=9",
         .engine = E(MSSQL),
         .host = "a",
         .ignored = "portNumber"},
        {.text = "JDBC:postgresql://h/db", .engine = E(POSTGRES), .host = "h", .database = "db"},
        {.text = "jdbc:mysql://h:3306/db?user=u&password=p",
         .engine = E(MYSQL),
         .host = "h",
         .port = 3306,
         .user = "u",
         .password = "p",
         .database = "db"},
        // Only SQL Server's URLs carry ";" properties; elsewhere ";" is part of the address.
        {.text = "postgres://h;x=1", .engine = E(POSTGRES), .host = "h;x=1"},
        {.text = "sqlserver://u:p@h?integratedSecurity=true", .engine = E(MSSQL), .host = "h", .windows_auth = true},
        // Query items: unknown keys and items without "=" are listed as written; empty items skipped.
        {.text = "postgres://h/db?sslmode=require&application_name=x&&flag%20",
         .engine = E(POSTGRES),
         .host = "h",
         .database = "db",
         .tls = 1,
         .ignored = "application_name|flag%20"},
        {.text = "postgres://h/db?sslmode=prefer", .engine = E(POSTGRES), .host = "h", .database = "db"},
        {.text = "mysql://u@h/db?port=abc", .error = BAD_PORT},
        {.text = "postgres://h1:5432,h2:5433/db", .error = BAD_PORT},
        {.text = "mysql://h:99999", .error = BAD_PORT},
        {.text = "mysql://[::1/db", .error = BRACKET_OPEN},
        {.text = "sqlserver://h;Pwd={x", .error = QUOTE_OPEN},
        {.text = "jdbc:foo", .error = "this JDBC string has no server in it"},
        {.text = "jdbc:://h", .error = "this JDBC string has no server in it"},
        // A zero byte would cut a value short where it is later used as a C string.
        {.text = "postgres://u%00x@h", .error = ZERO_BYTE},
        {.text = "postgres://h/db?user=a%00b", .error = ZERO_BYTE},
    };
    for (const case_t& c : cases) check(c);
}

TEST(ConnectionString, SemicolonPairs) {
    const case_t cases[] = {
        {.text = "Server=h;Port=3306;Database=d;Uid=u",
         .engine = E(MARIADB),
         .host = "h",
         .port = 3306,
         .user = "u",
         .database = "d"},
        {.text = "Server=tcp:h\\INST,1444;Database=d;Trusted_Connection=yes",
         .engine = E(MSSQL),
         .host = "h",
         .port = 1444,
         .database = "d",
         .instance = "INST",
         .windows_auth = true},
        {.text = "Host=h;Database=d", .engine = E(POSTGRES), .host = "h", .database = "d"},
        {.text = "Data Source=h", .engine = E(MSSQL), .host = "h"},
        {.text = " Data Source = h ; Initial Catalog = d ; User ID = u ; Password = p ; ",
         .engine = E(MSSQL),
         .host = "h",
         .user = "u",
         .password = "p",
         .database = "d"},
        {.text = "SERVER-NAME=h;initial_catalog=d;USER_NAME=u;pass-wd=p",
         .engine = E(MSSQL),
         .host = "h",
         .user = "u",
         .password = "p",
         .database = "d"},
        // Driver words decide before the key style; a driver without one leaves the key style.
        {.text = "Driver={MySQL Unicode};Server=h", .engine = E(MYSQL), .host = "h"},
        {.text = "Driver={MariaDB ODBC 3.1 Driver};Server=h", .engine = E(MARIADB), .host = "h"},
        {.text = "Driver={ODBC Driver 18 for SQL Server};Server=h,1433", .engine = E(MSSQL), .host = "h", .port = 1433},
        {.text = "Driver={PostgreSQL Unicode};Server=h;Port=5432", .engine = E(POSTGRES), .host = "h", .port = 5432},
        {.text = "Driver={Other};Server=h", .engine = E(MSSQL), .host = "h"},
        {.text = "Driver={Other};Uid=u", .user = "u"},
        // Quoted values: doubled closers, literal ";", blanks after the closer.
        {.text = "Database={a;b}}c};User=u", .user = "u", .database = "a;b}c"},
        {.text = "Server=h;Pwd='it''s';Uid=\"a\"\"b\"",
         .engine = E(MSSQL),
         .host = "h",
         .user = "a\"b",
         .password = "it's"},
        {.text = "Server=h;Pwd={x}  ;Uid=  u  ", .engine = E(MSSQL), .host = "h", .user = "u", .password = "x"},
        {.text = "Server=h;Pwd=  { a }", .engine = E(MSSQL), .host = "h", .password = " a "},
        {.text = "Server=h;;;Uid=u;", .engine = E(MSSQL), .host = "h", .user = "u"},
        {.text = "Server=(local);Port=", .engine = E(MARIADB), .host = "localhost"},
        // Windows logins and TLS words; later keys overwrite.
        {.text = "Server=h;Integrated Security=SSPI;Integrated Security=false;User Id=u",
         .engine = E(MSSQL),
         .host = "h",
         .user = "u"},
        {.text = "Server=h;Encrypt=Yes;Encrypt=no", .engine = E(MSSQL), .host = "h", .tls = 0},
        {.text = "Server=h;Encrypt=Optional;TrustServerCertificate=True", .engine = E(MSSQL), .host = "h", .tls = 1},
        {.text = "Server=h;TrustServerCertificate=false", .engine = E(MSSQL), .host = "h"},
        {.text = "Host=h;SSL Mode=Disable", .engine = E(POSTGRES), .host = "h", .tls = 0},
        {.text = "Host=h;SslMode=VERIFY_IDENTITY", .engine = E(POSTGRES), .host = "h", .tls = 1},
        {.text = "Host=h;Foo=1;Application Name=x",
         .engine = E(POSTGRES),
         .host = "h",
         .ignored = "Foo|Application Name"},
        {.text = "Foo=1;Bar=2", .error = UNREADABLE},
        {.text = "Server=h;junk", .error = UNREADABLE},
        {.text = "just some text", .error = UNREADABLE},
        {.text = "Server=h;Pwd={abc;Uid=u", .error = QUOTE_OPEN},
        {.text = "Server=h;Pwd=\"abc", .error = QUOTE_OPEN},
        // Text after a closing quote would be lost: a brace that should have been doubled.
        {.text = "Server=h;Pwd={pass}word};Uid=u", .error = UNREADABLE},
        {.text = "Server=h;Port=x", .error = BAD_PORT},
        {.text = "Server=h,0", .error = BAD_PORT},
    };
    for (const case_t& c : cases) check(c);
}

TEST(ConnectionString, BlankSeparatedPairs) {
    const case_t cases[] = {
        {.text = "host=db port=5432 dbname='a b\\'c'",
         .engine = E(POSTGRES),
         .host = "db",
         .port = 5432,
         .database = "a b'c"},
        {.text = "  host = h\tuser=a\\ b\npassword='' sslmode=verify-full ",
         .engine = E(POSTGRES),
         .host = "h",
         .user = "a b",
         .tls = 1},
        {.text = "host=h password=pa\\", .engine = E(POSTGRES), .host = "h", .password = "pa\\"},
        {.text = "host=h password=", .engine = E(POSTGRES), .host = "h"},
        {.text = "host=h options='-c x=1'", .engine = E(POSTGRES), .host = "h", .ignored = "options"},
        // A server-style key is no keyword/value style of its own.
        {.text = "server=h port=3306", .engine = E(MARIADB), .host = "h", .port = 3306},
        {.text = "driver=maria host=h", .engine = E(MARIADB), .host = "h"},
        {.text = "driver=nothing user=u", .user = "u"},
        {.text = "user=u", .engine = E(POSTGRES), .user = "u"},
        {.text = "host=a b", .error = UNREADABLE},
        {.text = "host='a'b", .error = UNREADABLE},
        {.text = "host='h", .error = QUOTE_OPEN},
        {.text = "foo=1 bar=2", .error = UNREADABLE},
    };
    for (const case_t& c : cases) check(c);
}

// A client's command line, as copied from a script: options it has no field for are named in
// `ignored` by the option alone, never with their values.
TEST(ConnectionString, ClientCommandLines) {
    const case_t cases[] = {
        {.text = "mysql -S /tmp/s.sock --ssl-mode=REQUIRED -e 'select 1' -u app shop extra",
         .engine = E(MYSQL),
         .user = "app",
         .database = "shop",
         .ignored = "-S|--ssl-mode|-e|(extra word)"},
        {.text = "LANG=C mysql -h db1 --port 3307 -p\"S3 cret\"",
         .engine = E(MYSQL),
         .host = "db1",
         .port = 3307,
         .password = "S3 cret",
         .ignored = "LANG"},
        {.text = "psql -h db1 -c 'select 1' -W", .engine = E(POSTGRES), .host = "db1", .ignored = "-c|-W"},
        {.text = "mysql -P 0", .error = BAD_PORT},
        {.text = "mysql -u 'app", .error = QUOTE_OPEN},
    };
    for (const case_t& c : cases) check(c);
}

TEST(ConnectionString, ServerTexts) {
    // As the value of a "server" key: no port key, so SQL Server is named.
    const struct {
        std::string server;
        std::string error, host;
        int64_t port;
        std::string instance;
    } cases[] = {
        {"[::1]:5433", "", "::1", 5433, ""},
        {"[::1]", "", "::1", 0, ""},
        {"[::1]:", "", "::1", 0, ""},
        {"fe80::1", "", "fe80::1", 0, ""},
        {"h:", "", "h", 0, ""},
        {"h:1", "", "h", 1, ""},
        {"h:65535", "", "h", 65535, ""},
        {"TCP:h,  1444", "", "h", 1444, ""},
        {"h\\SQLEXPRESS", "", "h", 0, "SQLEXPRESS"},
        {"[fe80::1]\\I,7", "", "fe80::1", 7, "I"},
        {"\\I", "", "", 0, "I"},
        {"(local)", "", "localhost", 0, ""},
        {".", "", "localhost", 0, ""},
        {"(LOCAL)", "", "(LOCAL)", 0, ""},
        {"h:0", BAD_PORT, "", 0, ""},
        {"h:70000", BAD_PORT, "", 0, ""},
        {"h:99999999999999999999999", BAD_PORT, "", 0, ""},
        {"h:-1", BAD_PORT, "", 0, ""},
        {"h:+80", BAD_PORT, "", 0, ""},
        {"[::1", BRACKET_OPEN, "", 0, ""},
        {"[::1]:x", BAD_PORT, "", 0, ""},
        // After "]" only ":port" may follow; anything else would be dropped unread.
        {"[::1]5433", UNREADABLE, "", 0, ""},
    };
    for (const auto& c : cases) {
        check({.text = "Server=" + c.server + ";",
               .error = c.error,
               .engine = E(MSSQL),
               .host = c.host,
               .port = c.port,
               .instance = c.instance});
    }
}

TEST(ConnectionString, EmptyAndBlankTexts) {
    for (std::string text : {""s, " \t\r\n "s}) check({.text = text});
    check({.text = "Host=h\0x"s, .error = ZERO_BYTE});
}

TEST(ConnectionString, ErrorsNeverCarryValues) {
    // A password next to each kind of fault: the error names the fault, never the value.
    const std::string texts[] = {
        "Server=h;Pwd=s3cr3t;Port=s3cr3t",
        "Server=h;Pwd={s3cr3t",
        "Server=h;Pwd={s3cr3t}x",
        "Server=h;Pwd=s3cr3t;s3cr3t",
        "host=h password=s3cr3t s3cr3t",
        "host=h password='s3cr3t",
        "mysql://u:s3cr3t@h:s3cr3t/db",
        "mysql://u:s3cr3t@[s3cr3t/db",
        "mysql://u:s3cr3t@h/db?port=s3cr3t",
        "mysql://u:s3cr3t%00@h",
        "jdbc:s3cr3t",
        "s3cr3t",
        "mysql -ps3cr3t -P s3cr3t",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::string error;
        read_connection_string(text, error);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find("s3cr3t"), std::string::npos) << error;
    }
}

// Where the passwords stand in the text, as written (quotes, escapes and percent forms
// included), in every form a string can carry one: whoever shows the text masks these bytes.
TEST(ConnectionString, PasswordSpansMarkEveryPasswordAsWritten) {
    const struct {
        std::string text;
        std::vector<std::string> written;
    } cases[] = {
        {"mysql://app:S3cr3t2@db1/shop", {"S3cr3t2"}},
        {"  postgres://app:p%40ss@db1/shop ", {"p%40ss"}},
        {"postgres://app@db1/shop?password=p%26w&sslmode=disable", {"p%26w"}},
        {"jdbc:sqlserver://db1;user=app;password={p;w}", {"p;w"}},
        {"mysql://a:first@h/d?password=second", {"first", "second"}},
        {"Server=db1;Pwd={x}};y};Uid=u", {"x}};y"}},
        {"Server=db1;Password='it''s';Pwd= plain ;Uid=u", {"it''s", "plain"}},
        {"Server=db1;Integrated Security=SSPI;Password=pw", {"pw"}},
        {"host=db1 password='a b\\'c' user=u", {"a b\\'c"}},
        {"host=db1 passwd=p\\ w", {"p\\ w"}},
        {"Server=db1;Password=;Uid=u", {}},
        {"mysql://app@db1/shop", {}},
        {"Server=db1;Pwd=before;Port=x", {"before"}},  // read before the error
        {"MYSQL_PWD=a mysql -u app -p'b c' --password=d", {"a", "b c", "d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        connection_string_t r = read_connection_string(c.text, error);
        std::vector<std::string> written;
        for (auto [from, to] : r.password_spans) written.push_back(c.text.substr(from, to - from));
        EXPECT_EQ(written, c.written);
    }
}

TEST(ConnectionString, YesAndNoWords) {
    for (std::string_view w : {"true", "YES", "1", "On", "sspi", "mandatory", "strict", "require", "Required",
                               "verify-ca", "verify-full", "verify_ca", "verify_identity"}) {
        EXPECT_TRUE(says_yes(w)) << w;
        EXPECT_FALSE(says_no(w)) << w;
    }
    for (std::string_view w : {"false", "No", "0", "OFF", "optional", "disable", "disabled", "none"}) {
        EXPECT_TRUE(says_no(w)) << w;
        EXPECT_FALSE(says_yes(w)) << w;
    }
    for (std::string_view w : {"prefer", "allow", "preferred", "", " true", "truee"})
        EXPECT_FALSE(says_yes(w) || says_no(w)) << w;
}

// A password read from any form leaves no copy in this process's memory once the text and the
// record's password are wiped: no value the reader built, grew or replaced is freed unwiped.
// The passwords are long enough to live outside the string objects; the scan looks for their
// tails, as the sanitizer's allocator writes its own records over the head of a freed block.
// Each case's password ends in a letter of its own: one scan for the part they share, and one
// per case only to name those that left a copy.
TEST(ConnectionString, NoCopyOfAPasswordOutlivesTheReading) {
    const std::string shared = test::shifted("pw-Zq8!known-to-this-test-only-and-long-enough-for-a-tail-check");
    struct {
        const char* name;
        const char* before;  // the password stands between these
        const char* after;
    } cases[] = {
        {"URL", "postgresql://ann:", "@db1/shop"},
        {"URL query", "postgresql://db1/shop?user=ann&password=", "&sslmode=require"},
        {"key=value", "Server=db1;Database=shop;User Id=ann;Password=", ";Encrypt=true"},
        {"ADO.NET braces", "Server=db1;User Id=ann;Pwd={", "};"},
        {"ADO.NET quotes", "Server=db1;User Id=ann;Password=\"", "\""},
        {"blank-separated", "host=db1 user=ann password=", " dbname=shop"},
        {"blank-separated quoted", "host=db1 user=ann password='", "'"},
        {"JDBC properties", "jdbc:sqlserver://db1:1433;databaseName=shop;user=ann;password=", ";encrypt=true"},
        {"replaced by a longer one", "Server=db1;Password=short;Password=", ""},
        {"dropped by a Windows login", "Server=db1;Password=", ";Integrated Security=true"},
        {"read before an error", "Server=db1;Password=", ";Port=none"},
    };
    auto needle_of = [&](size_t i) { return shared + test::shifted(std::string(1, (char)('a' + i))); };
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].name);  // never the text: it holds the password
        std::string password = test::unshifted(needle_of(i));
        std::string text;  // put together in place: a sum of strings would leave copies behind
        text.reserve(200);
        text.append(cases[i].before).append(password).append(cases[i].after);
        wipe_secret(password);
        {
            // The record goes unwiped by the caller, as a reader that stops at an error leaves it.
            std::string error;
            const connection_string_t read = read_connection_string(text, error);
            EXPECT_EQ(error, i == 10 ? CONNECTION_STRING_BAD_PORT : "");
            EXPECT_EQ(read.password_spans.size(), i == 8 ? 2u : 1u);
        }
        wipe_secret(text);
    }
    const std::string tail = shared.substr(shared.size() - 23);
    if (test::copies_in_memory(tail) == 0) return;
    for (size_t i = 0; i < std::size(cases); i++) {
        const std::string needle = needle_of(i);
        EXPECT_EQ(test::copies_in_memory(needle.substr(needle.size() - 24)), 0) << cases[i].name;
    }
}

}  // namespace connection_string_test
