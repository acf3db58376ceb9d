// Password detection as tables of cases: where each dialect puts passwords, where a password
// context ends, connection strings inside literals, and texts that the fixed rules misread but
// the engine's own rules read right.
#include "zevod/sql_password.h"

#include <gtest/gtest.h>

#include <string>

using namespace zevod;
using enum engine_t;

namespace {

struct password_case_t {
    engine_t engine;
    std::string text;
    bool password;
};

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
    for (const password_case_t& c : cases)
        EXPECT_EQ(contains_password(c.text, ENGINES[c.engine].rules), c.password)
            << ENGINES[c.engine].key << ": " << c.text;
}

// Texts that the fixed rules alone let through, and the engine's rules alone let through: each
// scan covers the other's blind spot.
TEST(ContainsPassword, EitherScanIsEnough) {
    const std::string quote_escape = "CREATE USER 'o\\'neil'@'%' IDENTIFIED BY 'pw'";
    const std::string nested = "/* a /* b */ it's */ ALTER ROLE r PASSWORD 'pw'";
    EXPECT_FALSE(contains_password(quote_escape, PASSWORD_SCAN_RULES));
    EXPECT_FALSE(contains_password(nested, PASSWORD_SCAN_RULES));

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

}  // namespace
