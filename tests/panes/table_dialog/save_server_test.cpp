// Renames made through the table dialog reach the server as renames: table a becomes b and its
// column mail becomes email while c points at both; the form's save carries c's references and
// records the renames, and the statements made from the tab's model keep every row.
#include <gtest/gtest.h>

#include "app/schema_tab.h"
#include "panes/table_dialog/table_dialog.h"
#include "table_form_fixture.h"
#include "vuzar/ui.h"
#include "zevod/schema_compare.h"
#include "zevod/schema_server_support.h"

using namespace vornel;
using table_dialog_test::table_form_test;

namespace save_server_test {

using rows_t = std::vector<std::vector<std::string>>;

class table_save_server_test : public table_form_test {
  protected:
    vuzar::ui_t ui;

    void renames_keep_rows(zevod::engine_t engine) {
        schema_server::fresh_database_t db(engine, "tdialog_save");
        const std::string& p = db.prefix;
        const zevod::schema_t made =
            zevod::parse_schema(p + "a\n  id\n  mail vc(60) unique\n\n" + p + "c\n  id\n  a_id -> " + p +
                                    "a\n  a_mail vc(60) -> " + p + "a.mail\n",
                                {});
        ASSERT_TRUE(made.problems.empty()) << made.problems[0].message;
        ASSERT_TRUE(db.run(zevod::compare_schemas({}, made, engine, {}, {}, db.server_version).statements));
        ASSERT_TRUE(db.run({"INSERT INTO " + p + "a (id, mail) VALUES (1, 'ann@example.org');",
                            "INSERT INTO " + p + "c (id, a_id, a_mail) VALUES (7, 1, 'ann@example.org');"}));

        // The tab: its saved schema and model are what the server has.
        zevod::name_case_t name_case;
        const std::vector<zevod::table_t> live = db.tables(&name_case);
        connect(engine, db.server_version, name_case);
        const std::string text = zevod::schema_from_tables(live, engine, name_case);
        schema_tab_t& state = schema_tab_state(tab.id);
        set_saved_schema(state, text, name_case);
        restore_schema_snapshot(state, text, name_case);
        record_schema_change(tab, false);

        ASSERT_TRUE(fill_table_form(tab, state.schema, p + "a", false, 0, 0));
        table_form.name = p + "b";
        for (column_form_t& row : table_form.columns)
            if (row.name == "mail") row.name = "email";
        save_table_form(ui, tab);
        ASSERT_EQ(table_form.error, "");
        ASSERT_EQ(state.renames.size(), 2u);
        EXPECT_EQ(state.renames[0].table_name, "") << "the table rename first";
        EXPECT_EQ(state.renames[0].new_name, p + "b");
        EXPECT_EQ(state.renames[1].old_name, "mail");
        const std::string model = zevod::schema_text(state.schema);
        EXPECT_NE(model.find("a_id -> " + p + "b\n"), std::string::npos) << model;
        EXPECT_NE(model.find("-> " + p + "b.email"), std::string::npos) << model;

        const zevod::schema_changes_t changes =
            zevod::compare_schemas(state.saved_schema, state.schema, engine, live, state.renames, db.server_version);
        std::string sql;
        for (const std::string& s : changes.statements) sql += s + "\n";
        EXPECT_EQ(sql.find("DROP TABLE"), std::string::npos) << sql;
        EXPECT_EQ(sql.find("CREATE TABLE"), std::string::npos) << sql;
        ASSERT_TRUE(db.run(changes.statements)) << sql;

        EXPECT_EQ(db.rows("SELECT id, email FROM " + p + "b"), (rows_t{{"1", "ann@example.org"}}));
        EXPECT_EQ(db.rows("SELECT id, a_id, a_mail FROM " + p + "c"), (rows_t{{"7", "1", "ann@example.org"}}));
        std::vector<std::string> references;
        for (const zevod::table_t& t : db.tables())
            for (const zevod::column_t& c : t.columns)
                if (c.foreign_key) references.push_back(c.name + " -> " + c.references);
        EXPECT_EQ(references, (std::vector<std::string>{"a_id -> " + p + "b.id", "a_mail -> " + p + "b.email"}));
    }
};

TEST_F(table_save_server_test, mariadb_renames_keep_rows_and_references) {
    renames_keep_rows(zevod::engine_t::MARIADB);
}

TEST_F(table_save_server_test, postgres_renames_keep_rows_and_references) {
    renames_keep_rows(zevod::engine_t::POSTGRES);
}

}  // namespace save_server_test
