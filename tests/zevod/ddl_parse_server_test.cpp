// The servers judge the DDL parser: the same CREATE TABLE, CREATE INDEX, ALTER TABLE and RENAME
// texts run on MariaDB, PostgreSQL and SQLite, and the tables, columns (with their NULL rule),
// primary keys, unique keys with their names, foreign keys and plain indexes that each server's
// catalog reports must be exactly the ones the parsed model holds.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/servers.h"
#include "zevod/ddl_parse.h"

using namespace zevod;
using enum engine_t;

namespace ddl_parse_server_test {

using facts_t = std::set<std::string>;

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ",") + p;
    return out;
}

// The model's facts in the form the catalog queries below give them. Unique-key names are
// compared where the engine names keys predictably; index names always.
facts_t model_facts(const std::vector<table_t>& tables, bool unique_names, bool nullable_of_keys) {
    facts_t out;
    for (const table_t& t : tables) {
        std::vector<std::string> pk(t.columns.size());
        size_t pk_count = 0;
        for (const column_t& c : t.columns) {
            if (nullable_of_keys || !c.primary_key)
                out.insert(t.name + "." + c.name + (c.nullable ? " null" : " not null"));
            if (c.primary_key && c.key_place >= 1 && c.key_place <= (int64_t)pk.size()) {
                pk[(size_t)c.key_place - 1] = c.name;
                pk_count++;
            }
            if (c.unique)
                out.insert(t.name + " unique " + (unique_names ? c.unique_constraint_name : "") + " (" + c.name + ")");
        }
        pk.resize(pk_count);
        if (!pk.empty()) out.insert(t.name + " primary (" + joined(pk) + ")");
        for (const unique_key_t& k : t.unique_keys)
            out.insert(t.name + " unique " + (unique_names ? k.name : "") + " (" + joined(k.columns) + ")");
        for (const unique_key_t& k : t.indexes)
            out.insert(t.name + " index " + k.name + " (" + joined(k.columns) + ")");
        // Foreign keys: the columns sharing a name, in column order, with their targets.
        std::set<std::string> seen;
        for (const column_t& c : t.columns) {
            if (!c.foreign_key || seen.count(c.foreign_key_name)) continue;
            seen.insert(c.foreign_key_name);
            std::vector<std::string> from, to;
            std::string target;
            for (const column_t& m : t.columns) {
                if (!m.foreign_key || m.foreign_key_name != c.foreign_key_name) continue;
                from.push_back(m.name);
                size_t dot = m.references.rfind('.');
                target = m.references.substr(0, dot);
                to.push_back(m.references.substr(dot + 1));
                if (!m.foreign_key_index.empty())
                    out.insert(t.name + " index " + m.foreign_key_index + " (" + joined(from) + ")");
            }
            out.insert(t.name + " foreign (" + joined(from) + ") -> " + target + " (" + joined(to) + ")");
        }
    }
    return out;
}

// Rows of (table, kind, name, column, referenced table, referenced column) in key order, as facts.
void add_key_rows(facts_t& out, const test::rows_t& rows, bool unique_names) {
    struct key_t {
        std::string table, kind, name, target;
        std::vector<std::string> columns, targets;
    };
    std::vector<key_t> keys;
    for (const std::vector<std::string>& r : rows) {
        if (r.size() < 6) continue;
        if (keys.empty() || keys.back().table != r[0] || keys.back().name != r[2] || keys.back().kind != r[1])
            keys.push_back({r[0], r[1], r[2], r[4], {}, {}});
        keys.back().columns.push_back(r[3]);
        keys.back().targets.push_back(r[5]);
    }
    for (const key_t& k : keys) {
        if (k.kind == "PRIMARY KEY") out.insert(k.table + " primary (" + joined(k.columns) + ")");
        if (k.kind == "UNIQUE")
            out.insert(k.table + " unique " + (unique_names ? k.name : "") + " (" + joined(k.columns) + ")");
        if (k.kind == "FOREIGN KEY")
            out.insert(k.table + " foreign (" + joined(k.columns) + ") -> " + k.target + " (" + joined(k.targets) +
                       ")");
        if (k.kind == "INDEX") out.insert(k.table + " index " + k.name + " (" + joined(k.columns) + ")");
    }
}

void add_column_rows(facts_t& out, const test::rows_t& rows) {
    for (const std::vector<std::string>& r : rows)
        if (r.size() >= 3) out.insert(r[0] + "." + r[1] + (r[2] == "YES" ? " null" : " not null"));
}

const char* const CREATE_TEXT =
    "CREATE TABLE ddlj_p (id int PRIMARY KEY, code varchar(10) NOT NULL UNIQUE, a int, b int, UNIQUE (a, b));\n"
    "CREATE TABLE ddlj_c (id int NOT NULL, x int NOT NULL, p_id int, a int, b int, note varchar(20),\n"
    "  PRIMARY KEY (id, x),\n"
    "  CONSTRAINT fk_p FOREIGN KEY (p_id) REFERENCES ddlj_p (id) ON DELETE CASCADE,\n"
    "  CONSTRAINT fk_ab FOREIGN KEY (a, b) REFERENCES ddlj_p (a, b));\n"
    "CREATE INDEX ddlj_c_note ON ddlj_c (note);\n"
    "CREATE TABLE ddlj_solo (n int, m int, KEY ddlj_solo_nm (n, m));\n";

std::string without_mariadb_keys(std::string text) {
    // PostgreSQL and SQLite write an index as its own statement.
    std::string key = ", KEY ddlj_solo_nm (n, m)";
    text.replace(text.find(key), key.size(), "");
    return text + "CREATE INDEX ddlj_solo_nm ON ddlj_solo (n, m);\n";
}

// Words that begin index elements on MariaDB are column names where the engine doesn't reserve
// them (SQLite does reserve INDEX).
const char* const POSTGRES_KEY_WORD_COLUMNS =
    "CREATE TABLE ddlj_kv (key varchar(10) PRIMARY KEY, value text, index int, spatial int, fulltext int);\n";
const char* const SQLITE_KEY_WORD_COLUMNS =
    "CREATE TABLE ddlj_kv (key varchar(10) PRIMARY KEY, value text, spatial int, fulltext int);\n";

TEST(ddl_parse_server, mariadb_catalog_agrees) {
    const std::string alter =
        "ALTER TABLE ddlj_c ADD COLUMN extra int NOT NULL DEFAULT 0, DROP COLUMN note;\n"
        "ALTER TABLE ddlj_p RENAME COLUMN code TO label;\n"
        "ALTER TABLE ddlj_c ADD CONSTRAINT u_extra UNIQUE (extra, id);\n"
        "ALTER TABLE ddlj_c DROP FOREIGN KEY fk_ab, DROP INDEX fk_ab;\n"
        "ALTER TABLE ddlj_c MODIFY extra bigint NOT NULL;\n"
        "RENAME TABLE ddlj_c TO ddlj_child;\n";
    for (const std::string& text : {std::string(CREATE_TEXT), std::string(CREATE_TEXT) + alter}) {
        test::server_login_t login = test::mariadb_login();
        test::oracle_result_t made = test::mariadb(login,
                                                   "SET FOREIGN_KEY_CHECKS = 0; DROP TABLE IF EXISTS ddlj_p, ddlj_c, "
                                                   "ddlj_child, ddlj_solo; SET FOREIGN_KEY_CHECKS = 1;\n" +
                                                       text);
        ASSERT_TRUE(made.ok) << made.error;
        facts_t server;
        add_column_rows(
            server,
            test::mariadb(
                login,
                "SELECT table_name, column_name, is_nullable FROM information_schema.columns "
                "WHERE table_schema = DATABASE() AND table_name IN ('ddlj_p', 'ddlj_c', 'ddlj_child', 'ddlj_solo')")
                .rows);
        add_key_rows(
            server,
            test::mariadb(login,
                          "SELECT k.table_name, t.constraint_type, k.constraint_name, k.column_name, "
                          "COALESCE(k.referenced_table_name, ''), COALESCE(k.referenced_column_name, '') "
                          "FROM information_schema.key_column_usage k JOIN information_schema.table_constraints t "
                          "ON t.constraint_schema = k.constraint_schema AND t.table_name = k.table_name "
                          "AND t.constraint_name = k.constraint_name WHERE k.table_schema = DATABASE() "
                          "AND k.table_name IN ('ddlj_p', 'ddlj_c', 'ddlj_child', 'ddlj_solo') "
                          "ORDER BY k.table_name, t.constraint_type, k.constraint_name, k.ordinal_position")
                .rows,
            true);
        add_key_rows(server,
                     test::mariadb(login,
                                   "SELECT table_name, 'INDEX', index_name, column_name, '', '' FROM "
                                   "information_schema.statistics WHERE table_schema = DATABASE() AND non_unique = 1 "
                                   "AND table_name IN ('ddlj_p', 'ddlj_c', 'ddlj_child', 'ddlj_solo') ORDER BY "
                                   "table_name, index_name, seq_in_index")
                         .rows,
                     true);
        // The server makes an index for each foreign key that has none to use; the catalog model
        // holds those on the key's lead column only when a catalog read reports them, so they are
        // not facts of the parsed text.
        for (const std::vector<std::string>& fk :
             test::mariadb(login,
                           "SELECT table_name, constraint_name, GROUP_CONCAT(column_name ORDER BY ordinal_position) "
                           "FROM information_schema.key_column_usage WHERE table_schema = DATABASE() "
                           "AND referenced_table_name IS NOT NULL GROUP BY table_name, constraint_name")
                 .rows)
            if (fk.size() >= 3) server.erase(fk[0] + " index " + fk[1] + " (" + fk[2] + ")");
        parsed_tables_t parsed = parse_sql_tables(text, MARIADB, {});
        for (const schema_problem_t& p : parsed.problems) EXPECT_TRUE(p.is_warning) << p.line << " " << p.message;
        EXPECT_EQ(model_facts(parsed.tables, true, true), server) << text;
    }
}

TEST(ddl_parse_server, postgres_catalog_agrees) {
    const std::string alter =
        "ALTER TABLE ddlj_c ADD COLUMN extra int NOT NULL DEFAULT 0, DROP COLUMN note;\n"
        "ALTER TABLE ddlj_p RENAME COLUMN code TO label;\n"
        "ALTER TABLE ddlj_c ADD CONSTRAINT u_extra UNIQUE (extra, id);\n"
        "ALTER TABLE ddlj_c DROP CONSTRAINT fk_ab;\n"
        "ALTER TABLE ddlj_c ALTER COLUMN extra TYPE bigint;\n"
        "ALTER TABLE ddlj_c ALTER COLUMN a SET NOT NULL;\n"
        "ALTER TABLE ddlj_c RENAME TO ddlj_child;\n";
    const std::string base = without_mariadb_keys(CREATE_TEXT) + POSTGRES_KEY_WORD_COLUMNS;
    for (const std::string& text : {base, base + alter}) {
        test::server_login_t login = test::postgres_login();
        const std::string schema = "SET search_path TO ddl_judge;\n";
        test::oracle_result_t made =
            test::psql(login, "DROP SCHEMA IF EXISTS ddl_judge CASCADE; CREATE SCHEMA ddl_judge;\n" + schema + text);
        ASSERT_TRUE(made.ok) << made.error;
        facts_t server;
        add_column_rows(server, test::psql(login,
                                           "SELECT table_name, column_name, is_nullable FROM "
                                           "information_schema.columns WHERE table_schema = 'ddl_judge'")
                                    .rows);
        add_key_rows(
            server,
            test::psql(login,
                       "SELECT k.table_name, t.constraint_type, k.constraint_name, k.column_name, "
                       "COALESCE(u.table_name, ''), COALESCE(u.column_name, '') "
                       "FROM information_schema.key_column_usage k JOIN information_schema.table_constraints t "
                       "ON t.constraint_schema = k.constraint_schema AND t.constraint_name = k.constraint_name "
                       "LEFT JOIN information_schema.referential_constraints r "
                       "ON r.constraint_schema = k.constraint_schema AND r.constraint_name = k.constraint_name "
                       "LEFT JOIN information_schema.key_column_usage u "
                       "ON u.constraint_schema = r.unique_constraint_schema AND u.constraint_name = "
                       "r.unique_constraint_name AND u.ordinal_position = k.position_in_unique_constraint "
                       "WHERE k.table_schema = 'ddl_judge' "
                       "ORDER BY k.table_name, t.constraint_type, k.constraint_name, k.ordinal_position")
                .rows,
            true);
        add_key_rows(server,
                     test::psql(login,
                                "SELECT t.relname, 'INDEX', i.relname, a.attname, '', '' FROM pg_index x "
                                "JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_class t ON t.oid = x.indrelid "
                                "JOIN pg_namespace n ON n.oid = t.relnamespace "
                                "CROSS JOIN LATERAL unnest(x.indkey) WITH ORDINALITY AS k(attnum, place) "
                                "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum "
                                "WHERE n.nspname = 'ddl_judge' AND NOT x.indisunique ORDER BY 1, 3, k.place")
                         .rows,
                     true);
        parsed_tables_t parsed = parse_sql_tables(text, POSTGRES, {true, true});
        for (const schema_problem_t& p : parsed.problems) EXPECT_TRUE(p.is_warning) << p.line << " " << p.message;
        EXPECT_EQ(model_facts(parsed.tables, true, true), server) << text;
    }
}

TEST(ddl_parse_server, sqlite_catalog_agrees) {
    const std::string alter =
        "ALTER TABLE ddlj_c ADD COLUMN extra int NOT NULL DEFAULT 0;\n"
        "ALTER TABLE ddlj_c DROP COLUMN note;\n"
        "ALTER TABLE ddlj_p RENAME COLUMN code TO label;\n"
        "ALTER TABLE ddlj_c RENAME TO ddlj_child;\n";
    const std::string base = without_mariadb_keys(CREATE_TEXT) + SQLITE_KEY_WORD_COLUMNS;
    for (const std::string& text : {base, base + "DROP INDEX ddlj_c_note;\n" + alter}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db) << text;
        auto rows = [&](const std::string& sql) {
            test::rows_t out;
            sqlite3_stmt* statement = nullptr;
            EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            while (sqlite3_step(statement) == SQLITE_ROW) {
                std::vector<std::string> row;
                for (int i = 0; i < sqlite3_column_count(statement); i++) {
                    const unsigned char* cell = sqlite3_column_text(statement, i);
                    row.push_back(cell ? (const char*)cell : "");
                }
                out.push_back(std::move(row));
            }
            sqlite3_finalize(statement);
            return out;
        };
        facts_t server;
        // SQLite lets primary-key columns hold NULL unless declared otherwise; the model makes
        // every key column NOT NULL, so only the other columns are compared.
        add_column_rows(server, rows("SELECT m.name, c.name, CASE WHEN c.\"notnull\" THEN 'NO' ELSE 'YES' END "
                                     "FROM sqlite_master m, pragma_table_info(m.name) c "
                                     "WHERE m.type = 'table' AND c.pk = 0"));
        add_key_rows(server,
                     rows("SELECT m.name, 'PRIMARY KEY', '', c.name, '', '' FROM sqlite_master m, "
                          "pragma_table_info(m.name) c WHERE m.type = 'table' AND c.pk > 0 ORDER BY m.name, c.pk"),
                     false);
        add_key_rows(server,
                     rows("SELECT m.name, CASE l.origin WHEN 'u' THEN 'UNIQUE' ELSE 'INDEX' END, l.name, i.name, "
                          "'', '' FROM sqlite_master m, pragma_index_list(m.name) l, pragma_index_info(l.name) i "
                          "WHERE m.type = 'table' AND l.origin <> 'pk' ORDER BY m.name, l.name, i.seqno"),
                     false);
        add_key_rows(server,
                     rows("SELECT m.name, 'FOREIGN KEY', f.id, f.\"from\", f.\"table\", f.\"to\" FROM "
                          "sqlite_master m, pragma_foreign_key_list(m.name) f WHERE m.type = 'table' "
                          "ORDER BY m.name, f.id, f.seq"),
                     false);
        sqlite3_close(db);
        parsed_tables_t parsed = parse_sql_tables(text, SQLITE, {});
        for (const schema_problem_t& p : parsed.problems) EXPECT_TRUE(p.is_warning) << p.line << " " << p.message;
        EXPECT_EQ(model_facts(parsed.tables, false, false), server) << text;
    }
}

}  // namespace ddl_parse_server_test
