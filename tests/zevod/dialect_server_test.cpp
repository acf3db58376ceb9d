// The servers judge the literals and quoted names: random values written with
// append_sql_literal must come back byte for byte from PostgreSQL (standard_conforming_strings on
// and off), MariaDB (with and without NO_BACKSLASH_ESCAPES) and SQLite; tables and columns made
// with awkward names must read back byte-equal from each catalog. The command-line clients print
// text with their own escapes, so every comparison goes through the server's hexadecimal form.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "support/servers.h"
#include "zevod/dialect.h"

using namespace zevod;
using enum engine_t;

namespace dialect_server_test {

std::string hex_upper(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        out += "0123456789ABCDEF"[(uint8_t)c >> 4];
        out += "0123456789ABCDEF"[(uint8_t)c & 15];
    }
    return out;
}

std::string hex_lower(std::string_view bytes) {
    std::string out = hex_upper(bytes);
    for (char& c : out) c = (char)std::tolower((unsigned char)c);
    return out;
}

// Random UTF-8 text, weighted towards what escaping cares about: quotes, backslashes before
// quotes and line breaks, percent and underscore, and characters of every UTF-8 length.
std::string random_text(std::mt19937_64& rng, size_t max_chars, bool with_zero) {
    static const char* const PIECES[] = {"'", "''", "\"",  "\\", "\\'", "\\\n", "\\\r\n", "\n",   "\r", "\t", "%", "_",
                                         "`", "$$", "$a$", "E'", "N'",  "x",    " ",      "\x1a", "--", "/*", ";"};
    std::string out;
    size_t chars = rng() % (max_chars + 1);
    for (size_t i = 0; i < chars; i++) {
        switch (rng() % 4) {
            case 0:
                out += PIECES[rng() % std::size(PIECES)];
                break;
            case 1:
                out += (char)(rng() % 127 + 1);
                break;
            case 2: {
                static const uint32_t LIMITS[] = {0x800, 0x10000, 0x110000};
                uint32_t code = 0x80 + (uint32_t)(rng() % (LIMITS[rng() % 3] - 0x80));
                if (code >= 0xD800 && code < 0xE000) code = 0xE9;  // no surrogates in UTF-8
                base::utf8_append(out, code);
                break;
            }
            default:
                out += with_zero && rng() % 8 == 0 ? '\0' : 'a';
        }
    }
    return out;
}

std::vector<std::string> random_texts(uint64_t seed, int count, bool with_zero) {
    std::mt19937_64 rng(seed);
    std::vector<std::string> out;
    for (int i = 0; i < count; i++) out.push_back(random_text(rng, i % 25 ? 30 : 3000, with_zero));
    return out;
}

// Names that quoting must carry: every quote character of every engine, blanks, UTF-8, and
// bytes that mean something to SQL outside quotes.
const std::vector<std::string> AWKWARD_NAMES = {
    "a\"b",  "it's",  "back`tick", "[br]ack]]ets", "with blank", " lead", "Größe", "名前", "x\\y", "semi;co", "--dash",
    "/*c*/", "UPPER", "select",    "1st",          "tab\there",  "$a$",   "N'x'",  "a.b",  "\"",   "`",       "]",
};

// ---------------------------------------------------------------------------------------------
// Literals
// ---------------------------------------------------------------------------------------------

TEST(LiteralsOnServers, Postgres) {
    auto login = test::postgres_login();
    std::vector<std::string> values = random_texts(1, 300, false);  // a text cannot hold byte 0
    for (bool standard : {true, false}) {
        std::string script =
            standard ? "SET standard_conforming_strings = on;\n" : "SET standard_conforming_strings = off;\n";
        for (auto& v : values)
            script += "SELECT encode(convert_to(" + quote_string(POSTGRES, v) + ", 'UTF8'), 'hex');\n";
        auto r = test::psql(login, script);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.rows.size(), values.size());
        for (size_t i = 0; i < values.size(); i++)
            ASSERT_EQ(r.rows[i][0], hex_lower(values[i]))
                << "standard_conforming_strings " << standard << ": " << quote_string(POSTGRES, values[i]);
    }
}

TEST(LiteralsOnServers, Mariadb) {
    auto login = test::mariadb_login();
    std::vector<std::string> values = random_texts(2, 300, true);
    std::mt19937_64 rng(3);
    std::vector<std::string> blobs;
    for (int i = 0; i < 50; i++) {
        std::string b(rng() % 40, '\0');
        for (char& c : b) c = (char)rng();
        blobs.push_back(b);
    }
    for (bool backslashes : {true, false}) {
        std::string script = "SET NAMES utf8mb4;\n";
        script += backslashes ? "SET SESSION sql_mode = '';\n" : "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES';\n";
        for (auto& v : values) script += "SELECT HEX(" + quote_string(MARIADB, v) + ");\n";
        for (auto& b : blobs) {
            script += "SELECT HEX(";
            append_sql_literal(script, MARIADB, "0x" + hex_upper(b), value_kind_t::BINARY);
            script += ");\n";
        }
        auto r = test::mariadb(login, script);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.rows.size(), values.size() + blobs.size());
        for (size_t i = 0; i < values.size(); i++)
            ASSERT_EQ(r.rows[i][0], hex_upper(values[i]))
                << "backslash escapes " << backslashes << ": " << quote_string(MARIADB, values[i]);
        for (size_t i = 0; i < blobs.size(); i++) ASSERT_EQ(r.rows[values.size() + i][0], hex_upper(blobs[i]));
    }
}

TEST(LiteralsOnServers, Sqlite) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    std::mt19937_64 rng(4);
    for (int i = 0; i < 2000; i++) {
        // SQLite keeps any bytes in a text, valid UTF-8 or not.
        std::string value = i % 2 ? random_text(rng, 30, true) : std::string(rng() % 30, '\0');
        if (i % 2 == 0)
            for (char& c : value) c = (char)rng();
        for (value_kind_t kind : {value_kind_t::TEXT, value_kind_t::BINARY}) {
            std::string sql = "SELECT ";
            append_sql_literal(sql, SQLITE, kind == value_kind_t::TEXT ? value : "0x" + hex_upper(value), kind);
            sqlite3_stmt* stmt = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, sql.data(), (int)sql.size(), &stmt, nullptr), SQLITE_OK)
                << sqlite3_errmsg(db) << ": " << sql;
            ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
            EXPECT_EQ(sqlite3_column_type(stmt, 0), kind == value_kind_t::TEXT ? SQLITE_TEXT : SQLITE_BLOB);
            const char* bytes = (const char*)sqlite3_column_blob(stmt, 0);
            std::string back(bytes ? bytes : "", sqlite3_column_bytes(stmt, 0));
            EXPECT_EQ(back, value) << sql;
            sqlite3_finalize(stmt);
        }
    }
    sqlite3_close(db);
}

// ---------------------------------------------------------------------------------------------
// Quoted names
// ---------------------------------------------------------------------------------------------

TEST(NamesOnServers, Postgres) {
    auto login = test::postgres_login();
    const std::string schema = "dialect \"s\" ü";
    std::string script = "DROP SCHEMA IF EXISTS " + quote_name(POSTGRES, schema) + " CASCADE;\n" + "CREATE SCHEMA " +
                         quote_name(POSTGRES, schema) + ";\n";
    for (auto& name : AWKWARD_NAMES) {
        script += "CREATE TABLE " + quote_table_name(POSTGRES, table_name_text(schema, name)) + " (" +
                  quote_name(POSTGRES, name + " col") + " int, " + sql_name(POSTGRES, name) + " int);\n";
        script +=
            "SELECT encode(convert_to(table_name, 'UTF8'), 'hex'), encode(convert_to(column_name, 'UTF8'), "
            "'hex') FROM information_schema.columns WHERE table_schema = " +
            quote_string(POSTGRES, schema) + " AND table_name = " + quote_string(POSTGRES, name) +
            " ORDER BY ordinal_position;\n";
    }
    script += "DROP SCHEMA " + sql_name(POSTGRES, schema) + " CASCADE;\n";
    auto r = test::psql(login, script);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), AWKWARD_NAMES.size() * 2);
    for (size_t i = 0; i < AWKWARD_NAMES.size(); i++) {
        const std::string& name = AWKWARD_NAMES[i];
        for (int c = 0; c < 2; c++) {
            EXPECT_EQ(r.rows[2 * i + c][0], hex_lower(name)) << name;
            EXPECT_EQ(r.rows[2 * i + c][1], hex_lower(c == 0 ? name + " col" : name)) << name;
        }
    }
}

TEST(NamesOnServers, Mariadb) {
    auto login = test::mariadb_login();
    const std::string database = "dialect `db` ü";
    std::string script = "SET NAMES utf8mb4;\nDROP DATABASE IF EXISTS " + quote_name(MARIADB, database) + ";\n" +
                         "CREATE DATABASE " + quote_name(MARIADB, database) + ";\nUSE " +
                         quote_name(MARIADB, database) + ";\n";
    for (auto& name : AWKWARD_NAMES) {
        script += "CREATE TABLE " + quote_table_name(MARIADB, name_text(name)) + " (" +
                  quote_name(MARIADB, name + " col") + " int, " + sql_name(MARIADB, name) + " int);\n";
        script += "SELECT HEX(TABLE_NAME), HEX(COLUMN_NAME) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " +
                  quote_string(MARIADB, database) + " AND TABLE_NAME = " + quote_string(MARIADB, name) +
                  " ORDER BY ORDINAL_POSITION;\n";
    }
    script += "DROP DATABASE " + sql_name(MARIADB, database) + ";\n";
    auto r = test::mariadb(login, script);
    ASSERT_TRUE(r.ok) << r.error;
    size_t row = 0;
    for (auto& name : AWKWARD_NAMES) {
        for (int c = 0; c < 2; c++, row++) {
            ASSERT_LT(row, r.rows.size()) << name;
            EXPECT_EQ(r.rows[row][0], hex_upper(name)) << name;
            EXPECT_EQ(r.rows[row][1], hex_upper(c == 0 ? name + " col" : name)) << name;
        }
    }
    EXPECT_EQ(row, r.rows.size());
}

TEST(NamesOnServers, Sqlite) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    for (auto& name : AWKWARD_NAMES) {
        std::string create = "CREATE TABLE " + quote_table_name(SQLITE, name_text(name)) + " (" +
                             quote_name(SQLITE, name + " col") + " int, " + sql_name(SQLITE, name) + " int)";
        ASSERT_EQ(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db) << ": " << create;
        std::string query =
            "SELECT m.name, c.name FROM sqlite_schema AS m, pragma_table_info(m.name) AS c "
            "WHERE m.type = 'table' AND m.name = " +
            quote_string(SQLITE, name) + " ORDER BY c.cid";
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, query.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        std::vector<std::string> columns;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            EXPECT_EQ(std::string((const char*)sqlite3_column_text(stmt, 0)), name);
            columns.push_back((const char*)sqlite3_column_text(stmt, 1));
        }
        sqlite3_finalize(stmt);
        EXPECT_EQ(columns, (std::vector<std::string>{name + " col", name})) << name;
    }
    sqlite3_close(db);
}

}  // namespace dialect_server_test
