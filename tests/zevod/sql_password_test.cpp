// Password detection as tables of cases: where each dialect puts passwords, where a password
// context ends, connection strings inside literals, and texts that the fixed rules misread but
// the engine's own rules read right.
#include "zevod/sql_password.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

using namespace zevod;
using enum engine_t;

namespace sql_password_test {

struct password_case_t {
    engine_t engine;
    std::string text;
    bool password;
};

void expect_cases(std::span<const password_case_t> cases) {
    for (const password_case_t& c : cases)
        EXPECT_EQ(contains_password(c.text, ENGINES[c.engine].rules), c.password)
            << ENGINES[c.engine].key << ": " << c.text;
}

TEST(ContainsPassword, Cases) {
    const password_case_t cases[] = {
        // Password clauses and columns.
        {MARIADB, "CREATE USER u IDENTIFIED BY 'pw'", true},
        {MARIADB, "CREATE USER u IDENTIFIED BY \"pw\"", true},
        {MARIADB, "ALTER USER u IDENTIFIED VIA ed25519 USING PASSWORD('pw')", true},
        {MARIADB, "SET PASSWORD FOR u = PASSWORD('pw')", true},
        {MARIADB, "CREATE USER u IDENTIFIED BY PASSWORD 0x2A4142", true},
        {MARIADB, "CREATE USER u IDENTIFIED BY PASSWORD 12345", false},
        {MARIADB, "SELECT AES_ENCRYPT(body, 'key') FROM t", true},
        {MARIADB, "SELECT AES_ENCRYPT(a, b), 'not a key'", false},
        {POSTGRES, "ALTER ROLE r PASSWORD 'pw'", true},
        {POSTGRES, "ALTER ROLE r WITH LOGIN PASSWORD $$pw$$", true},
        {POSTGRES, "SET app.password = 'x'", true},
        {POSTGRES, "SELECT pgp_sym_encrypt('data', 'key')", true},
        {MSSQL, "CREATE LOGIN l WITH PASSWORD = 'pw', CHECK_POLICY = OFF", true},
        {MSSQL, "OPEN MASTER KEY DECRYPTION BY PASSWORD = 'pw'", true},
        {MSSQL, "BACKUP DATABASE d TO DISK = 'f' WITH MEDIAPASSWORD = 'pw'", true},
        {MSSQL, "CREATE CREDENTIAL c WITH IDENTITY = 'u', SECRET = 'pw'", true},
        {MSSQL, "SELECT ENCRYPTBYPASSPHRASE('phrase', body) FROM t", true},
        {MSSQL, "EXEC sp_addlogin 'u', 'pw'", true},
        {MSSQL, "EXEC sp_password NULL, 'new', 'u'", true},
        {MSSQL, "EXEC sp_addlinkedsrvlogin 'srv', 'false', NULL, 'ru', 'rpw'", true},
        {MARIADB, "UPDATE users SET password = 'x'", true},
        {MARIADB, "UPDATE users SET `Password` = 'x'", true},
        {MARIADB, "UPDATE users SET secret = 'x'", true},
        {MARIADB, "UPDATE users SET client_secret = 'x'", false},
        // Contexts that end.
        {MARIADB, "SELECT password FROM users WHERE name = 'bob'", false},
        {MARIADB, "UPDATE users SET password = NULL WHERE name = 'bob'", false},
        {MARIADB, "UPDATE users SET password = NULL, name = 'bob'", false},
        {MARIADB, "UPDATE users SET password = NULL; SELECT 'x'", false},
        {MARIADB, "UPDATE t SET password.x = 'y'", false},
        {MARIADB, "UPDATE t SET password /* q */ . x = 'y'", false},
        {MARIADB, "SELECT REPLACE(password, 'a', 'b') FROM t", false},
        // INSERT, MERGE and REPLACE: a password column covers every later value of the statement.
        {MARIADB, "INSERT INTO t (name, pwd_hash) VALUES ('a', 'b')", false},
        {MARIADB, "INSERT INTO t (name, user_password) VALUES ('a', 'b')", true},
        {MARIADB, "INSERT INTO t (password, name) VALUES (NULL, 'bob') ON DUPLICATE KEY UPDATE name = 'x'", true},
        {MARIADB, "REPLACE INTO users (id, password) VALUES (1, 'x')", true},
        {MSSQL, "MERGE u USING s ON u.id = s.id WHEN MATCHED THEN UPDATE SET password = s.p, n = 'x';", true},
        // Connection strings inside literals, under any statement; blanks of any kind before "=".
        {MSSQL, "SELECT * FROM OPENDATASOURCE('SQLNCLI', 'Data Source=s;User ID=u;Pwd = x').d.dbo.t", true},
        {MSSQL, "SELECT * FROM OPENROWSET('MSOLEDBSQL', 'Server=s;PASSWORD=x;', 'SELECT 1')", true},
        {MSSQL, "SELECT 'pwd\t= x'", true},
        {MSSQL, "SELECT 'pwd\r\n= x'", true},
        {MSSQL, "SELECT 'the password is long'", false},
        {MSSQL, "SELECT 'pwd: x'", false},
        // Versioned comments are tested as SQL.
        {MARIADB, "/*!50706 CREATE USER u IDENTIFIED BY 'pw' */", true},
        {MYSQL, "/*M!100100 CREATE USER u IDENTIFIED BY 'pw' */", true},
        {POSTGRES, "/*!50706 CREATE USER u IDENTIFIED BY 'pw' */", true},
        {MARIADB, "/*!50706 SELECT 1 */ SELECT 'pw'", false},
        // The fixed rules open a phantom string here; the engine's own rules don't.
        {MARIADB, "CREATE USER 'o\\'neil'@'%' IDENTIFIED BY 'pw'", true},
        {MARIADB, "# it's mine\nSET PASSWORD = 'pw'", true},
        {POSTGRES, "/* a /* b */ it's */ ALTER ROLE r PASSWORD 'pw'", true},
        {MARIADB, "", false},
    };
    expect_cases(cases);
}

// Secrets in the forms real statements carry them, one table per engine: SQL inside string
// bodies and comments, passwords in URLs, keys in SQLite's statements and URIs, positional
// procedure arguments.
void expect_flagged(engine_t engine, std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts)
        EXPECT_TRUE(contains_password(text, ENGINES[engine].rules)) << ENGINES[engine].key << ": " << text;
}

TEST(ContainsPassword, MariaDbForms) {
    expect_flagged(MARIADB, {
                                "PREPARE s FROM 'CREATE USER u IDENTIFIED BY ''pw'''",
                                "EXECUTE IMMEDIATE 'ALTER USER u IDENTIFIED BY \\'pw\\''",
                                "EXECUTE IMMEDIATE CONCAT('ALTER USER u IDENTIFIED BY ', QUOTE('pw'))",
                                "CREATE TABLE t (a INT) ENGINE=CONNECT CONNECTION='mysql://u:pw@h/db/t'",
                                "CREATE SERVER s FOREIGN DATA WRAPPER mysql OPTIONS (HOST 'h', PASSWORD 'pw')",
                                "-- CREATE USER u IDENTIFIED BY 'pw'\nSELECT 1",
                                "# SET PASSWORD = 'pw'\nSELECT 1",
                                "SELECT 1 /* ALTER USER u IDENTIFIED BY 'pw' */",
                            });
    expect_flagged(MYSQL, {"CREATE PROCEDURE p() BEGIN SET @s = 'CREATE USER u IDENTIFIED BY ''pw'''; END"});
}

TEST(ContainsPassword, PostgresForms) {
    expect_flagged(POSTGRES, {
                                 "DO $$ BEGIN CREATE ROLE r LOGIN PASSWORD 'pw'; END $$",
                                 "DO $body$ BEGIN ALTER ROLE r PASSWORD 'pw'; END $body$",
                                 "CREATE FUNCTION f() RETURNS void LANGUAGE plpgsql AS $f$ BEGIN EXECUTE "
                                 "'ALTER ROLE r PASSWORD ''pw'''; END $f$",
                                 "DO $$ BEGIN EXECUTE format('ALTER ROLE %I PASSWORD %L', 'r', 'pw'); END $$",
                                 "DO $$ BEGIN EXECUTE 'ALTER ROLE r PASSWORD ' || quote_literal('pw'); END $$",
                                 "CREATE SUBSCRIPTION s CONNECTION 'postgresql://u:pw@h/db' PUBLICATION p",
                                 "SELECT * FROM dblink('postgres://u:pw@h:5432/db', 'SELECT 1') AS t(a int)",
                                 "SELECT dblink('//u:pw@h/db', 'SELECT 1')",
                                 "SELECT dblink_connect('host=h dbname=d user=u password=pw')",
                                 "-- ALTER ROLE r PASSWORD 'pw'",
                             });
}

TEST(ContainsPassword, SqlServerForms) {
    expect_flagged(MSSQL, {
                              "EXEC('sp_addlogin ''u'', ''pw''')",
                              "EXEC sp_setapprole 'role', 'pw'",
                              "EXEC sp_setapprole @rolename = 'role', @password = 'pw'",
                              "EXEC sp_addapprole 'role', 'pw'",
                              "EXEC sp_approlepassword 'role', 'pw'",
                              "EXEC sp_change_users_login 'Auto_Fix', 'u', NULL, 'pw'",
                              "CREATE MASTER KEY ENCRYPTION BY PASSWORD = 'pw'",
                              "CREATE CERTIFICATE c ENCRYPTION BY PASSWORD = 'pw' WITH SUBJECT = 's'",
                              "CREATE SYMMETRIC KEY k WITH ALGORITHM = AES_256 ENCRYPTION BY PASSWORD = 'pw'",
                              "BACKUP CERTIFICATE c TO FILE = 'f' WITH PRIVATE KEY (FILE = 'k', ENCRYPTION BY "
                              "PASSWORD = 'pw')",
                              "EXEC('ALTER LOGIN l WITH PASSWORD = ''' + 'pw' + '''')",
                              "/* CREATE LOGIN l WITH PASSWORD = 'pw' */ SELECT 1",
                          });
}

TEST(ContainsPassword, SqliteForms) {
    expect_flagged(SQLITE, {
                               "ATTACH DATABASE 'f.db' AS a KEY 'pw'",
                               "ATTACH 'f.db' AS a KEY x'0102'",
                               "ATTACH 'file:f.db?mode=ro&key=pw' AS a",
                               "ATTACH 'file:f.db?hexkey=0102' AS a",
                               "PRAGMA key = 'pw'",
                               "PRAGMA key = pw",
                               "PRAGMA main.rekey = 'pw'",
                               "PRAGMA hexkey = \"0102\"",
                               "PRAGMA hexrekey('0102')",
                               "SELECT 1; PRAGMA key = 'pw'",
                           });
}

// Data that only looks near a secret stays shown.
TEST(ContainsPassword, NearMissesStayShown) {
    const password_case_t cases[] = {
        {SQLITE, "CREATE TABLE t (k TEXT PRIMARY KEY, v TEXT DEFAULT 'x')", false},
        {SQLITE, "PRAGMA foreign_keys = ON", false},
        {SQLITE, "PRAGMA table_info('key')", false},
        {SQLITE, "ATTACH 'file:f.db?mode=ro' AS a", false},
        {SQLITE, "SELECT 'a key', 'b'", false},
        {POSTGRES, "SELECT 'http://h:8080/x', 'mailto:u@h'", false},
        {POSTGRES, "SELECT 'postgresql://u@h/db'", false},
        {POSTGRES, "SELECT '//h:5432/db', 'a//b'", false},
        {POSTGRES, "-- change the user's name\nSELECT 'x'", false},
        {POSTGRES, "SELECT * FROM t WHERE note = 'password' AND x = 'y'", false},
        {MSSQL, "EXEC('SELECT 1')", false},
    };
    expect_cases(cases);
}

// Comments are text that the history, the activity list and the log keep too: a password URL, a
// connection string's password key or a password statement written in one is a password, in
// every comment form of every engine; a comment without a secret stays recorded.
TEST(ContainsPassword, SecretsInComments) {
    const password_case_t cases[] = {
        {SQLITE, "SELECT 2 AS v -- see postgresql://app:S3cr3t2@db1/shop", true},
        {SQLITE, "SELECT 2 AS v /* //app:pw@db1 */", true},
        {SQLITE, "SELECT 2 AS v /* ATTACH 'file:f.db?key=pw' AS a */", true},
        {SQLITE, "SELECT 2 AS v # mysql://app:pw@db1/shop", true},  // no comment here, refused and logged
        {SQLITE, "SELECT 2 AS v -- see postgresql://app@db1/shop", false},
        {SQLITE, "SELECT 2 AS v -- a key for the next run", false},
        {MARIADB, "SELECT 2 # mysql://app:pw@db1/shop", true},
        {MARIADB, "SELECT 2 -- mysql://app:pw@db1/shop", true},
        {MARIADB, "SELECT 2 /* //app:pw@db1 */", true},
        {MARIADB, "SELECT 2 # server=db1;uid=app;pwd=pw", true},
        {MARIADB, "SELECT 2 # CREATE USER u IDENTIFIED BY 'pw'", true},
        {MARIADB, "SELECT 2 # mysql://db1/shop, see the wiki", false},
        {MARIADB, "SELECT 2 /* the password policy: twelve letters */", false},
        {MYSQL, "SELECT 2 # mysql://app:pw@db1/shop", true},
        {MYSQL, "SELECT 2 /* SET PASSWORD = 'pw' */", true},
        {MYSQL, "SELECT 2 # nothing secret", false},
        {POSTGRES, "SELECT 2 -- see postgresql://app:S3cr3t2@db1/shop", true},
        {POSTGRES, "SELECT 2 /* host=db1 user=app password=pw */", true},
        {POSTGRES, "SELECT 2 /* ALTER ROLE r PASSWORD 'pw' */", true},
        {POSTGRES, "SELECT 2 /* outer /* //app:pw@db1 */ */", true},
        {POSTGRES, "SELECT 2 -- see https://wiki.example/db?page=2", false},
        {MSSQL, "SELECT 2 -- Server=db1;User ID=app;Password=pw", true},
        {MSSQL, "SELECT 2 /* jdbc:sqlserver://app:pw@db1;databaseName=shop */", true},
        {MSSQL, "SELECT 2 -- EXEC sp_password NULL, 'new', 'u'", true},
        {MSSQL, "SELECT 2 -- the login's password expires monthly", false},
    };
    expect_cases(cases);
}

// Texts that the fixed rules misread, and the engine's rules misread: either scan alone is
// enough. The fixed rules misread the first two into a phantom string, whose body is scanned as
// SQL too, so they catch them that way.
TEST(ContainsPassword, EitherScanIsEnough) {
    const std::string quote_escape = "CREATE USER 'o\\'neil'@'%' IDENTIFIED BY 'pw'";
    const std::string nested = "/* a /* b */ it's */ ALTER ROLE r PASSWORD 'pw'";
    EXPECT_TRUE(contains_password(quote_escape, PASSWORD_SCAN_RULES));
    EXPECT_TRUE(contains_password(nested, PASSWORD_SCAN_RULES));

    EXPECT_TRUE(contains_password(quote_escape, ENGINES[MARIADB].rules));
    EXPECT_TRUE(contains_password(nested, ENGINES[POSTGRES].rules));

    // Written for a session without backslash escapes: under the engine's usual rules the first
    // literal swallows the password clause; the fixed rules read it right.
    const std::string no_escapes = "SELECT 'C:\\', 1; CREATE USER u IDENTIFIED BY 'pw'";
    EXPECT_TRUE(contains_password(no_escapes, ENGINES[MARIADB].rules));
}

TEST(ContainsPassword, DeeplyNestedCommentsAreHiddenNotFollowed) {
    std::string text;
    for (int i = 0; i < 5000; i++) text += "/*!";
    for (int i = 0; i < 5000; i++) text += "*/";
    EXPECT_TRUE(contains_password(text, ENGINES[POSTGRES].rules));
}

TEST(NamesPassword, Patterns) {
    struct pattern_case_t {
        std::string word, pattern;
        bool match;
    };
    const pattern_case_t cases[] = {
        {"user_PASSWORD", "*password", true},
        {"password", "*PASSWORD", true},
        {"passwords", "*PASSWORD", false},
        {"xPassPhraseY", "*PASSPHRASE*", true},
        {"passphrase", "*PASSPHRASE*", true},
        {"pgp_sym_decrypt", "pgp_sym_*", true},
        {"pgp_sy", "pgp_sym_*", false},
        {"Secret", "SECRET", true},
        {"secrets", "SECRET", false},
        {"", "*", true},
        {"", "SECRET", false},
    };
    for (const pattern_case_t& c : cases)
        EXPECT_EQ(p_matches_word_pattern(c.word, c.pattern), c.match) << c.word << " ~ " << c.pattern;

    for (std::string_view name : {"secret", "user_password", "IDENTIFIED", "aes_decrypt", "pgp_pub_decrypt",
                                  "pgp_sym_encrypt_bytea", "SP_PASSWORD", "ENCRYPTBYPASSPHRASE"})
        EXPECT_TRUE(names_password(name)) << name;
    for (std::string_view name : {"client_secret", "pwd_hash", "passwords", "pwd", "name", ""})
        EXPECT_FALSE(names_password(name)) << name;
}

TEST(StringGivesPassword, ConnectionStringKeys) {
    for (std::string_view literal :
         {"'Pwd=x'", "'a;PASSWORD  =x'", "'pwd\t=x'", "'pwd\r\n=x'", "'pwdpwd=x'", "'x pwd\v\f= y'"})
        EXPECT_TRUE(string_gives_password(literal)) << literal;
    for (std::string_view literal : {"'password'", "'pwd: x'", "'pw=d'", "'pass word=x'", "''"})
        EXPECT_FALSE(string_gives_password(literal)) << literal;
}

TEST(SqlDotFollows, Qualifiers) {
    const sql_rules_t& maria = ENGINES[MARIADB].rules;
    EXPECT_TRUE(sql_dot_follows("password.x", 8, maria, {}));
    EXPECT_TRUE(sql_dot_follows("password /* c */ -- d\n . x", 8, maria, {}));
    EXPECT_FALSE(sql_dot_follows("password x", 8, maria, {}));
    EXPECT_FALSE(sql_dot_follows("password", 8, maria, {}));
    EXPECT_FALSE(sql_dot_follows("password '.'", 8, maria, {}));
}

}  // namespace sql_password_test
