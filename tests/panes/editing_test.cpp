// Which editor a tab shows, what it saves, and the options every host of its editor starts from.
#include "panes/shared/editing.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/cache.h"
#include "app/colors.h"
#include "app/command_hooks.h"
#include "app/query_frames.h"
#include "app/tabs_fixture.h"
#include "panes/shared/theme.h"
#include "panes/sql_tab.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"

using namespace vornel;

namespace editing_test {

class TabEditors : public vornel_test::tabs_data_test {
  protected:
    void TearDown() override {
        command_hooks = command_hooks_t{};
        tabs_data_test::TearDown();
    }
    static tab_t make(std::string id, tab_kind_t kind, bool new_database = false) {
        tab_t t;
        t.id = std::move(id);
        t.document.kind = kind;
        t.new_database = new_database;
        return t;
    }
};

TEST_F(TabEditors, TheShownEditorFollowsTheSchemaView) {
    schema_view_t view = schema_view_t::DIAGRAM;
    command_hooks.schema_view = [&view](tab_t&) { return view; };
    tab_t query = make("q-1", tab_kind_t::QUERY);
    tab_t definition = make("d-2", tab_kind_t::DEFINITION);
    tab_t schema = make("s-3", tab_kind_t::SCHEMA);
    tab_t fresh = make("s-4", tab_kind_t::SCHEMA, true);
    struct row_t {
        schema_view_t view;
        const tab_t* tab;
        const char* want;
    } rows[] = {
        {schema_view_t::CREATE, &query, "edit#q-1"},   {schema_view_t::CREATE, &definition, "edit#d-2"},
        {schema_view_t::DIAGRAM, &schema, "edit#s-3"}, {schema_view_t::CREATE, &schema, "create#s-3"},
        {schema_view_t::ALTER, &schema, "edit#s-3"},   {schema_view_t::CREATE, &fresh, "edit#s-4"},
    };
    for (const row_t& r : rows) {
        view = r.view;
        EXPECT_EQ(tab_editor_id(*r.tab), r.want) << (int)r.view;
    }
    command_hooks.schema_view = nullptr;
    EXPECT_EQ(tab_editor_id(schema), "edit#s-3") << "without a schema tab module there is no CREATE view";
    EXPECT_EQ(schema_review_editor_id(schema), "review#s-3");
}

TEST_F(TabEditors, TabTextIsTheShownEditorsOrTheSchemaText) {
    tab_t query = make("q-1", tab_kind_t::QUERY);
    EXPECT_EQ(tab_text(query), "");
    EXPECT_FALSE(tab_hooks.editor_exists(tab_editor_id(query))) << "asking made no editor";
    type(query, "select 'é'\n");
    EXPECT_EQ(tab_text(query), "select 'é'\n");

    tab_t schema = make("s-2", tab_kind_t::SCHEMA);
    tab_hooks.restore_schema(schema, "table orders\n  id int\n");
    type(schema, "alter table orders add x int");
    EXPECT_EQ(tab_text(schema), "table orders\n  id int\n") << "never the typed SQL of its edit# editor";
}

bool same(vuzar::color_t a, vuzar::color_t b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(TabEditors, OptionsFieldByField) {
    // Distinct colours everywhere, so a colour in the wrong field shows.
    vornel_colors_t& a = vornel_colors();
    float n = 0;
    auto next = [&n] {
        n += 1;
        return vuzar::color_t{n / 100, n / 200, n / 300, 1};
    };
#define FILL(name) a.name = next();
    VORNEL_APP_COLORS(FILL)
#undef FILL
    const vuzar::theme_colors_t& t = vuzar::frame_colors();
    settings.word_wrap = true;
    vuzar::set_ui_zoom(1.5f);

    tab_t definition = make("d-1", tab_kind_t::DEFINITION);
    definition.document.origin_engine = zevod::engine_t::POSTGRES;
    editor_options_t o = tab_editor_options(definition, editor_language_t::SQL, true);
    EXPECT_EQ(o.language, editor_language_t::SQL);
    EXPECT_TRUE(o.read_only);
    EXPECT_EQ(std::memcmp(&o.rules, &zevod::ENGINES[zevod::engine_t::POSTGRES].rules, sizeof o.rules), 0);
    vuzar::color_t inks[9] = {t.text,      a.comment,   a.reference_name, a.type_name, a.schema_flag,
                              a.type_name, a.type_name, a.table_name,     t.text_dim};
    for (int i = 0; i < 9; i++) EXPECT_TRUE(same(o.inks[(size_t)i], inks[i])) << "ink " << i;
    EXPECT_TRUE(same(o.number_ink, t.text_hint));
    EXPECT_TRUE(same(o.number_problem_inks[0], t.danger));
    EXPECT_TRUE(same(o.number_problem_inks[1], t.warning));
    EXPECT_TRUE(same(o.selection_ink, t.text_selection));
    EXPECT_TRUE(same(o.caret_ink, t.caret));
    EXPECT_TRUE(same(o.underline_inks[0], t.danger));
    EXPECT_TRUE(same(o.underline_inks[1], t.warning));
    EXPECT_TRUE(same(o.outline_ink, vuzar::color_with_alpha(a.ok, 0.55f)));
    EXPECT_TRUE(same(o.kind_inks[0], a.table_name));
    EXPECT_TRUE(same(o.kind_inks[1], a.column_name));
    EXPECT_TRUE(same(o.kind_inks[2], a.schema_flag));
    EXPECT_EQ(o.font, code_font(13, 0));
    EXPECT_EQ(o.small_font, code_font(12, 0));
    EXPECT_FLOAT_EQ(o.line_height, 20.0f * vuzar::platform_window().scale * 1.5f);
    EXPECT_TRUE(o.word_wrap);
    EXPECT_EQ(o.script_name, "editor");
    EXPECT_TRUE(o.tables.empty());
    EXPECT_TRUE(o.problems.empty());
    EXPECT_EQ(o.suggest, nullptr);
    EXPECT_EQ(o.suggest_data, nullptr);
    EXPECT_EQ(o.outline_from, -1);
    EXPECT_EQ(o.outline_to, -1);

    // A query tab on no connection: every rule off, not read-only, the same colours and fonts.
    tab_t query = make("q-2", tab_kind_t::QUERY);
    editor_options_t q = tab_editor_options(query, editor_language_t::SQL, false);
    EXPECT_FALSE(q.read_only);
    zevod::sql_rules_t off{};
    EXPECT_EQ(std::memcmp(&q.rules, &off, sizeof off), 0);
    EXPECT_EQ(q.font, o.font);
    EXPECT_TRUE(same(q.inks[1], o.inks[1]));

    // The inks are read on every call: a changed colour shows at once.
    a.comment = {0.5f, 0.25f, 0.125f, 1};
    EXPECT_TRUE(same(tab_editor_options(query, editor_language_t::SQL, false).inks[1], a.comment));
    vuzar::set_ui_zoom(1);
}

TEST_F(TabEditors, SqlTabOptionsAreReadOnlyOutsideQueryTabsAndNameTheDatabasesTables) {
    connection_session_t& c =
        add_connection("Shop", zevod::engine_t::MARIADB, "h", 1, "u", "", false, false, false, "c-1");
    connection_database_t shop;
    shop.name = "shop";
    shop.tables.resize(2);
    shop.tables[0].name = "orders";
    shop.tables[1].name = "items";
    c.catalog.push_back(shop);
    connection_database_t unread;
    unread.name = "empty";
    c.catalog.push_back(unread);

    tab_t query = make("q-1", tab_kind_t::QUERY);
    query.source = "c-1";
    query.database = "shop";
    editor_options_t o = sql_tab_options(query);
    EXPECT_FALSE(o.read_only);
    ASSERT_EQ(o.tables.size(), 2u);
    EXPECT_EQ(o.tables[0], "orders");
    EXPECT_EQ(o.tables[1], "items");
    EXPECT_EQ(o.suggest, suggest_sql_names);
    const suggest_source_t& source = *(const suggest_source_t*)o.suggest_data;
    EXPECT_EQ(source.database, &c.catalog[0]);
    EXPECT_EQ(source.engine, zevod::engine_t::MARIADB);
    EXPECT_TRUE(source.tables.empty());

    query.database = "empty";
    EXPECT_TRUE(sql_tab_options(query).tables.empty()) << "tables not read yet";
    query.source = "c-gone";
    EXPECT_TRUE(sql_tab_options(query).tables.empty());

    tab_t definition = make("d-2", tab_kind_t::DEFINITION);
    EXPECT_TRUE(sql_tab_options(definition).read_only);
    query_frames::forget_all();
}

}  // namespace
