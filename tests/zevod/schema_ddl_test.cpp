// CREATE TABLE and its clauses for every engine as golden texts, and the key and reference rules
// with the sentences for what an engine cannot make.
#include "zevod/schema_ddl.h"

#include <gtest/gtest.h>

#include "schema_server_support.h"
#include "zevod/ddl_parse.h"
#include "zevod/dialect_types.h"
#include "zevod/schema_check.h"
#include "zevod/schema_tables.h"
#include "zevod/schema_text.h"

using namespace zevod;
using enum engine_t;

namespace schema_ddl_test {

constexpr name_case_t LOOSE = {false, false};
using texts = std::vector<std::string>;

constraint_names_t target(engine_t engine, std::string_view version = "") {
    constraint_names_t r = make_constraint_names(engine, LOOSE);
    r.server_version = p_parse_server_version(version).version;
    return r;
}

schema_t schema_of(std::string_view text) {
    schema_t s = parse_schema(text, LOOSE);
    for (const schema_problem_t& p : s.problems) EXPECT_TRUE(p.is_warning) << text << p.message;
    return s;
}

// Every table of the text created in order, as the plan runs them: each CREATE TABLE (tables
// before it present, itself too), then the deferred statements, then the index statements.
struct created_t {
    texts statements;
    texts unmade;
};

created_t create_all(std::string_view text, engine_t engine, std::string_view version = "") {
    schema_t s = schema_of(text);
    constraint_names_t r = target(engine, version);
    r.refused_cascades = refused_cascades(s.tables, engine);
    created_t out;
    texts deferred, indexes;
    std::vector<bool> present(s.tables.size(), false);
    for (size_t t = 0; t < s.tables.size(); t++) {
        present[t] = true;
        out.statements.push_back(schema_create_table_sql(s.tables, (int64_t)t, present, deferred, indexes, r,
                                                         out.unmade, "", {}, {}, nullptr, {}));
    }
    out.statements.insert(out.statements.end(), deferred.begin(), deferred.end());
    out.statements.insert(out.statements.end(), indexes.begin(), indexes.end());
    return out;
}

// =============================================================================================
// Key and reference rules
// =============================================================================================

TEST(schema_ddl, restrict_is_no_action_where_the_engine_says) {
    using enum reference_action_t;
    for (engine_t engine : {MARIADB, MYSQL, MSSQL}) EXPECT_TRUE(p_same_action(engine, RESTRICT, NO_ACTION));
    for (engine_t engine : {POSTGRES, SQLITE}) EXPECT_FALSE(p_same_action(engine, RESTRICT, NO_ACTION));
    EXPECT_TRUE(p_same_action(POSTGRES, CASCADE, CASCADE));
    EXPECT_FALSE(p_same_action(MARIADB, CASCADE, SET_NULL));
}

TEST(schema_ddl, keys_over_types_the_engine_cannot_key) {
    schema_t s = schema_of("t\n  body text\n  n int\n  unique (body, n)\n  index (body, n)\n  pk (body)\n");
    const schema_table_t& t = s.tables[0];
    texts unmade;
    EXPECT_TRUE(unique_key_is_keyable(unmade, target(MARIADB), t, t.unique_keys[0], false));
    EXPECT_FALSE(unique_key_is_keyable(unmade, target(MARIADB), t, t.indexes[0], true));
    EXPECT_FALSE(key_is_keyable(unmade, target(MARIADB), t));
    EXPECT_TRUE(key_is_keyable(unmade, target(POSTGRES), t));
    EXPECT_EQ(unmade, (texts{"MariaDB can't make an index over t.body (TEXT): t's index (body, n) is left out",
                             "MariaDB can't make a primary key over t.body (TEXT): t's key is left out"}));
}

TEST(schema_ddl, a_key_over_too_many_bytes_is_left_out) {
    // MySQL keys hold 3072 bytes, four a character.
    texts unmade;
    schema_t fits = schema_of("t\n  id\n  a vc(384)\n  b vc(384)\n  unique (a, b)\n");
    EXPECT_EQ(p_key_bytes(MYSQL, "vc(384)") * 2, 3072) << "the case needs a key of exactly the limit";
    EXPECT_TRUE(unique_key_is_keyable(unmade, target(MYSQL), fits.tables[0], fits.tables[0].unique_keys[0], false));
    schema_t over = schema_of("t\n  id\n  a vc(384)\n  b vc(385)\n  unique (a, b)\n");
    EXPECT_FALSE(unique_key_is_keyable(unmade, target(MYSQL), over.tables[0], over.tables[0].unique_keys[0], false));
    EXPECT_TRUE(unique_key_is_keyable(unmade, target(MARIADB), over.tables[0], over.tables[0].unique_keys[0], false));
    EXPECT_EQ(unmade, texts{"MySQL can't make t's unique (a, b): VARCHAR(384) and VARCHAR(385) take 3076 bytes "
                            "together, more than its keys' 3072, so it is left out"});
}

TEST(schema_ddl, foreign_key_rules) {
    const std::string_view to_index = "p\n  id\n  code int index\nc\n  id\n  code -> p.code\n";
    struct case_t {
        std::string_view text;
        engine_t engine;
        std::string_view version;
        texts unmade;  // empty: made
    } cases[] = {
        {to_index,
         MYSQL,
         "8.4.0",
         {"MySQL can't make c's foreign key (code) to p (code): it points at no key, so it is left out"}},
        {to_index,
         MYSQL,
         "",
         {"MySQL can't make c's foreign key (code) to p (code): it points at no key, so it is left out"}},
        {to_index, MYSQL, "8.0.40", {}},
        {to_index, MARIADB, "", {}},
        {to_index,
         POSTGRES,
         "16.2",
         {"PostgreSQL can't make c's foreign key (code) to p (code): it points at no key, so it is left out"}},
        // A foreign key at a key that is left out is reported as such, once.
        {"p\n  id\n  a vc(384)\n  b vc(385)\n  unique (a, b)\nc\n  id\n  a vc(384) -> p.a\n  b vc(385) -> p.b\n",
         MYSQL,
         "",
         {"MySQL can't make c's foreign key (a, b) to p (a, b): the key it points at is left out, so it is too"}},
        {"p\n  id\nc\n  id\n  p_id vc(10) -> p.id\n", SQLITE, "", {}},
        {"p\n  id\nc\n  id\n  p_id vc(10) -> p.id\n",
         MYSQL,
         "",
         {"MySQL can't make a foreign key over c.p_id (VARCHAR(10)) to p.id (INT): it needs its columns of one type "
          "and sign, their sizes aside, so it is left out"}},
        {"p\n  id\n  body text unique\nc\n  id\n  body text -> p.body\n", POSTGRES, "", {}},
        {"p\n  id\n  body text unique\nc\n  id\n  body text -> p.body\n",
         MYSQL,
         "",
         {"MySQL can't make a foreign key over c.body (TEXT) to p.body (TEXT): it is left out"}},
        {"t\n  id\n  parent null -> t on update cascade on delete set null\n",
         MSSQL,
         "",
         {"MS SQL Server can't make t's foreign key (parent) to t (id) on delete set null on update cascade: a table "
          "would be reached a second time by what it sets off, so it is left out"}},
    };
    for (const case_t& c : cases) {
        schema_t s = schema_of(c.text);
        constraint_names_t r = target(c.engine, c.version);
        r.refused_cascades = refused_cascades(s.tables, c.engine);
        const schema_table_t& t = s.tables.back();
        texts unmade;
        EXPECT_EQ(reference_is_keyable(unmade, r, s.tables, t, t.foreign_keys[0]), c.unmade.empty())
            << c.text << ENGINES[c.engine].display_name;
        EXPECT_EQ(unmade, c.unmade) << c.text;
    }
    // An array column takes its foreign key along without a sentence of the key's own.
    schema_t arrays = schema_of("p\n  id\n  tags int[] unique\nc\n  id\n  tags int[] -> p.tags\n");
    texts unmade;
    const schema_table_t& c = arrays.tables[1];
    EXPECT_FALSE(reference_is_keyable(unmade, target(MSSQL), arrays.tables, c, c.foreign_keys[0]));
    EXPECT_TRUE(unmade.empty());
    EXPECT_TRUE(reference_is_keyable(unmade, target(POSTGRES), arrays.tables, c, c.foreign_keys[0]));
}

// =============================================================================================
// Clauses
// =============================================================================================

TEST(schema_ddl, column_definitions) {
    schema_t s = schema_of("t\n  id\n  note vc(20) null unique\n");
    const schema_table_t& t = s.tables[0];
    constraint_names_t maria = target(MARIADB);
    EXPECT_EQ(schema_column_sql(t.columns[0], t, maria, false), "INT NOT NULL AUTO_INCREMENT");
    EXPECT_EQ(schema_column_sql(t.columns[1], t, maria, false), "VARCHAR(20) NULL");
    EXPECT_EQ(schema_column_sql(t.columns[1], t, maria, true), "VARCHAR(20) NULL CONSTRAINT UQ_t_note UNIQUE");
    EXPECT_TRUE(maria.names.size() == 1);
    constraint_names_t pg = target(POSTGRES);
    EXPECT_EQ(schema_column_sql(t.columns[0], t, pg, false), "INT NOT NULL GENERATED BY DEFAULT AS IDENTITY");
    EXPECT_EQ(schema_column_sql(t.columns[1], t, pg, true), "VARCHAR(20) NULL UNIQUE");
}

TEST(schema_ddl, key_clauses_and_their_names) {
    schema_t s = schema_of(
        "p\n  id\n  code vc(10) unique\nc\n  id\n  a int\n  b int\n  p_id -> p on delete restrict\n  unique (a, b)\n"
        "  index (b, a)\n");
    const schema_table_t& c = s.tables[1];
    constraint_names_t maria = target(MARIADB), ms = target(MSSQL), pg = target(POSTGRES), my = target(MYSQL);
    EXPECT_EQ(primary_key_sql(c, maria, "", false), "PRIMARY KEY (id)");
    EXPECT_EQ(primary_key_sql(c, ms, "", false), "CONSTRAINT PK_c PRIMARY KEY (id)");
    EXPECT_EQ(primary_key_sql(c, pg, "", false), "PRIMARY KEY (id)");
    EXPECT_EQ(unique_key_sql(c, c.unique_keys[0], pg, "", false), "UNIQUE (a, b)");
    EXPECT_EQ(unique_key_sql(c, c.unique_keys[0], pg, "", false), "CONSTRAINT c_a_b_key1 UNIQUE (a, b)");
    EXPECT_EQ(schema_foreign_key_sql(s.tables, c, c.foreign_keys[0], pg, "", false, false),
              "FOREIGN KEY (p_id) REFERENCES public.p(id) ON DELETE RESTRICT");
    EXPECT_EQ(schema_foreign_key_sql(s.tables, c, c.foreign_keys[0], my, "", true, false),
              "CONSTRAINT FK_c_p_id REFERENCES p(id)");
    // An index is always named; inline where the engine has the clause.
    EXPECT_EQ(index_sql(c, c.indexes[0], maria, "", true), "INDEX IX_c_b_a (b, a)");
    EXPECT_EQ(index_sql(c, c.indexes[0], pg, "", false), "CREATE INDEX \"IX_c_b_a\" ON public.c (b, a);");
    // Kept names are written and noted as they are, even twice; keep_names without one names nothing.
    constraint_names_t kept = target(MSSQL);
    EXPECT_EQ(primary_key_sql(c, kept, "PK_old", true), "CONSTRAINT PK_old PRIMARY KEY (id)");
    EXPECT_EQ(unique_key_sql(c, c.unique_keys[0], kept, "", true), "UNIQUE (a, b)");
    EXPECT_EQ(schema_foreign_key_sql(s.tables, c, c.foreign_keys[0], kept, "", false, true),
              "FOREIGN KEY (p_id) REFERENCES dbo.p(id)");
    EXPECT_EQ(index_sql(c, c.indexes[0], kept, "ix_kept", false), "CREATE INDEX ix_kept ON dbo.c (b, a);");
    EXPECT_EQ(index_sql(c, c.indexes[0], kept, "ix_kept", false), "CREATE INDEX ix_kept ON dbo.c (b, a);");
    EXPECT_EQ(kept.names.size(), 3u);
}

TEST(schema_ddl, unique_keys_made_apart) {
    schema_t s = schema_of("t\n  id\n  a int null\n  b int null\n");
    const schema_table_t& t = s.tables[0];
    constraint_names_t ms = target(MSSQL), pg = target(POSTGRES), lite = target(SQLITE);
    const texts ab = {"a", "b"};
    EXPECT_EQ(null_unique_index_sql(ms, t, ab, ""),
              "CREATE UNIQUE INDEX UQ_t_a_b ON dbo.t (a, b) WHERE a IS NOT NULL AND b IS NOT NULL;");
    EXPECT_EQ(null_unique_index_sql(ms, t, ab, "uq_live"),
              "CREATE UNIQUE INDEX uq_live ON dbo.t (a, b) WHERE a IS NOT NULL AND b IS NOT NULL;");
    EXPECT_EQ(twin_unique_key_sql(pg, t, texts{"id"}), "ALTER TABLE public.t ADD CONSTRAINT t_id_key UNIQUE (id);");
    EXPECT_EQ(twin_unique_key_sql(lite, t, texts{"id"}), "CREATE UNIQUE INDEX UQ_t_id ON t (id);");
}

// =============================================================================================
// CREATE TABLE
// =============================================================================================

TEST(schema_ddl, create_table_golden_texts) {
    struct case_t {
        std::string_view text;
        engine_t engine;
        texts statements;
        texts unmade;
    } cases[] = {
        // Definitions line up; numbering on SQLite carries the key itself.
        {"t\n  id\n  label vc(20) null\n",
         SQLITE,
         {"CREATE TABLE t (\n  id    INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,\n  label VARCHAR(20) NULL\n);"},
         {}},
        {"t\n  id int\n  b int\n  pk (id, b)\n",
         SQLITE,
         {"CREATE TABLE t (\n  id INTEGER NOT NULL,\n  b  INTEGER NOT NULL,\n  CONSTRAINT PK_t PRIMARY KEY (id, "
          "b)\n);"},
         {}},
        {"t\n  id\n  code vc(10) unique\n",
         MARIADB,
         {"CREATE TABLE t (\n  id   INT NOT NULL AUTO_INCREMENT,\n  code VARCHAR(10) NOT NULL,\n  PRIMARY KEY (id),\n"
          "  CONSTRAINT UQ_t_code UNIQUE (code)\n);"},
         {}},
        {"t\n  id\n  code vc(10) unique\n",
         POSTGRES,
         {"CREATE TABLE public.t (\n  id   INT NOT NULL GENERATED BY DEFAULT AS IDENTITY,\n"
          "  code VARCHAR(10) NOT NULL UNIQUE,\n  PRIMARY KEY (id)\n);"},
         {}},
        {"t\n  a int\n  b int\n  pk (a, b)\n  unique (a, b)\n",
         POSTGRES,
         {"CREATE TABLE public.t (\n  a INT NOT NULL,\n  b INT NOT NULL,\n  PRIMARY KEY (a, b)\n);",
          "ALTER TABLE public.t ADD CONSTRAINT t_a_b_key UNIQUE (a, b);"},
         {}},
        {"t\n  a int\n  b int\n  pk (a, b)\n  unique (a, b)\n",
         MARIADB,
         {"CREATE TABLE t (\n  a INT NOT NULL,\n  b INT NOT NULL,\n  PRIMARY KEY (a, b),\n  CONSTRAINT UQ_t_a_b UNIQUE "
          "(a, "
          "b)\n);"},
         {}},
        {"t\n  id\n  code vc(10) null unique\n",
         MSSQL,
         {"CREATE TABLE dbo.t (\n  id   INT NOT NULL IDENTITY(1,1),\n  code NVARCHAR(10) NULL,\n"
          "  CONSTRAINT PK_t PRIMARY KEY (id)\n);",
          "CREATE UNIQUE INDEX UQ_t_code ON dbo.t (code) WHERE code IS NOT NULL;"},
         {}},
        // A unique flag on the primary key's one column would be folded into the key by the server.
        {"t\n  code vc(20) pk unique\n",
         POSTGRES,
         {"CREATE TABLE public.t (\n  code VARCHAR(20) NOT NULL,\n  PRIMARY KEY (code)\n);",
          "ALTER TABLE public.t ADD CONSTRAINT t_code_key UNIQUE (code);"},
         {}},
        // A foreign key to a table made later waits; a self reference does not.
        {"c\n  id\n  p_id -> p\n  parent null -> c\np\n  id\n",
         POSTGRES,
         {"CREATE TABLE public.c (\n  id     INT NOT NULL GENERATED BY DEFAULT AS IDENTITY,\n  p_id   INT NOT "
          "NULL,\n  parent INT NULL,\n  PRIMARY KEY (id),\n  FOREIGN KEY (parent) REFERENCES public.c(id)\n);",
          "CREATE TABLE public.p (\n  id INT NOT NULL GENERATED BY DEFAULT AS IDENTITY,\n  PRIMARY KEY (id)\n);",
          "ALTER TABLE public.c ADD FOREIGN KEY (p_id) REFERENCES public.p(id);"},
         {}},
        {"c\n  id\n  p_id -> p\np\n  id\n",
         SQLITE,
         {"CREATE TABLE c (\n  id   INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,\n  p_id INTEGER NOT NULL,\n"
          "  CONSTRAINT FK_c_p_id FOREIGN KEY (p_id) REFERENCES p(id)\n);",
          "CREATE TABLE p (\n  id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT\n);"},
         {}},
        // Indexes: clauses on MariaDB, statements elsewhere.
        {"t\n  id\n  a int index\n",
         MARIADB,
         {"CREATE TABLE t (\n  id INT NOT NULL AUTO_INCREMENT,\n  a  INT NOT NULL,\n  PRIMARY KEY (id),\n  INDEX "
          "IX_t_a (a)\n);"},
         {}},
        {"t\n  id\n  a int index\n",
         POSTGRES,
         {"CREATE TABLE public.t (\n  id INT NOT NULL GENERATED BY DEFAULT AS IDENTITY,\n  a  INT NOT NULL,\n  "
          "PRIMARY KEY (id)\n);",
          "CREATE INDEX \"IX_t_a\" ON public.t (a);"},
         {}},
        // What the engine cannot make goes, with its sentence; the rest stays.
        {"t\n  id\n  tags int[]\n  body text unique\n",
         MYSQL,
         {"CREATE TABLE t (\n  id   INT NOT NULL AUTO_INCREMENT,\n  body TEXT NOT NULL,\n  PRIMARY KEY (id)\n);"},
         {"MySQL has no arrays: t.tags (int[]) is left out",
          "MySQL can't make a unique key over t.body (TEXT): it is left out"}},
    };
    for (const case_t& c : cases) {
        created_t got = create_all(c.text, c.engine);
        EXPECT_EQ(got.statements, c.statements) << ENGINES[c.engine].display_name << "\n" << c.text;
        EXPECT_EQ(got.unmade, c.unmade) << ENGINES[c.engine].display_name << "\n" << c.text;
    }
}

TEST(schema_ddl, create_table_for_a_remake) {
    schema_t s = schema_of("t\n  id\n  a int\n  b int\n  unique (a, b)\n  unique (b, id)\n  index (b, a)\n");
    constraint_names_t r = target(MSSQL);
    texts deferred, indexes, unmade;
    kept_constraint_names_t kept;
    kept.unique_key_names = {"uq_live"};
    kept.index_names = {"", "ix_extra"};
    std::vector<bool> present = {true};
    std::string sql = schema_create_table_sql(s.tables, 0, present, deferred, indexes, r, unmade, "t_new",
                                              texts{"", "INT NOT NULL DEFAULT 3"}, std::vector<bool>{false}, &kept,
                                              std::vector<bool>{false, true});
    EXPECT_EQ(sql,
              "CREATE TABLE dbo.t_new (\n  id INT NOT NULL,\n  a  INT NOT NULL DEFAULT 3,\n  b  INT NOT NULL,\n"
              "  PRIMARY KEY (id),\n  CONSTRAINT uq_live UNIQUE (a, b)\n);");
    EXPECT_EQ(indexes, texts{"CREATE INDEX IX_t_b_a ON dbo.t (b, a);"});
    EXPECT_TRUE(deferred.empty());
    EXPECT_TRUE(unmade.empty());
}

// What the parser reads back from the generated DDL equals the work tables of the same schema.

std::string table_facts(const std::vector<table_t>& tables) {
    std::string out;
    for (const table_t& t : tables) {
        out += t.name + "\n";
        for (const column_t& c : t.columns)
            out += "  " + c.name + " " + parse_column_type(c.type_name, engine_t::MARIADB) +
                   (c.nullable ? " null" : "") + (c.key_place ? " pk" + std::to_string(c.key_place) : "") +
                   (c.unique ? " unique" : "") + (c.auto_increment ? " numbered" : "") +
                   (c.foreign_key ? " -> " + c.references + " " + std::to_string((int)c.on_delete) + "/" +
                                        std::to_string((int)c.on_update)
                                  : "") +
                   "\n";
        for (const unique_key_t& k : t.unique_keys) {
            out += "  unique";
            for (const std::string& c : k.columns) out += " " + c;
            out += "\n";
        }
        for (const unique_key_t& k : t.indexes) {
            out += "  index";
            for (const std::string& c : k.columns) out += " " + c;
            out += "\n";
        }
    }
    return out;
}

TEST(schema_ddl, the_parser_reads_the_generated_tables_back) {
    const std::string_view text =
        "customers\n  id\n  email vc(100) unique\n  \"Full Name\" vc(80) null\n\n"
        "\"Order Items\"\n  id\n  \"select\" vc(20) unique\n  \"a \"\"q\"\" `b` [c]\" int null index\n  qty int\n"
        "  customer -> customers on delete cascade\n  parent null -> \"Order Items\" on delete set null\n"
        "  unique (qty, \"select\")\n  index (qty, customer)\n\n"
        "pairs\n  a int\n  b int\n  c int null\n  pk (a, b)\n  unique (b, a)\n  index (c)\n\n"
        "refs\n  id\n  a -> pairs.a\n  b -> pairs.b\n";
    for (engine_t engine : {MARIADB, MYSQL, POSTGRES, MSSQL, SQLITE}) {
        created_t made = create_all(text, engine);
        std::string sql;
        for (const std::string& s : made.statements) sql += s + "\n";
        parsed_tables_t parsed = parse_sql_tables(sql, engine, LOOSE);
        for (const schema_problem_t& p : parsed.problems) ADD_FAILURE() << p.line << " " << p.message << "\n" << sql;
        schema_t s = schema_of(text);
        std::string expected = table_facts(tables_from_schema(s, engine, {}));
        if (engine == MSSQL) {
            // The self reference would reach its table a second time: left out with its sentence.
            EXPECT_EQ(made.unmade, texts{"MS SQL Server can't make \"Order Items\"'s foreign key (parent) to \"Order "
                                         "Items\" (id) on delete set null: a table would be reached a second time by "
                                         "what it sets off, so it is left out"});
            const std::string self = " -> \"Order Items\".id 3/0";
            expected.erase(expected.find(self), self.size());
        } else {
            EXPECT_EQ(made.unmade, texts{});
        }
        EXPECT_EQ(table_facts(parsed.tables), expected) << ENGINES[engine].display_name << "\n" << sql;
    }
}

TEST(schema_ddl, the_parser_reads_random_generated_tables_back) {
    // The engines without a server here are judged by our own DDL parser; a foreign key the engine
    // refuses (a second cascade path on SQL Server) is left out of the intended tables too.
    struct {
        engine_t engine;
        server_version_t version;
        uint64_t seed;
    } cases[] = {{MYSQL, {8, 4, 0}, 22101}, {MSSQL, {16, 0, 0}, 22102}, {MARIADB, {11, 4, 0}, 22103}};
    for (const auto& c : cases) {
        SCOPED_TRACE(ENGINES[c.engine].key);
        schema_t s = schema_of(schema_server::random_schema_text(c.engine, "", 120, c.seed, c.version));
        constraint_names_t r = make_constraint_names(c.engine, LOOSE);
        r.server_version = c.version;
        r.refused_cascades = refused_cascades(s.tables, c.engine);
        texts unmade;
        texts statements = schema_server::create_statements(s, r, unmade);
        std::string sql;
        for (const std::string& st : statements) sql += st + "\n";
        parsed_tables_t parsed = parse_sql_tables(sql, c.engine, LOOSE);
        for (const schema_problem_t& p : parsed.problems) ADD_FAILURE() << p.line << " " << p.message;

        schema_t expected = s;
        size_t refused = 0;
        for (size_t t = 0; t < s.tables.size(); t++)
            for (size_t k = 0; k < s.tables[t].foreign_keys.size(); k++) {
                if (r.refused_cascades.empty() || !r.refused_cascades[t][k]) continue;
                refused++;
                for (int64_t col : s.tables[t].foreign_keys[k].columns) {
                    schema_column_t& x = expected.tables[t].columns[(size_t)col];
                    x.referenced_table.clear();
                    x.referenced_column.clear();
                    x.written_type = x.resolved_type;
                }
            }
        EXPECT_EQ(unmade.size(), refused);
        expected = schema_of(schema_text(expected));
        std::vector<table_t> intended = tables_from_schema(expected, c.engine, {});
        std::map<std::string, std::string> want = schema_server::table_facts(intended, c.engine, {}, false);
        std::map<std::string, std::string> got = schema_server::table_facts(parsed.tables, c.engine, intended, false);
        EXPECT_EQ(got.size(), want.size());
        for (const auto& [name, facts] : want) EXPECT_EQ(got[name], facts) << name;
    }
}

}  // namespace schema_ddl_test
