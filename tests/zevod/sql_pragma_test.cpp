// SQLite's PRAGMA statement as one reading: the spellings SQLite takes for a schema qualifier, a
// name and a value, and the boolean reading of the value, each checked against SQLite itself.
#include "zevod/sql_pragma.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <random>
#include <string>

using namespace zevod;

namespace sql_pragma_test {

constexpr sql_switch_t NONE = sql_switch_t::NONE, ON = sql_switch_t::ON, OFF = sql_switch_t::OFF,
                       UNREAD = sql_switch_t::UNREAD;

const engine_info_t& lite() {
    return ENGINES[engine_t::SQLITE];
}

sql_switch_t keys(std::string_view statement) {
    return pragma_switch(statement, lite().foreign_keys_pragma_sql, lite(), lite().rules);
}

// An in-memory database: what a statement leaves `PRAGMA foreign_keys` at, starting from `on`;
// -1 when SQLite refuses the statement.
struct memory_db_t {
    sqlite3* db = nullptr;
    memory_db_t() { sqlite3_open(":memory:", &db); }
    ~memory_db_t() { sqlite3_close(db); }
    int keys_after(bool on, const std::string& statement) {
        sqlite3_exec(db, on ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF", nullptr, nullptr, nullptr);
        if (sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return -1;
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA foreign_keys", -1, &read, nullptr);
        int value = sqlite3_step(read) == SQLITE_ROW ? sqlite3_column_int(read, 0) : -1;
        sqlite3_finalize(read);
        return value;
    }
};

// SQLite is the oracle of a reading: ON and OFF are what it sets from either side; UNREAD is a
// value it refuses or takes for off by default.
void expect_sqlite_agrees(memory_db_t& m, const std::string& statement, sql_switch_t read) {
    SCOPED_TRACE(statement);
    switch (read) {
        case ON:
            EXPECT_EQ(m.keys_after(false, statement), 1);
            break;
        case OFF:
            EXPECT_EQ(m.keys_after(true, statement), 0);
            break;
        case UNREAD:
            EXPECT_NE(m.keys_after(true, statement), 1);
            break;
        case NONE:
            EXPECT_EQ(m.keys_after(true, statement), 1);
            EXPECT_EQ(m.keys_after(false, statement), 0);
            break;
    }
}

TEST(SqlPragma, SpellingsReadAsSqliteReadsThem) {
    struct case_t {
        const char* sql;
        const char* schema;
        const char* name;
        const char* value;  // nullptr: none read
        bool read;
        sql_switch_t keys;
    };
    // clang-format off
    const case_t CASES[] = {
        // sql                                              schema   name            value     read   keys
        {"PRAGMA foreign_keys = OFF",                       "",      "foreign_keys", "OFF",    true,  OFF},
        {"pragma FOREIGN_KEYS=on;",                         "",      "FOREIGN_KEYS", "on",     true,  ON},
        {"PRAGMA main.foreign_keys = OFF",                  "main",  "foreign_keys", "OFF",    true,  OFF},
        {"PRAGMA temp . foreign_keys = no",                 "temp",  "foreign_keys", "no",     true,  OFF},
        {"PRAGMA \"main\".\"foreign_keys\" = false",        "main",  "foreign_keys", "false",  true,  OFF},
        {"PRAGMA 'main'.'foreign_keys' = off",              "main",  "foreign_keys", "off",    true,  OFF},
        {"PRAGMA [foreign_keys] = [off]",                   "",      "foreign_keys", "off",    true,  OFF},
        {"PRAGMA `foreign_keys` = `yes`",                   "",      "foreign_keys", "yes",    true,  ON},
        {"PRAGMA foreign_keys(OFF)",                        "",      "foreign_keys", "OFF",    true,  OFF},
        {"PRAGMA foreign_keys ( 'TRUE' ) ;;",               "",      "foreign_keys", "TRUE",   true,  ON},
        {"PRAGMA foreign_keys = \"off\"",                   "",      "foreign_keys", "off",    true,  OFF},
        {"PRAGMA foreign_keys == off",                      "",      "foreign_keys", "off",    true,  OFF},
        {"/* a */ PRAGMA -- b\n foreign_keys /**/=/**/ 0",  "",      "foreign_keys", "0",      true,  OFF},
        {"\f/**/\fPRAGMA\fforeign_keys\f=\f0",                "",      "foreign_keys", "0",      true,  OFF},
        {"PRAGMA foreign_keys = 'it''s'",                   "",      "foreign_keys", "it's",   true,  UNREAD},
        // Numbers: a sign joins its number; SQLite keeps only the low byte of an int32.
        {"PRAGMA foreign_keys = +1",                        "",      "foreign_keys", "1",      true,  ON},
        {"PRAGMA foreign_keys(-1)",                         "",      "foreign_keys", "-1",     true,  UNREAD},
        {"PRAGMA foreign_keys = - 0",                       "",      "foreign_keys", "-0",     true,  UNREAD},
        {"PRAGMA foreign_keys = 2",                         "",      "foreign_keys", "2",      true,  ON},
        {"PRAGMA foreign_keys = 256",                       "",      "foreign_keys", "256",    true,  OFF},
        {"PRAGMA foreign_keys = 0x1FF",                     "",      "foreign_keys", "0x1FF",  true,  ON},
        {"PRAGMA foreign_keys = 0.5",                       "",      "foreign_keys", "0.5",    true,  OFF},
        {"PRAGMA foreign_keys = 1e0",                       "",      "foreign_keys", "1e0",    true,  ON},
        {"PRAGMA foreign_keys = 2147483648",                "",      "foreign_keys", "2147483648", true, OFF},
        {"PRAGMA foreign_keys = '0x1'",                     "",      "foreign_keys", "0x1",    true,  ON},
        {"PRAGMA foreign_keys = '1x'",                      "",      "foreign_keys", "1x",     true,  ON},
        // Values SQLite reads by no rule (and takes for off), or shapes this reading doesn't follow.
        {"PRAGMA foreign_keys = banana",                    "",      "foreign_keys", "banana", true,  UNREAD},
        {"PRAGMA foreign_keys = full",                      "",      "foreign_keys", "full",   true,  UNREAD},
        {"PRAGMA foreign_keys = ''",                        "",      "foreign_keys", "",       true,  UNREAD},
        {"PRAGMA foreign_keys = ' on'",                     "",      "foreign_keys", " on",    true,  UNREAD},
        {"PRAGMA foreign_keys = '+1'",                      "",      "foreign_keys", "+1",     true,  UNREAD},
        {"PRAGMA foreign_keys = DEFAULT",                   "",      "foreign_keys", "DEFAULT", true, UNREAD},
        {"PRAGMA foreign_keys = .5",                        "",      "foreign_keys", nullptr,  false, UNREAD},
        {"PRAGMA foreign_keys = 1e+5",                      "",      "foreign_keys", "1e+5",   true,  ON},
        {"PRAGMA foreign_keys = -1E-5",                     "",      "foreign_keys", "-1E-5",  true,  UNREAD},
        {"PRAGMA foreign_keys = (on)",                      "",      "foreign_keys", nullptr,  false, UNREAD},
        {"PRAGMA foreign_keys = on off",                    "",      "foreign_keys", nullptr,  false, UNREAD},
        {"PRAGMA foreign_keys = = off",                     "",      "foreign_keys", nullptr,  false, UNREAD},
        {"PRAGMA foreign_keys = x'00'",                     "",      "foreign_keys", nullptr,  false, UNREAD},
        {"PRAGMA foreign_keys()",                           "",      "foreign_keys", nullptr,  false, UNREAD},
        // Reads, other pragmas and other statements leave the keys alone.
        {"PRAGMA foreign_keys",                             "",      "foreign_keys", nullptr,  true,  NONE},
        {"PRAGMA main.\"foreign_keys\";",                   "main",  "foreign_keys", nullptr,  true,  NONE},
        {"PRAGMA foreign_key_check",                        "",      "foreign_key_check", nullptr, true, NONE},
        {"PRAGMA defer_foreign_keys = ON",                  "",      "defer_foreign_keys", "ON", true, NONE},
        {"SELECT 'PRAGMA foreign_keys = OFF'",              "",      "",             nullptr,  false, NONE},
        {"-- PRAGMA foreign_keys = OFF\nSELECT 1",          "",      "",             nullptr,  false, NONE},
    };
    // clang-format on
    memory_db_t m;
    for (const case_t& c : CASES) {
        SCOPED_TRACE(c.sql);
        sql_pragma_t p = read_sql_pragma(c.sql, lite().rules);
        EXPECT_EQ(p.schema, c.schema);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.read, c.read);
        EXPECT_EQ(p.has_value, c.value != nullptr);
        EXPECT_EQ(p.value, c.value ? c.value : "");
        EXPECT_EQ(keys(c.sql), c.keys);
        expect_sqlite_agrees(m, c.sql, c.keys);
    }
    EXPECT_EQ(pragma_switch("PRAGMA foreign_keys = OFF", "", lite(), lite().rules), NONE);
    EXPECT_TRUE(p_names_pragma("PRAGMA \"main\".'JOURNAL_MODE' = wal", "journal_mode", lite().rules));
    EXPECT_TRUE(p_names_pragma("PRAGMA [journal_mode]", "journal_mode", lite().rules));
    EXPECT_FALSE(p_names_pragma("PRAGMA journal_size_limit = 0", "journal_mode", lite().rules));
}

// Numbers given as strings, at random: the digits SQLite's boolean reading takes (hex, leading
// zeros, a tail it ignores, values past int32 and past one byte). Seeded; VORNEL_PROPERTY_ROUNDS
// and VORNEL_PROPERTY_SEED for a longer probe.
TEST(SqlPragma, NumbersReadAsSqliteReadsThem) {
    const char* rounds_text = std::getenv("VORNEL_PROPERTY_ROUNDS");
    const int rounds = rounds_text && std::atoi(rounds_text) > 0 ? std::atoi(rounds_text) : 400;
    const char* seed_text = std::getenv("VORNEL_PROPERTY_SEED");
    std::mt19937 random(seed_text && *seed_text ? (uint32_t)std::strtoul(seed_text, nullptr, 10) : 20261217);
    auto pick = [&](std::string_view from) { return from[random() % from.size()]; };
    memory_db_t m;
    for (int round = 0; round < rounds; round++) {
        std::string value;
        if (random() % 3 == 0) value = random() % 2 ? "0x" : "0X";
        int digits = (int)(random() % 14);
        for (int i = 0; i < digits; i++)
            value += random() % 3 == 0
                         ? '0'
                         : pick(value.size() > 1 && (value[1] | 0x20) == 'x' ? "0123456789abcdefABCDEF" : "0123456789");
        if (value.empty() || random() % 4 == 0) value += pick("0123456789");
        if (random() % 5 == 0) value += pick(".ex_ 9");
        std::string statement = "PRAGMA foreign_keys = '" + value + "'";
        sql_switch_t read = keys(statement);
        ASSERT_NE(read, NONE) << statement;
        expect_sqlite_agrees(m, statement, read);
        if (read == UNREAD) ADD_FAILURE() << statement << " begins with a digit and must read as a number";
    }
}

}  // namespace sql_pragma_test
