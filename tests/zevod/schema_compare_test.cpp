// The schema comparison's statements and notes per engine, as golden texts: what each kind of
// edit gives, and the order the statement groups come in.
#include "zevod/schema_compare.h"

#include <gtest/gtest.h>

#include "zevod/schema_order.h"
#include "zevod/schema_remake.h"
#include "zevod/schema_text.h"

using namespace zevod;
using enum engine_t;

namespace schema_compare_test {

constexpr name_case_t LOOSE = {false, false};
using texts = std::vector<std::string>;

schema_t schema_of(std::string_view text) {
    schema_t s = parse_schema(text, LOOSE);
    for (const schema_problem_t& p : s.problems) EXPECT_TRUE(p.is_warning) << text << p.message;
    return s;
}

struct case_t {
    const char* name;
    engine_t engine;
    const char* saved;
    const char* edited;
    std::vector<schema_rename_t> renames;
    texts statements;
    texts notes;
};

void check(const case_t& c) {
    SCOPED_TRACE(c.name);
    schema_changes_t r = compare_schemas(schema_of(c.saved), schema_of(c.edited), c.engine, {}, c.renames, "");
    std::string got;
    for (const std::string& s : r.statements) got += s + "\n";
    std::string want;
    for (const std::string& s : c.statements) want += s + "\n";
    EXPECT_EQ(got, want);
    EXPECT_EQ(r.notes, c.notes);
}

TEST(schema_compare, statements_per_edit) {
    const case_t cases[] = {
        {"a widened column and a new one placed after it",
         MARIADB,
         "t\n  id\n  a int\n  b vc(10) null\n",
         "t\n  id\n  a bigint\n  c int null\n  b vc(10) null\n",
         {},
         {"ALTER TABLE t MODIFY COLUMN a BIGINT NOT NULL;", "ALTER TABLE t ADD COLUMN c INT NULL AFTER a;"},
         {}},
        {"no place for a new column in the middle",
         POSTGRES,
         "t\n  id\n  a int\n  b vc(10) null\n",
         "t\n  id\n  a bigint\n  c int null\n  b vc(10) null\n",
         {},
         {"ALTER TABLE public.t ALTER COLUMN a TYPE BIGINT, ALTER COLUMN a SET NOT NULL;",
          "ALTER TABLE public.t ADD COLUMN c INT NULL;"},
         {"PostgreSQL can't place t.c: it stays at the end"}},
        {"moved columns restated with their place",
         MARIADB,
         "t\n  a int\n  b int\n  c int\n",
         "t\n  b int\n  c int\n  a int\n",
         {},
         {"ALTER TABLE t MODIFY COLUMN b INT NOT NULL FIRST;", "ALTER TABLE t MODIFY COLUMN c INT NOT NULL AFTER b;"},
         {}},
        {"a moved column stays where it was",
         POSTGRES,
         "t\n  id\n  a int\n  b int\n",
         "t\n  id\n  b int\n  a int\n",
         {},
         {},
         {"PostgreSQL can't place t.b: it stays where it was"}},
        {"a primary key replaced in one statement",
         MARIADB,
         "t\n  a int\n  b int\n  pk (a)\n",
         "t\n  a int\n  b int\n  pk (a, b)\n",
         {},
         {"ALTER TABLE t DROP PRIMARY KEY, ADD PRIMARY KEY (a, b);"},
         {}},
        {"a key column's type restates the key under its old name",
         MSSQL,
         "t\n  a int pk\n  b int\n",
         "t\n  a bigint pk\n  b int\n",
         {},
         {"ALTER TABLE dbo.t DROP CONSTRAINT PK_t;", "ALTER TABLE dbo.t ALTER COLUMN a BIGINT NOT NULL;",
          "ALTER TABLE dbo.t ADD CONSTRAINT PK_t PRIMARY KEY (a);"},
         {}},
        {"a new unique column gets its unique apart",
         MYSQL,
         "t\n  id\n",
         "t\n  id\n  u int unique\n",
         {},
         {"ALTER TABLE t ADD COLUMN u INT NOT NULL;", "ALTER TABLE t ADD CONSTRAINT UQ_t_u UNIQUE (u);"},
         {}},
        {"a removed column's name taken by a new one",
         MARIADB,
         "t\n  id\n  a int\n",
         "t\n  id\n  b vc(10)\n",
         {},
         {"ALTER TABLE t ADD COLUMN b VARCHAR(10) NOT NULL;", "ALTER TABLE t DROP COLUMN a;"},
         {}},
        {"swapped column names go through a spare",
         POSTGRES,
         "t\n  id\n  a int\n  b vc(5)\n",
         "t\n  id\n  b int\n  a vc(5)\n",
         {{"t", "a", "b"}, {"t", "b", "a"}},
         {"ALTER TABLE public.t RENAME COLUMN a TO a_old;", "ALTER TABLE public.t RENAME COLUMN b TO a;",
          "ALTER TABLE public.t RENAME COLUMN a_old TO b;"},
         {}},
        {"an implicit key made null",
         POSTGRES,
         "t\n  ID\n  a int\n",
         "t\n  ID null\n  a int\n",
         {},
         {"ALTER TABLE public.t DROP CONSTRAINT t_pkey;",
          "ALTER TABLE public.t ALTER COLUMN \"ID\" DROP IDENTITY IF EXISTS;",
          "ALTER TABLE public.t ALTER COLUMN \"ID\" DROP NOT NULL;"},
         {"ID is null, so t loses its key"}},
        {"a key made null that was no implicit key",
         POSTGRES,
         "t\n  uid int pk\n  a int\n",
         "t\n  uid int null\n  a int\n",
         {},
         {"ALTER TABLE public.t DROP CONSTRAINT t_pkey;", "ALTER TABLE public.t ALTER COLUMN uid DROP NOT NULL;"},
         {}},
    };
    for (const case_t& c : cases) check(c);
}

TEST(schema_compare, tables_and_foreign_keys_in_order) {
    const char* pair = "a\n  id\nb\n  id\n  x -> a\n";
    const case_t cases[] = {
        {"identical schemas", MARIADB, pair, pair, {}, {}, {}},
        {"identical on PostgreSQL", POSTGRES, pair, pair, {}, {}, {}},
        {"identical on SQLite", SQLITE, pair, pair, {}, {}, {}},
        {"only new names",
         POSTGRES,
         pair,
         "c\n  id\nb2\n  id\n  x -> c\n",
         {{"", "a", "c"}, {"", "b", "b2"}},
         {"ALTER TABLE public.a RENAME TO c;", "ALTER TABLE public.b RENAME TO b2;"},
         {}},
        {"swapped table names go through a spare",
         SQLITE,
         "a\n  id\nb\n  id\n  n int\n",
         "b\n  id\na\n  id\n  n int\n",
         {{"", "a", "b"}, {"", "b", "a"}},
         {"ALTER TABLE a RENAME TO a_old;", "ALTER TABLE b RENAME TO a;", "ALTER TABLE a_old RENAME TO b;"},
         {}},
        {"a referenced table dropped: its foreign key first, the table last",
         MARIADB,
         "a\n  id\n  v int\nb\n  id\n  y -> a\n",
         "b\n  id\n  y int\n",
         {},
         {"ALTER TABLE b DROP FOREIGN KEY FK_b_y;", "ALTER TABLE b DROP INDEX FK_b_y;", "DROP TABLE a;"},
         {}},
        {"a removed table's name taken by a rename: dropped early",
         POSTGRES,
         "a\n  id\nb\n  id\n  n int\n",
         "b\n  id\n",
         {{"", "a", "b"}},
         {"DROP TABLE public.b;", "ALTER TABLE public.a RENAME TO b;"},
         {}},
        {"new tables in reference order, a kept table's new foreign key after them",
         POSTGRES,
         "a\n  id\n",
         "a\n  id\n  n null -> c\nc\n  id\n",
         {},
         {"CREATE TABLE public.c (\n  id INT NOT NULL GENERATED BY DEFAULT AS IDENTITY,\n  PRIMARY KEY (id)\n);",
          "ALTER TABLE public.a ADD COLUMN n INT NULL;",
          "ALTER TABLE public.a ADD FOREIGN KEY (n) REFERENCES public.c(id);"},
         {}},
        {"two removed tables pointing at each other on SQLite",
         SQLITE,
         "a\n  id\n  b -> b\nb\n  id\n  a -> a\nc\n  id\n",
         "c\n  id\n",
         {},
         {"PRAGMA foreign_keys = OFF;", "DROP TABLE b;", "DROP TABLE a;", "PRAGMA foreign_keys = ON;"},
         {}},
        // MariaDB with table names not exact keeps them in lower case: other letters are no change.
        {"a referenced table renamed in letter case only", MARIADB, pair, "A\n  id\nb\n  id\n  x -> A\n", {}, {}, {}},
        // Names that ignore case take no rename to themselves in other letters: a spare between.
        {"a table renamed in letter case only on SQLite",
         SQLITE,
         "items\n  id\n",
         "Items\n  id\n",
         {},
         {"ALTER TABLE items RENAME TO items_old;", "ALTER TABLE items_old RENAME TO Items;"},
         {}},
        {"both sides of a foreign key changed alike",
         MYSQL,
         "p\n  id int pk\nc\n  id\n  p -> p\n",
         "p\n  id bigint pk\nc\n  id\n  p -> p\n",
         {},
         {"ALTER TABLE c DROP FOREIGN KEY FK_c_p;", "ALTER TABLE p MODIFY COLUMN id BIGINT NOT NULL AUTO_INCREMENT;",
          "ALTER TABLE c MODIFY COLUMN p BIGINT NOT NULL;",
          "ALTER TABLE c ADD CONSTRAINT FK_c_p FOREIGN KEY (p) REFERENCES p(id);"},
         {}},
        {"one side of a foreign key changed: neither is",
         MYSQL,
         "p\n  id int pk\nc\n  id\n  p int -> p\n",
         "p\n  id bigint pk\nc\n  id\n  p int -> p\n",
         {},
         {},
         {"MySQL can't make c.p int and p.id bigint: its foreign key needs both alike, so neither is changed"}},
        {"a kept foreign key over a changed type stays on PostgreSQL",
         POSTGRES,
         "p\n  k vc(10) pk\nc\n  id\n  p -> p\n",
         "p\n  k vc(20) pk\nc\n  id\n  p -> p\n",
         {},
         {"ALTER TABLE public.p ALTER COLUMN k TYPE VARCHAR(20), ALTER COLUMN k SET NOT NULL;",
          "ALTER TABLE public.c ALTER COLUMN p TYPE VARCHAR(20), ALTER COLUMN p SET NOT NULL;"},
         {}},
    };
    for (const case_t& c : cases) check(c);
}

TEST(schema_compare, keys_around_renames_and_sql_server_rules) {
    const case_t cases[] = {
        {"a unique key follows a column rename",
         MARIADB,
         "t\n  id\n  a int\n  b int\n  unique (a, b)\n",
         "t\n  id\n  c int\n  b int\n  unique (c, b)\n",
         {{"t", "a", "c"}},
         {"ALTER TABLE t CHANGE COLUMN a c INT NOT NULL;"},
         {}},
        {"a unique index re-made around a rename keeps its name",
         MSSQL,
         "t\n  id\n  a int null\n  b int\n  unique (a, b)\n",
         "t\n  id\n  c int null\n  b int\n  unique (c, b)\n",
         {{"t", "a", "c"}},
         {"DROP INDEX UQ_t_a_b ON dbo.t;", "EXEC sp_rename N'[dbo].[t].[a]', N'c', 'COLUMN';",
          "CREATE UNIQUE INDEX UQ_t_a_b ON dbo.t (c, b) WHERE c IS NOT NULL AND b IS NOT NULL;"},
         {}},
        {"a unique index becomes a constraint for a foreign key",
         MSSQL,
         "t\n  id\n  a int null\n  b int\n  unique (a, b)\nr\n  id\n",
         "t\n  id\n  a int null\n  b int\n  unique (a, b)\nr\n  id\n  x null -> t.a\n  y null -> t.b\n",
         {},
         {"DROP INDEX UQ_t_a_b ON dbo.t;", "ALTER TABLE dbo.t ADD CONSTRAINT UQ_t_a_b UNIQUE (a, b);",
          "ALTER TABLE dbo.r ADD x INT NULL;", "ALTER TABLE dbo.r ADD y INT NULL;",
          "ALTER TABLE dbo.r ADD CONSTRAINT FK_r_x_y FOREIGN KEY (x, y) REFERENCES dbo.t(a, b);"},
         {"t's unique (a, b) becomes a constraint, which the foreign key to it needs: MS SQL Server then counts NULL "
          "as a value, so rows alike with a NULL, which its index let in, make the change fail"}},
        {"a unique key that never existed is not dropped",
         MYSQL,
         "t\n  id\n  a text\n  b int\n  unique (a, b)\n",
         "t\n  id\n  a text\n  b int\n",
         {},
         {},
         {}},
        {"identity can't be removed in place",
         MSSQL,
         "t\n  id\n  a int\n",
         "t\n  id int\n  a int\n  pk (id, a)\n",
         {},
         {"ALTER TABLE dbo.t DROP CONSTRAINT PK_t;", "ALTER TABLE dbo.t ADD CONSTRAINT PK_t PRIMARY KEY (id, a);"},
         {"MS SQL Server can't remove IDENTITY on t.id without making the table again"}},
    };
    for (const case_t& c : cases) check(c);
}

TEST(schema_compare, tables_remade_where_the_engine_must) {
    const char* saved = "t\n  id\n  a int\n  b vc(10) null\n";
    struct {
        const char* edited;
        bool remade;
    } cases[] = {
        {"t\n  id\n  a int\n  b vc(10) null\n", false},
        {"t\n  id\n  a int\n  b vc(10) null\n  c int null\n", false},  // a plain nullable column at the end
        {"t\n  id\n  c int null\n  a int\n  b vc(10) null\n", true},   // added before kept ones
        {"t\n  id\n  a int\n  b vc(10) null\n  c int\n", true},        // NOT NULL
        {"t\n  id\n  a bigint\n  b vc(10) null\n", false},             // written alike on SQLite
        {"t\n  id\n  a vc(5)\n  b vc(10) null\n", true},               // a type
        {"t\n  id\n  a int null\n  b vc(10) null\n", true},            // a NULL rule
        {"t\n  id\n  b vc(10) null\n  a int\n", true},                 // a move
        {"t\n  id\n  a int\n", false},                                 // a plain column dropped
        {"t\n  id\n  a int\n  b vc(10) null\n  unique (a, b)\n", true},
    };
    schema_t s = schema_of(saved);
    for (const auto& c : cases) {
        schema_t e = schema_of(c.edited);
        schema_match_t match = match_schemas(s, e, {});
        EXPECT_EQ(is_table_remade(SQLITE, s, e, match, 0, nullptr), c.remade) << c.edited;
    }
}

TEST(schema_compare, preserved_column_definitions) {
    schema_t s = schema_of("t\n  a int\n  b vc(10) null\n");
    const schema_column_t& a = s.tables[0].columns[0];
    const schema_column_t& b = s.tables[0].columns[1];
    column_t live;
    live.type_name = "int(11)";
    constraint_names_t maria = make_constraint_names(MARIADB, LOOSE);
    // The reported type stays with the numbering added where changes restate the column.
    EXPECT_EQ(preserve_column_definition(a, &live, maria, true, true, false), "int(11) NOT NULL AUTO_INCREMENT");
    live.extra_definition = "DEFAULT 1 COMMENT 'x'";
    live.collation = "utf8mb4_bin";
    EXPECT_EQ(preserve_column_definition(b, &live, maria, false, false, false),
              "VARCHAR(10) NULL DEFAULT 1 COMMENT 'x' COLLATE utf8mb4_bin");
    live.generated = "AS (a + 1) VIRTUAL";
    EXPECT_EQ(preserve_column_definition(a, &live, maria, false, true, false),
              "int(11) AS (a + 1) VIRTUAL DEFAULT 1 COMMENT 'x'");

    constraint_names_t sqlite = make_constraint_names(SQLITE, LOOSE);
    column_t untyped;
    EXPECT_EQ(preserve_column_definition(a, &untyped, sqlite, false, true, true), " NOT NULL");
    // Numbering added: the type is written afresh.
    EXPECT_EQ(preserve_column_definition(a, &untyped, sqlite, true, true, true),
              "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    EXPECT_EQ(preserve_column_definition(b, nullptr, sqlite, false, true, false), "VARCHAR(10) NULL");
}

TEST(schema_compare, changes_that_wait_or_restore) {
    // SQL Server: the default constraint is dropped around the change and added back under its name.
    std::vector<table_t> live(1);
    live[0].name = "t";
    live[0].columns.resize(2);
    live[0].columns[0].name = "id";
    live[0].columns[0].primary_key = true;
    live[0].columns[0].auto_increment = true;
    live[0].columns[1].name = "a";
    live[0].columns[1].type_name = "int";
    live[0].columns[1].default_name = "DF_t_a";
    live[0].columns[1].extra_definition = "DEFAULT ((0))";
    schema_changes_t r =
        compare_schemas(schema_of("t\n  id\n  a int\n"), schema_of("t\n  id\n  a bigint\n"), MSSQL, live, {}, "");
    EXPECT_EQ(r.statements,
              (texts{"ALTER TABLE dbo.t DROP CONSTRAINT DF_t_a;", "ALTER TABLE dbo.t ALTER COLUMN a BIGINT NOT NULL;",
                     "ALTER TABLE dbo.t ADD CONSTRAINT DF_t_a DEFAULT ((0)) FOR a;"}));
    EXPECT_EQ(r.notes, texts{});

    // MariaDB: the numbered key column loses its numbering before the key moves, and becomes
    // nullable only after the new key stands.
    r = compare_schemas(schema_of("t\n  id\n  b int\n"), schema_of("t\n  id int null\n  b int pk\n"), MARIADB, {}, {},
                        "");
    EXPECT_EQ(r.statements, (texts{"ALTER TABLE t MODIFY COLUMN id INT NOT NULL;",
                                   "ALTER TABLE t DROP PRIMARY KEY, ADD PRIMARY KEY (b);",
                                   "ALTER TABLE t MODIFY COLUMN id INT NULL;"}));
}

// A change of letter case alone in a table name: a rename where the server keeps the case (through
// a spare name where names ignore case), none where it keeps names in lower case (MariaDB and
// MySQL with lower_case_table_names 1 or 2), so a read-back in lower case compares equal.
TEST(schema_compare, letter_case_of_a_table_name) {
    constexpr name_case_t EXACT = {true, false};
    struct row_t {
        const char* name;
        engine_t engine;
        name_case_t name_case;
        const char* edited;
        texts statements;
    } rows[] = {
        {"MariaDB, names in lower case", MARIADB, LOOSE, "Items\n  id\n", {}},
        {"MySQL, names in lower case", MYSQL, LOOSE, "Items\n  id\n", {}},
        {"MariaDB, names in lower case, a column added",
         MARIADB,
         LOOSE,
         "Items\n  id\n  n int null\n",
         {"ALTER TABLE Items ADD COLUMN n INT NULL;"}},
        {"MariaDB, exact names", MARIADB, EXACT, "Items\n  id\n", {"RENAME TABLE items TO Items;"}},
        {"SQLite",
         SQLITE,
         LOOSE,
         "Items\n  id\n",
         {"ALTER TABLE items RENAME TO items_old;", "ALTER TABLE items_old RENAME TO Items;"}},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.name);
        schema_t saved = parse_schema("items\n  id\n", r.name_case);
        schema_t edited = parse_schema(r.edited, r.name_case);
        const std::vector<schema_rename_t> renames = {{"", "items", "Items"}};
        EXPECT_EQ(compare_schemas(saved, edited, r.engine, {}, renames, "").statements, r.statements);
    }
}

// After a run, only what the plan changed is compared with the server: a foreign key, a type or
// a nullability another client gave a column of an edited table stands, on every engine; a key
// the plan added that the server doesn't show is still said.
TEST(schema_compare, what_another_client_gave_an_edited_table_is_no_change_not_taken) {
    const char* saved = "codes\n  code char(4) pk\n\nw\n  id int pk\n  code char(4)\n  city vc(60)\n";
    const char* edited =
        "codes\n  code char(4) pk\n\nw\n  id int pk\n  code char(4)\n  city vc(60)\n  phone vc(20) null\n";
    struct row_t {
        const char* name;
        const char* edited;
        const char* now;
        bool said;
    } rows[] = {
        {"a foreign key added to a column", edited,
         "codes\n  code char(4) pk\n\nw\n  id int pk\n  code -> codes\n  city vc(60)\n  phone vc(20) null\n", false},
        {"a column retyped and made nullable", edited,
         "codes\n  code char(4) pk\n\nw\n  id int pk\n  code char(4)\n  city vc(90) null\n  phone vc(20) null\n",
         false},
        {"a foreign key the plan added, not taken",
         "codes\n  code char(4) pk\n\nw\n  id int pk\n  code -> codes\n  city vc(60)\n",
         "codes\n  code char(4) pk\n\nw\n  id int pk\n  code char(4)\n  city vc(60)\n", true},
    };
    for (engine_t engine : {MARIADB, POSTGRES, SQLITE})
        for (const row_t& r : rows) {
            SCOPED_TRACE(std::string(r.name) + " on " + std::string(ENGINES[engine].display_name));
            texts said =
                changes_not_taken(schema_of(r.now), schema_of(saved), schema_of(r.edited), engine, {}, {}, {}, "");
            EXPECT_EQ(!said.empty(), r.said) << (said.empty() ? "" : said[0]);
        }
}

}  // namespace schema_compare_test
