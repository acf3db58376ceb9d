// Column types in the table dialog: the engine's choices at the server's version and how they are
// shown, what a pick writes, the default type of a row without one (ids, references followed to
// their key, a loop stopped at the depth limit), the types of a table whose foreign keys the schema
// text leaves out, and the note on a saved column retyped to fit.
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "app/sources.h"
#include "table_form_fixture.h"
#include "vuzar/widgets/search_picker.h"
#include "zevod/worker_requests.h"

using namespace vornel;
using table_dialog_test::table_form_test;

namespace types_test {

class table_types_test : public table_form_test {
  protected:
    const form_type_choice_t* choice(std::string_view name) {
        choices = tab_column_type_choices(tab);
        for (const form_type_choice_t& c : choices)
            if (c.name == name) return &c;
        return nullptr;
    }
    std::vector<form_type_choice_t> choices;
};

TEST_F(table_types_test, choices_follow_the_engine_and_the_server_version) {
    EXPECT_TRUE(tab_column_type_choices(tab).empty()) << "no connection: only typed types";

    connect(zevod::engine_t::MARIADB, "10.6.12-MariaDB");
    EXPECT_EQ(choice("uuid"), nullptr);
    connect(zevod::engine_t::MARIADB, "10.11.6-MariaDB");
    ASSERT_NE(choice("uuid"), nullptr);
    struct case_t {
        std::string_view name;
        uint8_t kind;
        std::string_view shown;
    } cases[] = {
        {"vc", 1, "VARCHAR(n)"},      {"int", 0, "INT"}, {"decimal", 3, "DECIMAL(p,s)"}, {"datetime", 2, "DATETIME(p)"},
        {"enum", 4, "ENUM('a','b')"},
    };
    for (const case_t& c : cases) {
        const form_type_choice_t* found = choice(c.name);
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->kind, c.kind) << c.name;
        EXPECT_EQ(type_picker_item(*found).text, c.shown) << c.name;
    }
    connect(zevod::engine_t::MSSQL, "");
    const form_type_choice_t* blob = choice("blob");
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(type_picker_item(*blob).text, blob->written) << "a written form with parameters of its own";
    EXPECT_NE(blob->written.find('('), std::string::npos);
}

TEST_F(table_form_test, a_pick_writes_the_word_with_its_default_parameters) {
    const form_type_choice_t choices[] = {
        {"vc", "VARCHAR", 1},          {"decimal", "DECIMAL", 3}, {"datetime", "DATETIME", 2}, {"enum", "ENUM", 4},
        {"blob", "VARBINARY(MAX)", 0}, {"int", "INT", 0},         {"vc2", "VARCHAR(128)", 1},
    };
    struct case_t {
        int64_t index;
        std::string_view text;
        std::string_view stored;
    } cases[] = {
        {0, "VARCHAR(n)", "vc(32)"},
        {1, "DECIMAL(p,s)", "decimal(10,2)"},
        {2, "DATETIME(p)", "datetime"},
        {3, "ENUM('a','b')", "enum('a','b')"},
        {4, "VARBINARY(MAX)", "blob"},
        {5, "INT", "int"},
        {6, "VARCHAR(128)", "vc2"},
        // The typed row ("Use “%”") stores the text as typed.
        {-1, " numeric(4) ", " numeric(4) "},
        // An index outside the list is ignored.
        {7, "x", "kept"},
    };
    open("t\n  a\n", "t");
    for (const case_t& c : cases) {
        column_form_t& a = table_form.columns[0];
        a.type = "kept";
        pick_column_type(a, choices, c.index, c.text);
        EXPECT_EQ(a.type, c.stored) << c.index;
    }
}

TEST_F(table_form_test, the_default_type_of_a_row_without_one) {
    const std::string text =
        "big\n  id bigint\nk\n  x smallint\n  y\n  pk (x, y)\nt\n  id\n  note\n  big_id -> big\n  k_x -> k.x\n";
    open(text, "t");
    struct case_t {
        std::string_view row;
        std::string_view type;
    } cases[] = {
        {"id", "int"},
        {"note", "vc"},        // the model's resolved type
        {"big_id", "bigint"},  // a reference to a one-column key
        {"k_x", "smallint"},   // to a named column
    };
    for (const case_t& c : cases)
        EXPECT_EQ(table_dialog_default_type(position(c.row), tab_schema(tab.id)), c.type) << c.row;

    // Written rows and rows the form made.
    column_form_t& loose = add_column_form(table_form, " ID ");
    EXPECT_EQ(table_dialog_default_type(4, tab_schema(tab.id)), "int");
    loose.name = "plain";
    EXPECT_EQ(table_dialog_default_type(4, tab_schema(tab.id)), "vc");
    // A key over two columns gives no single column to follow.
    table_form.columns[4].referenced_table = "k";
    EXPECT_EQ(table_dialog_default_type(4, tab_schema(tab.id)), "int");
    table_form.columns[4].referenced_table = "gone";
    EXPECT_EQ(table_dialog_default_type(4, tab_schema(tab.id)), "int");

    // This table's own key, by name; two rows pointing at each other stop at the depth limit.
    table_form.columns[4].referenced_table.clear();
    table_form.columns[4].references_self = true;
    EXPECT_EQ(table_dialog_default_type(4, tab_schema(tab.id)), "int") << "the own key id";
    table_form.columns[0].type = "bigint";
    EXPECT_EQ(table_dialog_default_type(4, tab_schema(tab.id)), "bigint");
    column_form_t& p = add_column_form(table_form, "p");
    p.references_self = true;
    p.referenced_column = "q";
    column_form_t& q = add_column_form(table_form, "q");
    q.references_self = true;
    q.referenced_column = "p";
    EXPECT_EQ(table_dialog_default_type(5, tab_schema(tab.id)), "int");

    // A pair of a foreign key over several columns takes its key column's type.
    open(table_dialog_test::fixture_schema_text(), "shipment_lines");
    EXPECT_EQ(table_dialog_default_type(position("line_no"), tab_schema(tab.id)), "int");
    EXPECT_EQ(pair_type(table_form.foreign_keys[0], 1, tab_schema(tab.id), 0).table_label, "order_lines");
    EXPECT_EQ(pair_type(table_form.foreign_keys[0], 1, tab_schema(tab.id), 0).column, "line_no");
}

// A table with a column in two foreign keys, read from a SQLite file's catalog: its keys stay out
// of the schema text, so its columns' types are written there in full; left out, the dialog and
// the diagram would take them for vc.
TEST_F(table_form_test, a_table_whose_keys_the_text_leaves_out_keeps_its_types) {
    char folder[] = "/tmp/vornel-table-types-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string text;
    {
        zevod::worker_t worker;
        worker.engine = zevod::engine_t::SQLITE;
        worker.target.path = std::string(folder) + "/clinic.db";
        worker.target.create_file = true;
        zevod::reply_t made = worker_test::run_one(
            worker, worker_test::make(zevod::request_kind_t::SCRIPT, 1,
                                      "CREATE TABLE doctor (id INTEGER PRIMARY KEY, name TEXT);\n"
                                      "CREATE TABLE drug (atc VARCHAR(8) PRIMARY KEY);\n"
                                      "CREATE TABLE appointment (doctor_id INT NOT NULL REFERENCES doctor (id), "
                                      "appt_no INT NOT NULL, PRIMARY KEY (doctor_id, appt_no));\n"
                                      "CREATE TABLE prescription (id INTEGER PRIMARY KEY, doctor_id INT NOT NULL, "
                                      "appt_no INT NOT NULL, atc VARCHAR(8) NOT NULL REFERENCES drug (atc), "
                                      "FOREIGN KEY (doctor_id, appt_no) REFERENCES appointment (doctor_id, appt_no), "
                                      "FOREIGN KEY (doctor_id) REFERENCES doctor (id));\n"));
        ASSERT_TRUE(made.ok) << made.result.error;
        zevod::reply_t loaded = worker_test::run_one(worker, worker_test::make(zevod::request_kind_t::LOAD_TABLES, 2));
        ASSERT_TRUE(loaded.ok) << loaded.error;
        text = zevod::schema_from_tables(loaded.tables, zevod::engine_t::SQLITE, loaded.name_case);
    }
    std::filesystem::remove_all(folder);
    EXPECT_NE(text.find("prescription\n  id\n  doctor_id int\n  appt_no int\n  atc vc(8)\n"), std::string::npos)
        << text;

    open(text, "prescription");
    const zevod::schema_t& schema = tab_schema(tab.id);
    const zevod::schema_table_t& table = schema.tables[(size_t)zevod::p_find_schema_table(schema, "prescription")];
    struct case_t {
        std::string_view column, type;
    } cases[] = {{"doctor_id", "int"}, {"appt_no", "int"}, {"atc", "vc(8)"}};
    for (const case_t& c : cases) {
        EXPECT_EQ(row(c.column).type, c.type) << c.column;
        int64_t k = zevod::p_find_schema_column(table, c.column, table_dialog_test::LOOSE);
        ASSERT_GE(k, 0) << c.column;
        EXPECT_EQ(table.columns[(size_t)k].resolved_type, c.type) << c.column;
    }
}

TEST_F(table_form_test, the_own_key_column) {
    struct case_t {
        std::string_view text;
        std::string_view key;
    } cases[] = {
        {"t\n  a\n  b\n  pk (a, b)\n", ""},
        {"t\n  a\n  b pk\n", "b"},
        {"t\n  x\n  ID\n", "ID"},
        {"t\n  x\n  id null\n", ""},
    };
    for (const case_t& c : cases) {
        open(c.text, "t");
        EXPECT_EQ(own_key_column(table_form.columns), c.key) << c.text;
    }
    open("t\n  a\n  b\n", "t");
    row("a").primary_key = row("b").primary_key = true;
    EXPECT_EQ(own_key_column(table_form.columns), "") << "two flagged columns";
    const int64_t r = add_combined_row(combined_kind_t::PRIMARY);
    pick_combined_column(r, 1);
    EXPECT_EQ(own_key_column(table_form.columns), "b") << "the PRIMARY row decides";
}

TEST_F(table_types_test, the_note_on_a_saved_column_retyped_to_fit) {
    const std::string text = "u\n  id bigint\nt\n  id\n  u_id vc(128)\n";
    schema_tab_state(tab.id).saved_schema = zevod::parse_schema(text, table_dialog_test::LOOSE);
    open(text, "t");
    row("u_id").referenced_table = "u";
    row("u_id").type = "bigint";
    EXPECT_EQ(table_dialog_type_note(tab, 1, tab_schema(tab.id)), "") << "the engine is not known";

    connect(zevod::engine_t::POSTGRES, "16.2");
    EXPECT_EQ(table_dialog_type_note(tab, 1, tab_schema(tab.id)),
              "u_id changes from varchar(128) to bigint to fit u.id");
    row("u_id").type = "int";
    EXPECT_EQ(table_dialog_type_note(tab, 1, tab_schema(tab.id)), "") << "not the target's type";
    row("u_id").type = "";
    EXPECT_EQ(table_dialog_type_note(tab, 1, tab_schema(tab.id)),
              "u_id changes from varchar(128) to bigint to fit u.id")
        << "the default type is the target's";
    column_form_t& added = add_column_form(table_form, "u2");
    added.referenced_table = "u";
    added.nullable = true;
    EXPECT_EQ(table_dialog_type_note(tab, 2, tab_schema(tab.id)), "") << "a column added in the dialog";

    // A new table never notes.
    open(text, "");
    table_form.columns[1].original_name = "u_id";
    table_form.columns[1].referenced_table = "u";
    EXPECT_EQ(table_dialog_type_note(tab, 1, tab_schema(tab.id)), "");
}

// A new NOT NULL column of a table the database holds: the rows there need a value for it.
TEST_F(table_types_test, the_note_on_a_new_column_the_rows_need_a_value_for) {
    const std::string text = "t\n  id\n  a int null\n";
    schema_tab_state(tab.id).saved_schema = zevod::parse_schema(text, table_dialog_test::LOOSE);
    const std::string needs = "Needs a default value, or the table must be empty";
    struct case_t {
        zevod::engine_t engine;
        bool nullable;
        std::string note;
    } cases[] = {
        {zevod::engine_t::POSTGRES, false, needs}, {zevod::engine_t::SQLITE, false, needs},
        {zevod::engine_t::MSSQL, false, needs},    {zevod::engine_t::MARIADB, false, ""},
        {zevod::engine_t::POSTGRES, true, ""},
    };
    for (const case_t& c : cases) {
        connect(c.engine, "");
        open(text, "t");
        column_form_t& added = add_column_form(table_form, "b");
        added.type = "int";
        added.nullable = c.nullable;
        EXPECT_EQ(table_dialog_type_note(tab, 2, tab_schema(tab.id)), c.note) << zevod::ENGINES[c.engine].key;
    }
    connect(zevod::engine_t::POSTGRES, "");
    open(text, "t");
    row("a").nullable = false;
    EXPECT_EQ(table_dialog_type_note(tab, 1, tab_schema(tab.id)), "") << "a saved column made NOT NULL";
    open(text, "");
    add_column_form(table_form, "b").type = "int";
    EXPECT_EQ(table_dialog_type_note(tab, (int64_t)table_form.columns.size() - 1, tab_schema(tab.id)), "")
        << "a new table";
}

}  // namespace types_test
