// Schema checks against each engine with their exact problem texts, and the key-type and cascade
// rules behind them.
#include "zevod/schema_check.h"

#include <gtest/gtest.h>

#include "zevod/schema_text.h"

using namespace zevod;
using enum engine_t;

namespace schema_check_test {

constexpr name_case_t LOOSE = {false, false};
using lines = std::vector<std::string>;

lines check(std::string_view text, engine_t engine, std::string_view version = "") {
    schema_t s = parse_schema(text, LOOSE);
    lines out;
    for (const schema_problem_t& p : schema_engine_problems(s, engine, version)) {
        EXPECT_FALSE(p.is_warning);
        out.push_back(std::to_string(p.line) + " " + p.message);
    }
    return out;
}

TEST(schema_check, keys_over_types_the_engine_cannot_key) {
    struct case_t {
        std::string_view text;
        engine_t engine;
        lines problems;
    } cases[] = {
        {"t\n  code text pk\n", MYSQL, {"2 MySQL can't make a primary key over code (text). Use varchar(n) instead"}},
        {"t\n  id\n  v vc(1000) index\n",
         MYSQL,
         {"3 MySQL can't make an index over v (vc(1000)). Use a shorter varchar(n)"}},
        {"t\n  id\n  body text unique\n", MARIADB, {}},
        {"t\n  id\n  body text index\n",
         MARIADB,
         {"3 MariaDB can't make an index over body (text). Use varchar(n) instead"}},
        {"t\n  code text pk unique\n",
         MYSQL,
         {"2 MySQL can't make a primary key over code (text). Use varchar(n) instead"}},
        {"t\n  id\n  a json\n  b int\n  unique (a, b)\n",
         POSTGRES,
         {"3 PostgreSQL can't make a unique key over a (json). Use varchar(n) instead"}},
        {"t\n  code text pk\n  a json index\n", SQLITE, {}},
        {"t\n  id\n  name vc(100) index\n  n int\n  unique (name, n)\n", MYSQL, {}},
    };
    for (const case_t& c : cases) EXPECT_EQ(check(c.text, c.engine), c.problems) << c.text;
}

TEST(schema_check, foreign_keys_to_columns_that_are_no_key) {
    const std::string_view text = "T\n  id\n  a index\nr\n  x -> T.a\n";
    const std::string pg =
        "5 PostgreSQL points no foreign key at T.a, which is no key: make it the primary key or unique";
    EXPECT_EQ(check(text, POSTGRES), lines{pg});
    EXPECT_EQ(check(text, MARIADB, "11.4.2-MariaDB"), lines{});
    EXPECT_EQ(check(text, MARIADB), lines{});
    EXPECT_EQ(check(text, MYSQL, "8.0.30"), lines{});
    const std::string my = "5 MySQL points no foreign key at T.a, which is no key: make it the primary key or unique";
    EXPECT_EQ(check(text, MYSQL, "8.4.0"), lines{my});
    EXPECT_EQ(check(text, MYSQL, ""), lines{my});
    EXPECT_EQ(check(text, SQLITE),
              lines{"5 SQLite points no foreign key at T.a, which is no key: make it the primary key or unique"});
    // A target that begins nothing was reported by resolving already.
    EXPECT_EQ(check("T\n  id\n  a\nr\n  x -> T.a\n", POSTGRES), lines{});

    EXPECT_TRUE(p_points_at_indexes(MARIADB, {}));
    EXPECT_FALSE(p_points_at_indexes(POSTGRES, {16, 2, 0}));
    EXPECT_TRUE(p_points_at_indexes(MYSQL, {8, 3, 99}));
    EXPECT_FALSE(p_points_at_indexes(MYSQL, {8, 4, 0}));
    EXPECT_FALSE(p_points_at_indexes(MYSQL, {}));
}

TEST(schema_check, foreign_key_column_types) {
    struct case_t {
        std::string_view text;
        engine_t engine;
        lines problems;
    } cases[] = {
        {"T\n  id bigint\nr\n  x int -> T\n",
         MYSQL,
         {"4 x is int but T.id is bigint: MySQL needs a foreign key's columns of one type and sign, their sizes "
          "aside"}},
        {"T\n  code vc(40) pk\nr\n  x vc(20) -> T\n", MYSQL, {}},
        {"T\n  id bigint\nr\n  x int -> T\n", POSTGRES, {}},
        {"T\n  id decimal(10,2)\nr\n  x int -> T\n", POSTGRES, {}},
        {"T\n  id\nr\n  x date -> T\n",
         POSTGRES,
         {"4 x is date but T.id is int: PostgreSQL needs a foreign key's columns of one kind, or the first of a type "
          "it converts to the second's by itself"}},
        {"T\n  code text pk\nr\n  x -> T\n",
         MYSQL,
         {"2 MySQL can't make a primary key over code (text). Use varchar(n) instead",
          "4 x is text, which MySQL makes no foreign key over"}},
        {"T\n  id bigint\nr\n  x int -> T\n", SQLITE, {}},
    };
    for (const case_t& c : cases) EXPECT_EQ(check(c.text, c.engine), c.problems) << c.text;

    EXPECT_EQ(key_type_sql(MYSQL, "vc(40)"), key_type_sql(MYSQL, "vc(255)"));
    EXPECT_TRUE(key_types_fit(MARIADB, "datetime", "timestamp"));
    EXPECT_FALSE(key_types_fit(MSSQL, "vc(40)", "vc(255)"));
    EXPECT_TRUE(key_types_fit(POSTGRES, "time", "interval"));
    EXPECT_FALSE(key_types_fit(POSTGRES, "interval", "time"));
}

TEST(schema_check, second_cascade_paths) {
    EXPECT_EQ(
        check("t\n  id\n  parent -> t on delete cascade\n", MSSQL),
        lines{"3 MS SQL Server refuses on delete cascade here: it would reach t a second time. Leave it out on one "
              "of the paths"});
    // a -> b directly and through c: the second path's foreign key is refused.
    const std::string_view two_paths =
        "a\n  id\nb\n  id\n  a_id -> a on update cascade\n  c_id -> c on update set null\nc\n  id\n"
        "  a_id null -> a on update cascade\n";
    EXPECT_EQ(check(two_paths, MSSQL),
              lines{"6 MS SQL Server refuses on update set null here: it would reach b a second time. Leave it out on "
                    "one of the paths"});
    EXPECT_EQ(check(two_paths, POSTGRES), lines{});
    EXPECT_EQ(check(two_paths, SQLITE), lines{});

    schema_t s = parse_schema(two_paths, LOOSE);
    std::vector<std::vector<bool>> standing = {{}, {true, false}, {true}};
    EXPECT_TRUE(second_cascades(s.tables, standing).empty());
    EXPECT_EQ(second_cascades(s.tables), (std::vector<cascade_edge_t>{{1, 1, true}}));
}

TEST(schema_check, names_and_types) {
    std::string long_name(64, 'c');
    std::string text = "t\n  id\n  " + long_name + "\n";
    EXPECT_EQ(check(text, POSTGRES), lines{"3 cccccccccccccccccccc… is 64 bytes; PostgreSQL allows 63"});
    EXPECT_EQ(check(text, MARIADB), lines{});
    schema_t s = parse_schema("t\n  id\n  a foo\n", LOOSE);
    std::vector<schema_problem_t> p = schema_engine_problems(s, MARIADB, "");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].kind, schema_problem_kind_t::TYPE);
    EXPECT_EQ(p[0].table_index, 0);
    EXPECT_EQ(p[0].column_index, 1);
    EXPECT_EQ(p[0].line, 3);
    EXPECT_EQ(
        check("users\n  id\n  name vc(100)\n  email unique null\norders\n  id\n  user_id -> users\n", MYSQL, "8.0.36"),
        lines{});
}

TEST(schema_check, refused_cascades_spare_standing_keys_and_the_earlier_new_one) {
    using flags = std::vector<std::vector<bool>>;
    const std::string_view twice = "a\n  id\nb\n  id\n  x -> a on delete cascade\n  y -> a on delete cascade\n";
    schema_t s = parse_schema(twice, LOOSE);
    struct case_t {
        flags standing;
        flags refused;
    } cases[] = {
        {{}, {{}, {false, true}}},
        {{{}, {false, true}}, {{}, {true, false}}},
        {{{}, {true, false}}, {{}, {false, true}}},
        {{{}, {true, true}}, {{}, {false, false}}},
    };
    for (const case_t& c : cases) EXPECT_EQ(refused_cascades(s.tables, MSSQL, c.standing), c.refused);
    EXPECT_EQ(refused_cascades(s.tables, POSTGRES), flags{});

    schema_t self = parse_schema("t\n  id\n  parent null -> t on update cascade\n", LOOSE);
    EXPECT_EQ(refused_cascades(self.tables, MSSQL), (flags{{true}}));
    for (engine_t engine : {MARIADB, MYSQL, POSTGRES, SQLITE})
        EXPECT_EQ(refused_cascades(self.tables, engine), flags{});

    // A delete path and an update path never meet; a key without a cascading action is never refused.
    schema_t apart = parse_schema(
        "a\n  id\nb\n  id\n  x -> a on delete cascade\n  y -> a on update cascade\n  z -> a on delete restrict\n",
        LOOSE);
    EXPECT_EQ(refused_cascades(apart.tables, MSSQL), (flags{{}, {false, false, false}}));
}

namespace zevod {
void PrintTo(const column_type_choice_t& c, std::ostream* out) {
    *out << c.name << " / " << c.written << (c.sized ? " (sized)" : "");
}
}  // namespace zevod

TEST(schema_check, type_choices_follow_the_server_version) {
    auto names = [](engine_t engine, std::string_view version) {
        std::vector<std::string> out;
        for (const column_type_choice_t& c : column_type_choices(engine, version)) out.push_back(c.name);
        return out;
    };
    auto has = [&](engine_t engine, std::string_view version, std::string_view name) {
        std::vector<std::string> all = names(engine, version);
        return std::find(all.begin(), all.end(), name) != all.end();
    };
    EXPECT_FALSE(has(MARIADB, "", "uuid"));
    EXPECT_FALSE(has(MARIADB, "10.6.12-MariaDB", "uuid"));
    EXPECT_TRUE(has(MARIADB, "10.7.0-MariaDB", "uuid"));
    EXPECT_TRUE(has(MARIADB, "10.7.0-MariaDB", "inet6"));
    EXPECT_FALSE(has(MARIADB, "10.7.0-MariaDB", "inet4"));
    EXPECT_TRUE(has(MARIADB, "11.4.2-MariaDB", "inet4"));
    EXPECT_FALSE(has(MYSQL, "5.7.7", "json"));
    EXPECT_TRUE(has(MYSQL, "8.0.36", "json"));
    EXPECT_EQ(names(MARIADB, "11.4.2-MariaDB").size(), 34u);
    EXPECT_EQ(names(POSTGRES, "").size(), 27u);
    EXPECT_EQ(names(SQLITE, ""),
              (std::vector<std::string>{"int", "vc", "text", "decimal", "double", "date", "datetime", "bool", "blob"}));
    std::vector<column_type_choice_t> pg = column_type_choices(POSTGRES, "16.2");
    EXPECT_EQ(pg[3], (column_type_choice_t{"vc", "VARCHAR(128)", true}));
    EXPECT_EQ(pg[19], (column_type_choice_t{"blob", "BYTEA", false}));
    std::vector<column_type_choice_t> ms = column_type_choices(MSSQL, "");
    EXPECT_EQ(ms[12], (column_type_choice_t{"timestamptz", "DATETIMEOFFSET", true}));
}

// What the server would refuse halfway through a run, found before anything is sent.
TEST(schema_check, change_problems_before_the_run) {
    const char* saved = "t\n  id\n  flag bool null\n  name vc(20) null\n";
    struct case_t {
        std::string_view edited;
        engine_t engine;
        lines problems;  // line, w(arning) or e(rror), message
    } cases[] = {
        {"t\n  id\n  flag bool null\n  name vc(20) null\n  added int\n",
         POSTGRES,
         {"5 w New column t.added is NOT NULL: it needs a default value, or the table must be empty"}},
        {"t\n  id\n  flag bool null\n  name vc(20) null\n  added int\n",
         SQLITE,
         {"5 w New column t.added is NOT NULL: it needs a default value, or the table must be empty"}},
        {"t\n  id\n  flag bool null\n  name vc(20) null\n  added int\n",
         MSSQL,
         {"5 w New column t.added is NOT NULL: it needs a default value, or the table must be empty"}},
        {"t\n  id\n  flag bool null\n  name vc(20) null\n  added int\n", MARIADB, {}},
        {"t\n  id\n  flag bool null\n  name vc(20) null\n  added int unique\n",
         MARIADB,
         {"5 w New column t.added is NOT NULL: it needs a default value, or the table must be empty"}},
        {"t\n  id\n  flag bool null\n  name vc(20) null\n  added int null\n", POSTGRES, {}},
        {"t\n  id\n  flag bool null\n  name vc(20) null\nu\n  id\n  added int\n", POSTGRES, {}},
        {"t\n  id\n  flag bigint null\n  name vc(20) null\n",
         POSTGRES,
         {"3 e PostgreSQL has no cast from BOOLEAN to BIGINT: t.flag can't change its type in place"}},
        {"t\n  id\n  flag int null\n  name vc(20) null\n", POSTGRES, {}},
        {"t\n  id\n  flag bool null\n  name date null\n", POSTGRES, {}},
        {"t\n  id\n  flag bigint null\n  name vc(20) null\n", MARIADB, {}},
    };
    schema_t before = parse_schema(saved, LOOSE);
    for (const case_t& c : cases) {
        schema_t after = parse_schema(c.edited, LOOSE);
        lines out;
        for (const schema_problem_t& p : schema_change_problems(before, after, c.engine, {}))
            out.push_back(std::to_string(p.line) + (p.is_warning ? " w " : " e ") + p.message);
        EXPECT_EQ(out, c.problems) << c.edited << " on " << ENGINES[c.engine].key;
    }
    // Casts PostgreSQL has and hasn't, between written types.
    struct cast_t {
        const char* from;
        const char* to;
        bool castable;
    } casts[] = {
        {"BOOLEAN", "INT", true},  {"BOOLEAN", "BIGINT", false}, {"BIGINT", "BOOLEAN", false},
        {"DATE", "INT", false},    {"UUID", "TEXT", true},       {"TEXT", "UUID", true},
        {"JSONB", "BIGINT", true}, {"JSON", "BIGINT", false},    {"TIMESTAMP", "DATE", true},
        {"mytype", "INT", true},   {"INT[]", "BOOLEAN", true},   {"NUMERIC(10,2)", "REAL", true},
    };
    for (const cast_t& c : casts) EXPECT_EQ(p_postgres_castable(c.from, c.to), c.castable) << c.from << " " << c.to;
}

// A dropped column of a table whose foreign keys stay as the server has them takes its key along
// where the server drops keys with their columns; the model holds no such key to say so.
TEST(schema_check, keys_dropped_with_columns) {
    auto live = [](bool unpaired) {
        table_t t;
        t.name = "ship";
        for (const char* name : {"id", "x_a", "y_a", "y_b"}) t.columns.push_back({.name = name});
        for (size_t c = 1; c < 4; c++) {
            t.columns[c].foreign_key = true;
            t.columns[c].references = "wh.a";
            t.columns[c].foreign_key_name = c == 1 ? "fk_x" : "fk_y";
        }
        t.foreign_keys_unheld = true;
        t.foreign_keys_unpaired = unpaired;
        return std::vector<table_t>{t};
    };
    const char* saved = "ship\n  id\n  x_a int null\n  y_a int null\n  y_b int null\n";
    struct case_t {
        const char* name;
        std::string_view edited;
        engine_t engine;
        bool unheld, unpaired;
        lines notes;
    } cases[] = {
        {"a key's column goes",
         "ship\n  id\n  x_a int null\n  y_a int null\n",
         POSTGRES,
         true,
         true,
         {"1 Dropping y_b of ship drops its foreign key fk_y too: the server drops a key with its column"}},
        {"a column in two keys goes",
         "ship\n  id\n  x_a int null\n  y_b int null\n",
         POSTGRES,
         true,
         false,
         {"1 Dropping y_a of ship drops the foreign keys it is in too: the server drops a key with its column"}},
        {"held keys are the model's to drop",
         "ship\n  id\n  x_a int null\n  y_a int null\n",
         POSTGRES,
         false,
         false,
         {}},
        {"a kept column", "ship\n  id\n  x_a int\n  y_a int null\n  y_b int null\n", POSTGRES, true, true, {}},
        {"a server that refuses the drop", "ship\n  id\n  x_a int null\n  y_a int null\n", MARIADB, true, true, {}},
    };
    schema_t before = parse_schema(saved, LOOSE);
    for (const case_t& c : cases) {
        std::vector<table_t> tables = live(c.unpaired);
        tables[0].foreign_keys_unheld = c.unheld;
        lines out;
        for (const schema_problem_t& p :
             keys_dropped_with_columns(before, parse_schema(c.edited, LOOSE), c.engine, tables, {})) {
            EXPECT_TRUE(p.is_warning);
            out.push_back(std::to_string(p.line) + " " + p.message);
        }
        EXPECT_EQ(out, c.notes) << c.name;
    }
}

}  // namespace schema_check_test
