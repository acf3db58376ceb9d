// Table remaking on real SQLite files: the stored statements of a table (their
// object names, which of them run again, how they are rewritten after renames),
// the statements of one remake, the remakes that are refused with their
// reasons, and fixed-seed random combinations of the changes ALTER TABLE can't
// make, run as one script through the worker: rows with their rowids, the
// AUTOINCREMENT counter, indexes and triggers all kept, the keys checked, and
// the catalog read back equal to the edited schema.
#include "zevod/schema_remake.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "schema_server_support.h"
#include "zevod/schema_compare.h"
#include "zevod/schema_tables.h"

using namespace zevod;
using enum engine_t;
using schema_server::fresh_database_t;
using schema_server::random_t;

namespace schema_remake_test {

using texts = std::vector<std::string>;
using rows_t = std::vector<std::vector<std::string>>;

std::string one_value(fresh_database_t& db, std::string_view sql) {
    rows_t rows = db.rows(sql);
    return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}

// Every table, with rows that leave gaps in the rowids and a counter above the
// highest one.
const char* const BASE =
    "CREATE TABLE region (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT "
    "NULL);\n"
    "CREATE TABLE archive (id INTEGER PRIMARY KEY AUTOINCREMENT);\n"
    "CREATE TABLE items (\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  code TEXT NOT NULL COLLATE NOCASE,\n"
    "  label TEXT NOT NULL DEFAULT 'none',\n"
    "  qty INT DEFAULT 0,\n"
    "  region_id INT REFERENCES region (id),\n"
    "  twice INT GENERATED ALWAYS AS (qty * 2) VIRTUAL,\n"
    "  note TEXT\n"
    ");\n"
    "CREATE UNIQUE INDEX items_code ON items (code);\n"
    "CREATE INDEX items_label ON items (label);\n"
    "CREATE TABLE item_log (id INTEGER PRIMARY KEY AUTOINCREMENT, item_id INT "
    "NOT NULL "
    "REFERENCES items (id) ON DELETE CASCADE,"
    " what TEXT);\n"
    "CREATE TRIGGER items_touch AFTER UPDATE ON items BEGIN\n"
    "  INSERT INTO item_log (item_id, what) VALUES (NEW.id, NEW.code || ':' || "
    "NEW.label);\n"
    "END;\n"
    "CREATE TABLE pairs (a INT NOT NULL, b INT NOT NULL, c TEXT, PRIMARY KEY "
    "(a, b));\n"
    "INSERT INTO region (id, name) VALUES (1, 'north'), (2, 'south'), (3, "
    "'east');\n"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
    "40)\n"
    "  INSERT INTO items (id, code, label, qty, region_id, note)\n"
    "  SELECT i, 'C' || i, 'label ' || (i % 7), i * 3, 1 + i % 3, CASE WHEN i "
    "% 4 = 0 THEN NULL ELSE 'n' || i END"
    " FROM n;\n"
    "INSERT INTO items (code, label) VALUES ('gone', 'x');\n"
    "DELETE FROM items WHERE id % 3 = 0 OR code = 'gone';\n"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
    "100)\n"
    "  INSERT INTO archive (id) SELECT i FROM n;\n"
    "INSERT INTO item_log (item_id, what) SELECT id, 'made' FROM items WHERE "
    "id % 2 = 0;\n"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
    "12)\n"
    "  INSERT INTO pairs (a, b, c) SELECT i * 2, i % 5, 'c' || i FROM n;\n";

// The tables' columns by rowid, under their names.
using snapshot_t = std::map<std::string, std::map<std::string, std::map<std::string, std::string>>>;

snapshot_t snapshot(fresh_database_t& db, const std::vector<table_t>& tables) {
    snapshot_t out;
    for (const table_t& t : tables) {
        for (const column_t& c : t.columns) {
            for (const std::vector<std::string>& row :
                 db.rows("SELECT rowid, CAST(\"" + c.name + "\" AS TEXT) FROM \"" + t.name + "\""))
                out[t.name][row[0]][c.name] = row[1];
        }
        for (const std::vector<std::string>& row : db.rows("SELECT rowid FROM \"" + t.name + "\"")) out[t.name][row[0]];
    }
    return out;
}

// Names of the indexes and triggers the file keeps (automatic indexes left
// out).
std::set<std::string> stored_objects(fresh_database_t& db) {
    std::set<std::string> out;
    for (const std::vector<std::string>& row : db.rows("SELECT type || ' ' || name FROM sqlite_schema WHERE "
                                                       "type IN ('index', 'trigger') AND sql IS "
                                                       "NOT NULL"))
        out.insert(row[0]);
    return out;
}

struct edit_t {
    const char* name;
    void (*apply)(schema_t& s, std::vector<schema_rename_t>& renames);
    // A stored object the edit takes away; empty when none.
    const char* drops_object;
    bool remakes = true;
};

schema_column_t& column(schema_t& s, std::string_view table, std::string_view name) {
    for (schema_table_t& t : s.tables)
        if (t.name == table)
            for (schema_column_t& c : t.columns)
                if (c.name == name) return c;
    ADD_FAILURE() << "no column " << table << "." << name;
    static schema_column_t none;
    return none;
}

schema_table_t& table(schema_t& s, std::string_view name) {
    for (schema_table_t& t : s.tables)
        if (t.name == name) return t;
    ADD_FAILURE() << "no table " << name;
    static schema_table_t none;
    return none;
}

// Key lines name their columns (see edited_schema): they follow the rename.
void rename_column(schema_t& s, std::vector<schema_rename_t>& renames, std::string_view t, std::string_view from,
                   std::string_view to) {
    column(s, t, from).name = std::string(to);
    add_schema_rename(renames, t, from, to);
    auto follow = [&](std::vector<std::string>& names) {
        for (std::string& n : names)
            if (n == from) n = std::string(to);
    };
    schema_table_t& owner = table(s, t);
    follow(owner.primary_key_names);
    for (schema_unique_key_t& k : owner.unique_keys) follow(k.names);
    for (schema_unique_key_t& k : owner.indexes) follow(k.names);
}

// Every change of a kept table that SQLite makes only by making the table
// again, and the renames its stored trigger must follow. The data above fits
// each of them.
const edit_t EDITS[] = {
    {"a type", [](schema_t& s, auto&) { column(s, "items", "label").written_type = "vc(40)"; }, ""},
    {"a NULL rule", [](schema_t& s, auto&) { column(s, "items", "qty").nullable = false; }, ""},
    {"the primary key", [](schema_t& s, auto&) { table(s, "pairs").primary_key_names = {"a"}; }, ""},
    {"a moved column",
     [](schema_t& s, auto&) {
         std::vector<schema_column_t>& c = table(s, "items").columns;
         auto note = std::find_if(c.begin(), c.end(), [](const schema_column_t& x) { return x.name == "note"; });
         schema_column_t moved = *note;
         c.erase(note);
         c.insert(c.begin() + 2, moved);
     },
     ""},
    {"a unique added", [](schema_t& s, auto&) { column(s, "items", "note").unique = true; }, ""},
    {"a unique dropped", [](schema_t& s, auto&) { column(s, "items", "code").unique = false; }, "index items_code"},
    {"a foreign key added", [](schema_t& s, auto&) { column(s, "pairs", "a").referenced_table = "archive"; }, ""},
    {"a foreign key dropped",
     [](schema_t& s, auto&) {
         schema_column_t& c = column(s, "items", "region_id");
         c.referenced_table.clear();
         c.referenced_column.clear();
         c.written_type = "int";
     },
     ""},
    {"a foreign key re-pointed",
     [](schema_t& s, auto&) {
         schema_column_t& c = column(s, "item_log", "item_id");
         c.referenced_table = "archive";
         c.referenced_column.clear();
     },
     ""},
    {"a key column dropped",
     [](schema_t& s, auto&) {
         schema_table_t& t = table(s, "pairs");
         t.columns.erase(
             std::find_if(t.columns.begin(), t.columns.end(), [](const schema_column_t& x) { return x.name == "b"; }));
         t.primary_key_names = {"a"};
     },
     ""},
    {"columns the trigger names renamed",
     [](schema_t& s, std::vector<schema_rename_t>& r) {
         rename_column(s, r, "items", "code", "sku");
         rename_column(s, r, "items", "label", "title");
     },
     "", false},
};

struct remade_t {
    std::vector<table_t> live;
    name_case_t name_case;
    schema_t saved;
};

remade_t load(fresh_database_t& db) {
    remade_t out;
    out.live = db.tables(&out.name_case);
    out.saved = parse_schema(schema_from_tables(out.live, SQLITE, out.name_case), out.name_case);
    for (const schema_problem_t& p : out.saved.problems) ADD_FAILURE() << p.message;
    return out;
}

// The saved schema after the edits, read back from its text as the schema tab
// would.
schema_t edited_schema(const remade_t& r, std::span<const edit_t* const> edits, std::vector<schema_rename_t>& renames) {
    schema_t s = r.saved;
    // Key lines by name from here on, so that columns may move, go and be
    // renamed.
    for (schema_table_t& t : s.tables)
        for (std::vector<schema_unique_key_t>* keys : {&t.unique_keys, &t.indexes})
            for (schema_unique_key_t& k : *keys) {
                if (!k.columns.empty()) {
                    k.names.clear();
                    for (int64_t c : k.columns) k.names.push_back(t.columns[(size_t)c].name);
                }
                k.columns.clear();
            }
    for (const edit_t* e : edits) e->apply(s, renames);
    schema_t edited = parse_schema(schema_text(s), r.name_case);
    for (const schema_problem_t& p : edited.problems) ADD_FAILURE() << p.message << "\n" << schema_text(s);
    return edited;
}

std::string joined(const std::vector<std::string>& statements) {
    std::string out;
    for (const std::string& s : statements) out += s + "\n";
    return out;
}

// Runs the edits on a fresh file (BASE, then `extra`) and checks everything a remake must keep.
void remake_and_check(std::span<const edit_t* const> edits, const std::string& label, const std::string& extra = "") {
    bool remakes = std::any_of(edits.begin(), edits.end(), [](const edit_t* e) { return e->remakes; });
    SCOPED_TRACE(label);
    fresh_database_t db(SQLITE, "remake");
    ASSERT_TRUE(db.run({BASE + extra}));
    remade_t before = load(db);
    snapshot_t rows_before = snapshot(db, before.live);
    std::string counter = one_value(db, "SELECT seq FROM sqlite_sequence WHERE name = 'items'");
    std::set<std::string> objects = stored_objects(db);
    for (const edit_t* e : edits)
        if (*e->drops_object) objects.erase(e->drops_object);

    std::vector<schema_rename_t> renames;
    schema_t edited = edited_schema(before, edits, renames);
    schema_changes_t changes = compare_schemas(before.saved, edited, SQLITE, before.live, renames, db.server_version);
    EXPECT_EQ(changes.notes, texts{});
    ASSERT_FALSE(changes.statements.empty());
    // A script that remakes a table turns the keys off around it, as the script runner expects.
    bool remade = changes.statements.front() == "PRAGMA foreign_keys = OFF;";
    EXPECT_EQ(remade, remakes);
    if (remade) {
        EXPECT_EQ(changes.statements.back(), "PRAGMA foreign_keys = ON;");
    }
    ASSERT_TRUE(db.run(changes.statements)) << joined(changes.statements);

    // The catalog holds the edited schema; comparing again finds nothing to do.
    remade_t after = load(db);
    std::map<std::string, std::string> want =
        schema_server::table_facts(tables_from_schema(edited, SQLITE, after.live), SQLITE);
    std::map<std::string, std::string> got =
        schema_server::table_facts(after.live, SQLITE, tables_from_schema(edited, SQLITE, {}));
    EXPECT_EQ(got, want) << joined(changes.statements);
    EXPECT_EQ(compare_schemas(after.saved, edited, SQLITE, after.live, {}, db.server_version).statements, texts{});

    // Rows keep their rowids and the values of their kept columns, under the
    // columns' new names.
    snapshot_t rows_after = snapshot(db, after.live);
    for (const schema_table_t& t : edited.tables) {
        SCOPED_TRACE(t.name);
        ASSERT_EQ(rows_after[t.name].size(), rows_before[t.name].size());
        for (auto& [rowid, values] : rows_before[t.name]) {
            ASSERT_TRUE(rows_after[t.name].count(rowid)) << "rowid " << rowid;
            for (const schema_column_t& c : t.columns) {
                std::string old_name = c.name;
                for (const schema_rename_t& r : renames)
                    if (r.table_name == t.name && r.new_name == c.name) old_name = r.old_name;
                if (!values.count(old_name)) continue;
                EXPECT_EQ(rows_after[t.name][rowid][c.name], values[old_name]) << c.name << " of rowid " << rowid;
            }
        }
    }
    EXPECT_EQ(one_value(db, "SELECT seq FROM sqlite_sequence WHERE name = 'items'"), counter);
    EXPECT_EQ(stored_objects(db), objects);
    EXPECT_EQ(db.rows("PRAGMA integrity_check"), rows_t{{"ok"}});
    EXPECT_EQ(db.rows("PRAGMA foreign_key_check"), rows_t{});
    if (remade) {
        EXPECT_EQ(one_value(db, "PRAGMA foreign_keys"), "1");
    }

    // The trigger still fires, and with the columns' new names.
    std::string logged = one_value(db, "SELECT count(*) FROM item_log");
    ASSERT_TRUE(db.run({"UPDATE items SET qty = qty WHERE id = 1;"}));
    EXPECT_EQ(one_value(db, "SELECT count(*) FROM item_log"), std::to_string(std::stoll(logged) + 1));
    EXPECT_EQ(one_value(db, "SELECT what FROM item_log ORDER BY id DESC LIMIT 1"), "C1:label 1");
}

TEST(schema_remake, stored_statement_names_and_rewrites) {
    struct named_t {
        const char* statement;
        const char* name;
    } names[] = {
        {"CREATE UNIQUE INDEX IF NOT EXISTS main.ix_a ON t (a)", "ix_a"},
        {"CREATE TEMP TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END", "tr"},
        {"CREATE INDEX \"odd \"\"ix\" ON t (a)", "odd \"ix"},
        {"CREATE INDEX", ""},
    };
    for (const named_t& n : names) EXPECT_EQ(created_object_name(SQLITE, n.statement), n.name) << n.statement;

    struct rewrite_t {
        const char* what;
        const char* statement;
        const char* old_table;
        const char* new_table;
        texts from, to, dropped;
        const char* result;
    } rewrites[] = {
        {"an index follows its table and column",
         "CREATE INDEX ix ON t (a /* kept */, b)",
         "t",
         "u",
         {"a"},
         {"b b"},
         {},
         "CREATE INDEX ix ON u (\"b b\" /* kept */, b)"},
        {"an index named like a renamed column is renamed too",
         "CREATE INDEX a ON t (a)",
         "t",
         "t",
         {"a"},
         {"c"},
         {},
         "CREATE INDEX c ON t (c)"},
        {"a trigger's NEW and OLD columns",
         "CREATE TRIGGER tr AFTER UPDATE ON t BEGIN SELECT NEW.a, old.A; END",
         "t",
         "t",
         {"a"},
         {"b"},
         {},
         "CREATE TRIGGER tr AFTER UPDATE ON t BEGIN SELECT NEW.b, old.b; END"},
        {"a bare name in a trigger could be any table's",
         "CREATE TRIGGER tr AFTER UPDATE ON t BEGIN SELECT a FROM t; END",
         "t",
         "t",
         {"a"},
         {"b"},
         {},
         ""},
        {"another table's column stays",
         "CREATE TRIGGER tr AFTER UPDATE ON t BEGIN SELECT other.a FROM other; "
         "END",
         "t",
         "t",
         {"a"},
         {"b"},
         {"x"},
         "CREATE TRIGGER tr AFTER UPDATE ON t BEGIN SELECT other.a FROM other; "
         "END"},
        {"the table's own name qualifies",
         "CREATE TRIGGER tr AFTER UPDATE ON t BEGIN SELECT t.a FROM t; END",
         "t",
         "t",
         {"a"},
         {"b"},
         {},
         "CREATE TRIGGER tr AFTER UPDATE ON t BEGIN SELECT t.b FROM t; END"},
        {"a dropped name even as a keyword",
         "CREATE INDEX ix ON t (a) WHERE a IS NOT NULL",
         "t",
         "t",
         {},
         {},
         {"not"},
         ""},
        {"a dropped column qualified by NEW",
         "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT NEW.gone; END",
         "t",
         "t",
         {},
         {},
         {"gone"},
         ""},
    };
    for (const rewrite_t& r : rewrites)
        EXPECT_EQ(remade_statement_sql(SQLITE, r.statement, r.old_table, r.new_table, r.from, r.to, r.dropped),
                  r.result)
            << r.what;
}

TEST(schema_remake, which_stored_statements_run_again) {
    fresh_database_t db(SQLITE, "remake_kept");
    ASSERT_TRUE(db.run({BASE}));
    remade_t r = load(db);
    const table_t* items = p_find_live_table(r.live, "items", r.name_case);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->remade_with.size(),
              3u);  // items_code, items_label, items_touch
    const schema_table_t& saved = r.saved.tables[(size_t)p_find_schema_table(r.saved, "items")];

    struct case_t {
        const char* edit;
        std::vector<const edit_t*> edits;
        std::vector<bool> kept;  // per stored statement
    } cases[] = {
        {"nothing", {}, {true, false, true}},
        {"the unique made by CREATE UNIQUE INDEX dropped", {&EDITS[5]}, {false, false, true}},
    };
    for (const case_t& c : cases) {
        std::vector<schema_rename_t> renames;
        schema_t edited = edited_schema(r, c.edits, renames);
        schema_match_t match = match_schemas(r.saved, edited, renames);
        int64_t e = p_find_schema_table(edited, "items");
        std::vector<bool> kept;
        for (size_t i = 0; i < items->remade_with.size(); i++)
            kept.push_back(is_kept_unique_index(SQLITE, *items, (int64_t)i, saved, edited.tables[(size_t)e],
                                                match.columns_in_first[(size_t)e], r.name_case));
        EXPECT_EQ(kept, c.kept) << c.edit;
    }
    EXPECT_EQ(unique_index(SQLITE, *items, "CODE", r.name_case), 0);
    EXPECT_EQ(unique_index(SQLITE, *items, "label", r.name_case), -1);
    EXPECT_TRUE(is_live_index(SQLITE, *items, 1, saved, r.name_case));
    EXPECT_FALSE(is_live_index(SQLITE, *items, 2, saved, r.name_case));
}

TEST(schema_remake, statements_of_one_remake) {
    fresh_database_t db(SQLITE, "remake_one");
    ASSERT_TRUE(db.run({BASE}));
    remade_t r = load(db);
    const edit_t* edits[] = {&EDITS[0], &EDITS[10]};
    std::vector<schema_rename_t> renames;
    schema_t edited = edited_schema(r, edits, renames);
    schema_changes_t changes = compare_schemas(r.saved, edited, SQLITE, r.live, renames, db.server_version);
    EXPECT_EQ(changes.notes, texts{});
    EXPECT_EQ(joined(changes.statements),
              "PRAGMA foreign_keys = OFF;\n"
              "ALTER TABLE items RENAME COLUMN code TO sku;\n"
              "ALTER TABLE items RENAME COLUMN label TO title;\n"
              "CREATE TABLE items_new (\n"
              "  id        INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,\n"
              "  sku       TEXT NOT NULL COLLATE NOCASE,\n"
              "  title     VARCHAR(40) NOT NULL DEFAULT 'none',\n"
              "  qty       INT NULL DEFAULT 0,\n"
              "  region_id INT NULL,\n"
              "  twice     INT AS (qty * 2) VIRTUAL,\n"
              "  note      TEXT NULL,\n"
              "  FOREIGN KEY (region_id) REFERENCES region(id)\n"
              ");\n"
              "INSERT INTO sqlite_sequence (name, seq) SELECT 'items_new', seq "
              "FROM sqlite_sequence WHERE name = "
              "'items';\n"
              "INSERT INTO items_new (rowid, id, sku, title, qty, region_id, "
              "note) SELECT rowid, id, sku, title, qty, "
              "region_id, note FROM items;\n"
              "DROP TABLE items;\n"
              "PRAGMA legacy_alter_table = ON;\n"
              "ALTER TABLE items_new RENAME TO items;\n"
              "PRAGMA legacy_alter_table = OFF;\n"
              "CREATE INDEX items_label ON items (title);\n"
              "CREATE UNIQUE INDEX items_code ON items (sku);\n"
              "CREATE TRIGGER items_touch AFTER UPDATE ON items BEGIN\n"
              "  INSERT INTO item_log (item_id, what) VALUES (NEW.id, NEW.sku || "
              "':' || NEW.title);\n"
              "END;\n"
              "PRAGMA foreign_keys = ON;\n");
}

TEST(schema_remake, refusals_spare_names_and_lost_numbering) {
    fresh_database_t db(SQLITE, "remake_refused");
    ASSERT_TRUE(db.run({std::string(BASE) + "CREATE TRIGGER note_watch AFTER INSERT ON items BEGIN UPDATE "
                                            "items SET qty = 1 WHERE note IS "
                                            "NULL; END;\n"
                                            "CREATE TABLE wr (k TEXT PRIMARY KEY, v INT) WITHOUT ROWID;\n"
                                            "CREATE TABLE st (id INTEGER PRIMARY KEY, v INT) STRICT;\n"
                                            "CREATE TABLE solo (id INTEGER PRIMARY KEY, v INT);\n"
                                            "CREATE TABLE solo_new (id INTEGER PRIMARY KEY);\n"}));
    remade_t r = load(db);
    struct case_t {
        const char* what;
        void (*apply)(schema_t& s, std::vector<schema_rename_t>& renames);
        texts notes;
        const char* contains;  // in the statements; empty: none expected
    } cases[] = {
        {"a trigger names a dropped column",
         [](schema_t& s, auto&) {
             std::vector<schema_column_t>& c = table(s, "items").columns;
             c.erase(std::find_if(c.begin(), c.end(), [](const schema_column_t& x) { return x.name == "note"; }));
         },
         {"SQLite changes items only by making it again, which would lose what "
          "the text doesn't hold, so it is left "
          "as it is: note_watch names a column the change drops, or renames "
          "where it can't be told whose: drop or "
          "change it first"},
         ""},
        {"WITHOUT ROWID",
         [](schema_t& s, auto&) { column(s, "wr", "v").nullable = false; },
         {"SQLite changes wr only by making it again, which would lose what the text doesn't hold, so it is left as "
          "it is: The diagram can't show the table options of wr (WITHOUT)"},
         ""},
        {"STRICT",
         [](schema_t& s, auto&) { column(s, "st", "v").nullable = false; },
         {"SQLite changes st only by making it again, which would lose what the text doesn't hold, so it is left as "
          "it is: The diagram can't show the table options of st (STRICT)"},
         ""},
        {"a spare name taken",
         [](schema_t& s, auto&) { column(s, "solo", "v").nullable = false; },
         {},
         "CREATE TABLE solo_new2 ("},
        {"numbering lost",
         [](schema_t& s, auto&) {
             table(s, "items").primary_key_names = {"id", "code"};
         },
         {"SQLite numbers only a table's one-column key: items.id is no longer "
          "numbered"},
         "INSERT INTO items_new (rowid,"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        schema_t s = r.saved;
        std::vector<schema_rename_t> renames;
        c.apply(s, renames);
        schema_t edited = parse_schema(schema_text(s), r.name_case);
        schema_changes_t changes = compare_schemas(r.saved, edited, SQLITE, r.live, renames, db.server_version);
        EXPECT_EQ(changes.notes, c.notes);
        std::string all = joined(changes.statements);
        if (*c.contains)
            EXPECT_NE(all.find(c.contains), std::string::npos) << all;
        else
            EXPECT_EQ(all, "");
        // Only a numbered key's counter is copied.
        EXPECT_EQ(all.find("WHERE name = 'items'"), std::string::npos) << all;
    }
}

TEST(schema_remake, each_change_alter_table_cant_make) {
    for (const edit_t& e : EDITS) {
        const edit_t* one[] = {&e};
        remake_and_check(one, e.name);
        if (::testing::Test::HasFailure()) return;
    }
}

// A trigger on a quoted table, as tools that quote every name write it, is made again whole: its
// body's first semicolon doesn't end it.
TEST(schema_remake, keeps_a_trigger_on_a_quoted_table) {
    const std::string trigger =
        "CREATE TRIGGER \"items mark\" AFTER INSERT ON \"items\" WHEN NEW.note = 'x;y' BEGIN\n"
        "  INSERT INTO [item_log] (item_id, what) VALUES (NEW.id, 'new;');\n"
        "END;\n";
    for (const edit_t* e : {&EDITS[0], &EDITS[std::size(EDITS) - 1]}) {
        const edit_t* one[] = {e};
        remake_and_check(one, e->name, trigger);
    }
}

TEST(schema_remake, random_combinations) {
    random_t r{24001};
    for (int round = 0; round < 8; round++) {
        std::vector<const edit_t*> edits;
        std::string label = "round " + std::to_string(round) + ":";
        for (const edit_t& e : EDITS)
            if (r.chance(40)) {
                edits.push_back(&e);
                label += std::string(" ") + e.name + ",";
            }
        if (edits.empty()) continue;
        remake_and_check(edits, label);
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace schema_remake_test
