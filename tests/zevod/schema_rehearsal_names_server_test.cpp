// The rehearsal can change nothing but its scratch database, judged by MariaDB: beside the tab's
// database stand others named like its tables, its columns, its aliases and the scratch pattern,
// with a digit first, a dot or a backtick in their names, each holding rows. Random plans qualify
// every kind of statement the rehearsal runs with any of those names, the tab's own database or
// none. Each plan is rehearsed exactly as the apply sends it (reads, copies, rehearsal_plan with
// the server's databases, rehearsal_run, the ending); then every database but the scratch one
// holds the same tables, columns, indexes and rows as before.
// VORNEL_REHEARSAL_NAMES_ROUNDS sets the rounds (default 16), VORNEL_REHEARSAL_NAMES_SEED the seed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "base/message.h"
#include "schema_server_support.h"
#include "zevod/schema_rehearsal.h"

using namespace zevod;

namespace schema_rehearsal_names_server_test {

int64_t env_number(const char* name, int64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoll(text) : fallback;
}

struct world_t {
    std::string tab;                  // the tab's database
    std::vector<std::string> others;  // the databases beside it, as named
    std::vector<std::string> all() const {
        std::vector<std::string> out = others;
        out.push_back(tab);
        return out;
    }
};

std::string q_name(std::string_view name) {
    return quote_name(engine_t::MARIADB, name);
}

std::string in_list(const world_t& w) {
    std::string out;
    for (const std::string& d : w.all()) {
        std::string text = d;
        for (size_t at = 0; (at = text.find('\'', at)) != std::string::npos; at += 2) text.insert(at, "'");
        out += (out.empty() ? "'" : ", '") + text + "'";
    }
    return out;
}

// Every database of the world but the scratch one: its tables, columns, indexes and rows.
std::string snapshot(schema_server::fresh_database_t& db, const world_t& w) {
    std::string out;
    std::string in = in_list(w);
    for (std::string_view sql :
         {"SELECT TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA IN (%) "
          "ORDER BY 1, 2",
          "SELECT TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, ORDINAL_POSITION FROM "
          "information_schema.COLUMNS WHERE TABLE_SCHEMA IN (%) ORDER BY 1, 2, 3",
          "SELECT TABLE_SCHEMA, TABLE_NAME, INDEX_NAME, COLUMN_NAME FROM information_schema.STATISTICS WHERE "
          "TABLE_SCHEMA IN (%) ORDER BY 1, 2, 3, 4",
          "SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME IN (%) ORDER BY 1"}) {
        for (const std::vector<std::string>& row : db.rows(base::message(sql, in))) {
            for (const std::string& cell : row) out += cell + "|";
            out += "\n";
        }
    }
    std::vector<std::vector<std::string>> tables = db.rows(base::message(
        "SELECT TABLE_SCHEMA, TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA IN (%) ORDER BY 1, 2", in));
    for (const std::vector<std::string>& t : tables)
        for (const std::vector<std::string>& row : db.rows("CHECKSUM TABLE " + q_name(t[0]) + "." + q_name(t[1])))
            out += row.at(0) + " " + row.at(1) + "\n";
    return out;
}

// The rehearsal of `plan` as the apply sends it; false when it sends nothing (a statement the
// rehearsal can't prove, or a copy it refuses).
bool rehearse(schema_server::fresh_database_t& db, const std::vector<std::string>& plan, bool rows) {
    name_case_t name_case;
    std::vector<table_t> live = db.tables(&name_case);
    auto run = [&](const std::string& sql, const std::string& database) {
        request_t q = worker_test::make(request_kind_t::QUERY, db.next_id++, sql);
        q.database = database;
        return worker_test::run_one(db.worker, q);
    };
    std::vector<std::string> tables =
        rehearsal_tables(engine_t::MARIADB, ENGINES[engine_t::MARIADB].rules, live, plan, name_case);
    std::vector<std::string> reads = rehearsal_reads(engine_t::MARIADB, db.name, tables);
    std::string options;
    std::vector<std::string> copies, copied, databases;
    for (size_t i = 0; i < reads.size(); i++) {
        reply_t r = run(reads[i], db.name);
        EXPECT_EQ(r.result.kind, result_kind_t::ROWS) << reads[i] << ": " << r.result.error << r.error;
        if (r.result.kind != result_kind_t::ROWS) return false;
        if (i + 1 == reads.size()) {
            for (int64_t row = 0; row < r.result.row_count; row++)
                databases.emplace_back(read_result_cell(r.result, row, 0).text);
            continue;
        }
        if (r.result.row_count < 1) continue;
        std::string text(read_result_cell(r.result, 0, 1).text);
        std::string refusal;
        if (i == 0)
            options = rehearsal_database_options(text, ENGINES[engine_t::MARIADB].rules);
        else if (std::string copy = rehearsal_copy(text, tables[i - 1], ENGINES[engine_t::MARIADB].rules, &refusal);
                 !copy.empty())
            copies.push_back(copy), copied.push_back(tables[i - 1]);
        else if (!refusal.empty())
            return false;
    }
    std::string scratch = rehearsal_database_name();
    std::vector<rehearsal_statement_t> steps = rehearsal_plan(engine_t::MARIADB, ENGINES[engine_t::MARIADB].rules, plan,
                                                              db.name, scratch, live, name_case, rows, databases);
    if (!unproven_statements(steps).empty()) return false;
    statement_run_t rehearsal =
        rehearsal_run(engine_t::MARIADB, scratch, options, copies, steps, {},
                      rows ? rehearsal_row_copies(engine_t::MARIADB, db.name, scratch, live, copied, name_case)
                           : std::vector<std::string>{});
    for (size_t i = 0; i < rehearsal.steps.size(); i++) {
        reply_t r = run(rehearsal.steps[i].sql, i == 0 ? std::string() : scratch);
        if (!r.ok || r.result.kind == result_kind_t::ERROR) break;
    }
    EXPECT_EQ(run(rehearsal.ending.front().sql, scratch).result.kind, result_kind_t::OK);
    EXPECT_EQ(run("SELECT 1", db.name).result.kind, result_kind_t::ROWS);
    return true;
}

TEST(SchemaRehearsalNamesServer, RehearsalsChangeNothingButTheirScratchDatabase) {
    schema_server::fresh_database_t db(engine_t::MARIADB, "rnames");
    std::string pid = std::to_string(getpid());
    world_t w;
    w.tab = db.name;
    // Named like the tab's tables (archive), its columns (v), its aliases (a), the scratch
    // pattern, with a digit first, a dot and a backtick: all this process's own.
    const std::string archive = "rn" + pid + "_archive", digit = "2024rn" + pid, alias = "rn" + pid + "_a",
                      column = "rn" + pid + "_v", dotted = "rn" + pid + ".d", ticked = "rn" + pid + "`b",
                      scratch_like = std::string(REHEARSAL_PREFIX) + std::string(16 - pid.size(), '0') + pid;
    w.others = {archive, digit, alias, column, dotted, ticked, scratch_like};
    test::server_login_t login = test::mariadb_login();
    auto drop_others = [&] {
        for (const std::string& d : w.others) test::mariadb(login, "DROP DATABASE IF EXISTS " + q_name(d) + ";");
    };
    drop_others();
    for (const std::string& d : w.others) {
        std::string q = q_name(d);
        ASSERT_TRUE(test::mariadb(login, base::message("CREATE DATABASE %1; CREATE TABLE %1.t (id INT PRIMARY KEY, "
                                                       "v INT); CREATE TABLE %1.t2 (id INT PRIMARY KEY, v INT); "
                                                       "INSERT INTO %1.t VALUES (1, 1), (2, 2); INSERT INTO %1.t2 "
                                                       "VALUES (1, 1), (3, 3);",
                                                       q))
                        .ok)
            << d;
    }
    // The tab's tables: t, t2, and tables named like the other databases.
    auto reset_tab = [&] {
        std::vector<std::string> setup = {"SET SESSION foreign_key_checks = 0;"};
        for (const std::vector<std::string>& t :
             db.rows("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"))
            setup.push_back("DROP TABLE " + q_name(t[0]) + ";");
        setup.push_back("SET SESSION foreign_key_checks = 1;");
        for (const std::string& name : {std::string("t"), std::string("t2"), archive, digit, alias, column}) {
            setup.push_back(
                base::message("CREATE TABLE % (id INT PRIMARY KEY, v INT, % INT);", q_name(name), q_name(column)));
            setup.push_back(base::message("INSERT INTO % VALUES (1, 1, 1), (2, 2, 2);", q_name(name)));
        }
        return db.run(setup);
    };

    std::mt19937 random((uint32_t)env_number("VORNEL_REHEARSAL_NAMES_SEED", 130));
    int64_t rounds = env_number("VORNEL_REHEARSAL_NAMES_ROUNDS", 16);
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    // Qualifiers: none, the tab's database, another database bare where it may be, quoted, and a
    // table of the tab named like a database.
    std::vector<std::string> qualifiers = {"",          q_name(w.tab) + ".",  archive + ".",        digit + ".",
                                           alias + ".", q_name(dotted) + ".", q_name(ticked) + ".", scratch_like + "."};
    for (const std::string& d : w.others) qualifiers.push_back(q_name(d) + ".");
    std::vector<std::string> aliases = {"a", alias, archive, q_name(digit)};
    std::vector<std::string> tables = {"t", "t2", archive, digit, alias};
    int64_t sent = 0, kept = 0;
    for (int64_t round = 0; round < rounds && !::testing::Test::HasFailure(); round++) {
        ASSERT_TRUE(reset_tab());
        std::vector<std::string> plan;
        int64_t count = 2 + random() % 3;
        for (int64_t k = 0; k < count; k++) {
            std::string q = pick(qualifiers), q2 = pick(qualifiers), a = pick(aliases),
                        n = std::to_string(round * 10 + k);
            std::string x = pick(tables);
            switch (random() % 16) {
                case 0:
                    plan.push_back(base::message("ALTER TABLE %1t ADD COLUMN c%2 INT", q, n));
                    break;
                case 1:
                    plan.push_back(base::message("DROP TABLE IF EXISTS %1t2", q));
                    break;
                case 2:
                    plan.push_back(base::message("DROP TABLE t, %1t2", q));
                    break;
                case 3:
                    plan.push_back(base::message("RENAME TABLE %1t2 TO %2r%3, t TO %1t%3", q, q2, n));
                    break;
                case 4:
                    plan.push_back(base::message("CREATE TABLE %1n%2 LIKE %3t", q, n, q2));
                    break;
                case 5:
                    plan.push_back(base::message("CREATE TABLE %1n%2 AS SELECT %4.v FROM %3t AS %4", q, n, q2, a));
                    break;
                case 6:
                    plan.push_back(base::message("INSERT INTO %1t (id, v) VALUES (%2, 1)", q, 100 + round * 10 + k));
                    break;
                case 7:
                    plan.push_back(
                        base::message("UPDATE %1t AS %3 JOIN %2t2 AS b ON %3.id = b.id SET %3.v = %3.v + 1", q, q2, a));
                    break;
                case 8:
                    plan.push_back(base::message("DELETE %2 FROM %1t AS %2 WHERE %2.id > 1", q, a));
                    break;
                case 9:
                    plan.push_back(base::message("CREATE INDEX ix%2 ON %1t (v)", q, n));
                    break;
                case 10:
                    plan.push_back(base::message("TRUNCATE TABLE %1t2", q));
                    break;
                case 11:
                    plan.push_back(base::message(
                        "ALTER TABLE %1t ADD COLUMN r%3 INT, ADD FOREIGN KEY (r%3) REFERENCES %2t2 (id)", q, q2, n));
                    break;
                case 12:
                    plan.push_back(base::message("ALTER TABLE %1t RENAME TO %2m%3", q, q2, n));
                    break;
                case 13:
                    plan.push_back(base::message("ALTER TABLE t ADD CHECK (%1.v > -100)", q_name(x)));
                    break;
                case 14:
                    plan.push_back(base::message("DELETE FROM %1t2 WHERE id IN (SELECT id FROM %2t)", q, q2));
                    break;
                default:
                    plan.push_back("ALTER TABLE t DROP INDEX nope");
                    break;
            }
        }
        std::string script;
        for (const std::string& s : plan) script += s + ";\n";
        SCOPED_TRACE(script);
        std::string before = snapshot(db, w);
        bool rows = random() % 2 == 0;
        if (rehearse(db, plan, rows))
            sent++;
        else
            kept++;
        std::string after = snapshot(db, w);
        EXPECT_EQ(before, after) << "the rehearsal changed a database besides its scratch one";
    }
    drop_others();
    // Both kinds are met: plans rehearsed, plans the rehearsal won't send.
    EXPECT_GT(sent, 0);
    EXPECT_GT(kept, 0);
}

}  // namespace schema_rehearsal_names_server_test
