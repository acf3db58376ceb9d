// Every type the table dialog offers on a real server: each choice of the server's version, as
// the text a pick writes (default parameters included), becomes a column of a new table whose
// statements the schema comparison makes; the server creates the table and reads each column
// back as the same type.
#include <gtest/gtest.h>

#include <memory>

#include "app/sources.h"
#include "panes/table_dialog/table_dialog.h"
#include "zevod/schema_compare.h"
#include "zevod/schema_server_support.h"

using namespace vornel;

namespace types_server_test {

void every_choice_reads_back(zevod::engine_t engine) {
    schema_server::fresh_database_t db(engine, "tdialog_types");
    auto connection = std::make_unique<connection_session_t>();
    connection->id = "c-types";
    connection->engine = engine;
    connection->server_version = db.server_version;
    connection_sessions.push_back(std::move(connection));
    tab_t tab;
    tab.id = "s-types";
    tab.document.kind = tab_kind_t::SCHEMA;
    tab.source = "c-types";

    const std::vector<form_type_choice_t> choices = tab_column_type_choices(tab);
    ASSERT_FALSE(choices.empty());
    std::string text = db.prefix + "picked\n  id\n";
    std::vector<std::string> picked;
    for (size_t i = 0; i < choices.size(); i++) {
        column_form_t row;
        pick_column_type(row, choices, (int64_t)i, "");
        picked.push_back(row.type);
        text += "  c_" + choices[i].name + " " + row.type + " null\n";
    }
    const zevod::schema_t edited = zevod::parse_schema(text, {false, false});
    for (const zevod::schema_problem_t& p : edited.problems) ADD_FAILURE() << p.line << " " << p.message;
    const zevod::schema_changes_t changes = zevod::compare_schemas({}, edited, engine, {}, {}, db.server_version);
    ASSERT_TRUE(db.run(changes.statements)) << text;

    const std::vector<zevod::table_t> tables = db.tables();
    ASSERT_EQ(tables.size(), 1u);
    ASSERT_EQ(tables[0].columns.size(), choices.size() + 1);
    for (size_t i = 0; i < choices.size(); i++) {
        const std::string read = schema_server::schema_type_of(tables[0].columns[i + 1], engine);
        EXPECT_TRUE(zevod::same_column_type(engine, picked[i], read))
            << choices[i].name << ": picked " << picked[i] << ", read " << read << " at " << db.server_version;
    }
    connection_sessions.clear();
}

TEST(table_dialog_types_server, every_mariadb_choice_reads_back) {
    every_choice_reads_back(zevod::engine_t::MARIADB);
}
TEST(table_dialog_types_server, every_postgres_choice_reads_back) {
    every_choice_reads_back(zevod::engine_t::POSTGRES);
}
TEST(table_dialog_types_server, every_sqlite_choice_reads_back) {
    every_choice_reads_back(zevod::engine_t::SQLITE);
}

}  // namespace types_server_test
