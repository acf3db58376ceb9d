// The table dialog's tests: a seeded schema tab with no connection whose model is given as schema
// text (or is the shared schema fixture, read by the DDL reader), the form empty before and after
// every test, and small readers of the form.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/schema_tab.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "panes/table_dialog/table_dialog.h"
#include "support/app_log_env.h"
#include "support/schema_fixture.h"
#include "zevod/ddl_parse.h"
#include "zevod/schema_text.h"

namespace table_dialog_test {

inline constexpr zevod::name_case_t LOOSE = {false, false};
inline constexpr zevod::name_case_t EXACT = {true, true};

// The shared fixture's 16 tables as the schema tab's model sees them.
inline std::string fixture_schema_text() {
    const std::string sql = test::schema_fixture_sql(test::schema_fixture_engine_t::SQLITE);
    zevod::parsed_tables_t read = zevod::parse_sql_tables(sql, zevod::engine_t::SQLITE, LOOSE);
    return zevod::schema_from_tables(read.tables, zevod::engine_t::SQLITE, LOOSE);
}

// One log for the whole program, so that a test can find the "Shown: %" line of a toast; a test
// reads from where the log ended before it.
class log_environment_t : public test::app_log_environment_t {
  public:
    log_environment_t() : app_log_environment_t("/tmp/vornel-table-dialog-log-XXXXXX") {}
};

class table_form_test : public ::testing::Test {
  protected:
    vornel::tab_t tab;

    void SetUp() override {
        tab.id = "s-1";
        tab.document.kind = vornel::tab_kind_t::SCHEMA;
        tab.seeded = true;
        vornel::clear_table_form(vornel::table_form);
    }
    void TearDown() override {
        vornel::clear_table_form(vornel::table_form);
        vornel::forget_schema_tab(tab.id);
        vornel::connection_sessions.clear();
    }
    // The tab's connection: a saved one of the engine at the version, so the engine is KNOWN;
    // with a name case, the database's names are known to compare under it.
    void connect(zevod::engine_t engine, std::string_view version,
                 std::optional<zevod::name_case_t> name_case = std::nullopt) {
        vornel::connection_sessions.clear();
        auto c = std::make_unique<vornel::connection_session_t>();
        c->id = "c-1";
        c->engine = engine;
        c->server_version = version;
        c->name_case_known = name_case.has_value();
        c->name_case = name_case.value_or(zevod::name_case_t{});
        vornel::connection_sessions.push_back(std::move(c));
        tab.source = "c-1";
    }
    // The model of the tab.
    zevod::schema_t& model(std::string_view text, zevod::name_case_t name_case = LOOSE) {
        zevod::schema_t& schema = vornel::schema_tab_state(tab.id).schema;
        schema = zevod::parse_schema(text, name_case);
        return schema;
    }
    // Opens the named table of the model given as text; fails the test when opening refuses.
    void open(std::string_view text, std::string_view table, zevod::name_case_t name_case = LOOSE) {
        zevod::schema_t& schema = model(text, name_case);
        ASSERT_TRUE(vornel::fill_table_form(tab, schema, table, false, 0, 0)) << table;
    }
    static vornel::column_form_t& row(std::string_view name) {
        for (vornel::column_form_t& r : vornel::table_form.columns)
            if (r.name == name) return r;
        ADD_FAILURE() << "no column row " << name;
        static vornel::column_form_t none;
        return none;
    }
    static int64_t position(std::string_view name) {
        for (size_t i = 0; i < vornel::table_form.columns.size(); i++)
            if (vornel::table_form.columns[i].name == name) return (int64_t)i;
        ADD_FAILURE() << "no column row " << name;
        return -1;
    }
    // Every Combined row as its short text, in order.
    static std::vector<std::string> combined_texts() {
        std::vector<std::string> out;
        for (const vornel::combined_form_t& r : vornel::table_form.combined)
            out.push_back(vornel::combined_row_text(r));
        return out;
    }
    // The flags of every column row: "name:pk,unique,index,null".
    static std::vector<std::string> flags() {
        std::vector<std::string> out;
        for (const vornel::column_form_t& r : vornel::table_form.columns) {
            std::string s = r.name + ":";
            if (r.primary_key) s += "pk ";
            if (r.unique) s += "unique ";
            if (r.index) s += "index ";
            if (r.nullable) s += "null ";
            if (!s.empty() && s.back() == ' ') s.pop_back();
            out.push_back(s);
        }
        return out;
    }
    // A pair's column row name, or "-" for none.
    static std::vector<std::string> pairs(const vornel::foreign_key_form_t& key) {
        std::vector<std::string> out;
        for (int64_t id : key.columns) {
            const vornel::column_form_t* r = id < 0 ? nullptr : vornel::find_column_form(id);
            out.push_back(r ? r->name : "-");
        }
        return out;
    }
};

}  // namespace table_dialog_test
