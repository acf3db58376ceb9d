// Input under a modal layer, in whole frames of the window on the offscreen target: with a dialog,
// a message box, a dropdown's menu or the window's picker open over each pane that takes input
// (the SQL editor, the results grid, the Data sources tree, the diagram, the schema tab's header,
// and the table dialog under the layer), Tabs, Enter, a letter, a click and a right click beside
// the layer and the wheel over the pane change nothing of the pane, and the layer keeps the input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "app/queries.h"
#include "app/schema_tab.h"
#include "app/settings.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "editor/module.h"
#include "editor/text.h"
#include "panes/diagram/canvas.h"
#include "panes/diagram/diagram.h"
#include "panes/diagram/state.h"
#include "panes/pane_frames.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/screen.h"
#include "panes/settings_dialog/settings_dialog.h"
#include "panes/shared/grid.h"
#include "panes/shared/picker.h"
#include "panes/shared/query_pane.h"
#include "panes/shared/results.h"
#include "panes/shell/shell.h"
#include "panes/shop_schema_tab.h"
#include "panes/sources/sources.h"
#include "panes/table_dialog/table_dialog.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/input/gestures.h"
#include "vuzar/input/input.h"
#include "vuzar/widgets/dialogs.h"
#include "vuzar/widgets/dropdown.h"
#include "vuzar/widgets/menus.h"
#include "vuzar/widgets/message_boxes.h"
#include "vuzar/widgets/plain_dialogs.h"
#include "vuzar/widgets/text_fields.h"
#include "vuzar/widgets/widget.h"
#include "zevod/result.h"
#include "zevod/schema_text.h"

namespace modal_input_ui_test {

using namespace vornel;

enum class pane_t { EDITOR, GRID, SOURCES, DIAGRAM, HEADER, TABLE_DIALOG };
enum class modal_t { DIALOG, MESSAGE_BOX, MENU, PICKER };
enum class input_t { TABS, LETTER, WHEEL, CLICK, RIGHT_CLICK, ENTER };

const char* name_of(pane_t p) {
    const char* names[] = {"editor", "grid", "sources tree", "diagram", "schema header", "table dialog"};
    return names[(int)p];
}
const char* name_of(modal_t m) {
    const char* names[] = {"dialog", "message box", "menu", "picker"};
    return names[(int)m];
}
const char* name_of(input_t i) {
    const char* names[] = {"Tab x12", "a letter", "the wheel", "a click", "a right click", "Enter"};
    return names[(int)i];
}

constexpr std::string_view MODEL = "customers\n  id\n  name vc(40)\norders\n  id\n  customer_id -> customers\n";
const std::vector<std::string_view> FRUITS = {"Apple", "Banana", "Cherry"};
int64_t picks = 0;  // the picker's picks

class ModalInput : public pane_test::frames_fixture_t {
  protected:
    static void SetUpTestSuite() {
        frames_fixture_t::SetUpTestSuite();
        use_sources_pane();
        use_results_area();
        use_schema_tab_hooks();
        use_schema_tab_editing();
        use_diagram();
        use_schema_tab_screen();
        use_table_dialog();
    }
    static void TearDownTestSuite() {
        reset_window_hooks();
        query_pane_parts = {};
        query_pane_hooks = {};
        schema_table_dialog_hooks = {};
        offscreen::fixture_t::TearDownTestSuite();
    }
    void SetUp() override {
        frames_fixture_t::SetUp();
        window_size(1100, 700);
        settings.pane = true;
        settings.results_split = 0.4f;
        register_commands(ui);
        // The wheel is routed last in a frame's input, as the frame input does, so that the
        // frame's update sees it.
        k.update = [this] {
            if (wheel_pending) vuzar::input_gesture(ui, wheel);
            wheel_pending = false;
            if (!drop_pending.empty()) {
                vuzar::file_drop_t d;
                d.paths = {drop_pending};
                ui.input.dropped_files.push_back(d);
            }
            drop_pending.clear();
            update_window(ui);
        };
        k.body = [this] {
            build_window(ui);
            // A dropdown at the window's foot, in the table dialog while that is open: its menu
            // is the popup over the pane.
            const bool in_dialog = vuzar::p_dialog_open(ui, table_dialog_id());
            if (in_dialog) vuzar::layer_push(ui, table_dialog_id());
            vuzar::box_at_decl_t at;
            at.rect = {8, k.height - 40, 0, 0};
            vuzar::box_at_begin(ui, vuzar::p_id("test/at"), at);
            vuzar::dropdown_decl_t d;
            d.name = "fruit";
            vuzar::dropdown(ui, fruit, FRUITS, 0, d);
            vuzar::box_at_end(ui);
            if (in_dialog) vuzar::layer_pop(ui);
            build_modal();
        };
    }
    // Everything a case opened, closed and forgotten; a frame of the empty window first, so that
    // the input keeps no scroll state of a forgotten pane.
    void TearDown() override {
        while (vuzar::p_top_layer(ui.input) != 0) vuzar::layer_close(ui);
        open_tabs.clear();
        active_tab = -1;
        connection_sessions.clear();
        frame();
        clear_table_form(table_form);
        forget_query("t1");
        forget_editor("edit#t1");
        pane_test::close_shop_schema_tab();
        source_tree = {};
        source_menu_target = {};
    }

    const vuzar::id_t fruit = vuzar::p_id("test/fruit");
    const vuzar::id_t dialog_id = vuzar::p_id("test/dialog");
    const vuzar::id_t field_id = vuzar::p_id("test/dialog/field");
    const vuzar::id_t box_id = vuzar::p_id("test/box");
    vuzar::dialog_t dialog;
    vuzar::edit_t field;
    vuzar::gesture_t wheel;
    bool wheel_pending = false;
    std::string drop_pending;  // a file dropped on the window in the next frame's input

    // The kit's dialog with a field and the message box, built over whatever is open.
    void build_modal() {
        vuzar::dialog_options_t o;
        o.width = 300;
        o.closable = true;
        o.escape_closes = true;
        o.name = "test_dialog";
        if (dialog.id == dialog_id && vuzar::dialog_begin(ui, dialog_id, dialog, "Options", o).open) {
            vuzar::dialog_body_begin(ui, 8, 16);
            vuzar::search_field(ui, field_id, field, "Filter", nullptr, true, 0, -1, vuzar::boxel_grow(), 0, false,
                                "test_dialog/field");
            vuzar::dialog_body_end(ui);
            vuzar::dialog_end(ui);
        }
        if (dialog.id == box_id) {
            vuzar::message_box_options_t m;
            m.message = "Discard the changes?";
            m.accept = "Discard";
            m.cancel = "Keep";
            vuzar::dialog_options_t b;
            b.width = 300;
            b.name = "test_box";
            vuzar::message_box(ui, box_id, dialog, "Discard?", m, b);
        }
    }

    void frame() {
        k.frame(1.0 / 60);
        vuzar::frame_draw(ui);
    }
    void settle(int n = 8) {
        for (int i = 0; i < n; i++) frame();
    }
    vuzar::rect_t rect_of(vuzar::id_t id) {
        const vuzar::control_t* c = control(id);
        EXPECT_NE(c, nullptr);
        return c ? c->rect : vuzar::rect_t{};
    }
    vuzar::rect_t rect_named(std::string_view name) {
        for (const vuzar::control_t& c : ui.input.controls)
            if (c.script_name == name) return c.rect;
        ADD_FAILURE() << "no control named " << name;
        return {};
    }
    void click_at(float x, float y, uint32_t button = vuzar::KEY_MOUSE_LEFT) {
        k.button(true, x, y, button);
        frame();
        k.button(false, x, y, button);
        frame();
    }

    // ---- The panes ----

    static void add_library() {
        connection_session_t& c =
            add_connection("Lib", zevod::engine_t::SQLITE, "", 0, "", "", true, true, false, "c-2");
        c.state = connection_state_t::CONNECTED;
        c.server_databases = {"main"};
        connection_database_t d;
        d.name = "main";
        d.tables_read = true;
        for (int i = 0; i < 60; i++) {
            zevod::table_t table;
            table.name = i == 0 ? "loans" : "t" + std::to_string(i);
            d.tables.push_back(table);
        }
        c.catalog.push_back(d);
        expand_source_row("src#c-2");
        expand_source_row("db#c-2#main");
    }
    // A connected SQLite connection "Lib" with 60 tables, "loans" first, shown expanded in the
    // Data sources. A query tab with 80 lines in its editor and a result of 60 rows in its grid.
    void open_query_window() {
        connection_sessions.clear();
        add_library();
        open_query_tab();
        std::string sql = "SELECT 1;\n";
        for (int i = 0; i < 80; i++) sql += "-- line\n";
        set_editor_text("edit#t1", sql);
        query_session_t& s = query_session("t1");
        s.connection_id = "c-2";
        s.results.emplace_back();
        query_result_t& r = s.results[0];
        for (const char* name : {"id", "title"}) {
            zevod::result_column_t column;
            column.name = name;
            column.type_name = "text";
            column.value_kind = zevod::value_kind_t::TEXT;
            r.result.columns.push_back(column);
        }
        for (int i = 0; i < 60; i++) {
            zevod::append_result_row(r.result);
            zevod::append_result_cell(r.result, std::to_string(i));
            zevod::append_result_cell(r.result, "title " + std::to_string(i));
            r.result.row_count++;
        }
        arrange_result_rows(r);
        measure_result_columns(r);
        s.active_result = 0;
    }
    void open_schema_window(schema_view_t view) {
        pane_test::open_shop_schema_tab();
        add_library();
        schema_tab_t& state = schema_tab_state("t1");
        state.schema = zevod::parse_schema(MODEL, {false, false});
        state.saved_schema = zevod::parse_schema(MODEL, {false, false});
        state.view = view;
    }

    // Where the clicks and the wheel go: a point of the pane beside the layer.
    std::pair<float, float> target(pane_t pane) {
        vuzar::rect_t r;
        switch (pane) {
            case pane_t::EDITOR:
                r = rect_of(p_editor_text_id("edit#t1"));
                break;
            case pane_t::GRID:
                r = rect_of(vuzar::p_id("grid#t1#0"));
                break;
            case pane_t::SOURCES:
                r = rect_named("tbl#c-2#main#loans");
                break;
            case pane_t::DIAGRAM:
                r = rect_of(DIAGRAM_CANVAS_ID);
                break;
            case pane_t::HEADER:
                r = rect_named("schema_view/0");
                break;
            case pane_t::TABLE_DIALOG:
                r = rect_of(table_name_field_id());
                break;
        }
        // The tree's rows run under the picker's wide dialog: their right end lies beside it.
        if (pane == pane_t::SOURCES) return {r.x + r.w - 12, r.y + 10};
        return {r.x + 12, r.y + 10};
    }

    // Everything the panes keep that input could change, as one text.
    std::string pane_state() {
        std::string out;
        auto add = [&](std::string_view what, const std::string& value) {
            out += what;
            out += '=';
            out += value;
            out += '\n';
        };
        if (const editor_t* e = find_editor("edit#t1")) {
            add("editor", e->text + " " + std::to_string(e->cursor) + ":" + std::to_string(e->anchor) + " " +
                              std::to_string(e->scroll.position[0]) + "," + std::to_string(e->scroll.position[1]));
        }
        if (const query_session_t* s = find_query_session("t1"); s && !s->results.empty()) {
            const query_result_t& r = s->results[0];
            add("grid", std::to_string(s->anchor_row) + "," + std::to_string(s->anchor_column) + " " +
                            std::to_string(s->cursor_row) + "," + std::to_string(s->cursor_column) + " sort " +
                            std::to_string(r.sort_column) + (r.sort_descending ? "v" : "^") + " " +
                            std::to_string(r.scroll.position[0]) + "," + std::to_string(r.scroll.position[1]));
            add("grid menu", vuzar::p_menu_open(ui, p_grid_menu_id()) ? "open" : "shut");
        }
        std::string rows;
        for (const std::string& r : expanded_source_rows()) rows += r + ";";
        add("sources", rows + " " + source_menu_target.connection + "/" + source_menu_target.database + "/" +
                           source_menu_target.table + " " + std::to_string(source_tree.scroll.position[1]) + " " +
                           std::to_string(source_tree.focus_row) + " " + source_filter.bytes);
        if (const diagram_state_t* d = find_diagram_state("t1")) {
            add("diagram", std::to_string(d->zoom) + " " + std::to_string(d->pan_x) + "," + std::to_string(d->pan_y) +
                               " " + std::to_string(d->positions_version) + " " + d->drag_name +
                               (d->panning ? " panning" : ""));
        }
        if (const schema_tab_t* s = find_schema_tab("t1")) add("view", std::to_string((int)s->view));
        if (vuzar::p_dialog_open(ui, table_dialog_id())) {
            std::string columns;
            for (const column_form_t& c : table_form.columns) columns += c.name + ",";
            add("table dialog", table_form.name_edit.bytes + " " + columns + " tab " +
                                    std::to_string((int)table_form.tab) + (table_form.confirm_delete ? " armed" : ""));
        }
        return out;
    }

    // Opens the pane under test and puts the focus in it where it takes the focus.
    void open_pane(pane_t pane) {
        switch (pane) {
            case pane_t::EDITOR:
            case pane_t::GRID:
            case pane_t::SOURCES:
                open_query_window();
                break;
            case pane_t::DIAGRAM:
            case pane_t::HEADER:
                open_schema_window(schema_view_t::DIAGRAM);
                break;
            case pane_t::TABLE_DIALOG:
                open_schema_window(schema_view_t::DIAGRAM);
                break;
        }
        settle();
        if (pane == pane_t::TABLE_DIALOG) {
            open_table_dialog(ui, open_tabs[0], tab_schema("t1"), "orders", false, 0, 0);
            settle();
            ASSERT_TRUE(vuzar::p_dialog_open(ui, table_dialog_id()));
        }
        if (pane != pane_t::HEADER) {
            const auto [x, y] = target(pane);
            click_at(x, y);
            settle(2);
        }
    }

    // ---- The layers ----

    vuzar::id_t layer_of(modal_t modal) {
        switch (modal) {
            case modal_t::DIALOG:
                return dialog_id;
            case modal_t::MESSAGE_BOX:
                return box_id;
            case modal_t::MENU:
                return vuzar::p_menu_popup_id(fruit);
            case modal_t::PICKER:
                return picker_dialog_id();
        }
        return 0;
    }
    void open_modal(modal_t modal) {
        // A pane's own menu, opened by a right press that went on past a closing popup.
        while (vuzar::p_popup(ui.input) != 0) vuzar::layer_close(ui);
        switch (modal) {
            case modal_t::DIALOG:
                vuzar::dialog_open(ui, dialog_id, dialog, field_id);
                break;
            case modal_t::MESSAGE_BOX:
                vuzar::message_box_open(ui, box_id, dialog);
                break;
            case modal_t::MENU: {
                const vuzar::rect_t r = rect_of(fruit);
                click_at(r.x + 10, r.y + 5);
                break;
            }
            case modal_t::PICKER: {
                picker_t p;
                p.title = "Go to table";
                p.placeholder = "Table";
                p.items = [] { return std::vector<picker_item_t>{{"boxes", "Lib · main"}, {"taxes", "Lib · main"}}; };
                p.pick = [](int64_t) { picks++; };
                open_picker(ui, p);
                break;
            }
        }
        settle(3);
    }
    bool built(vuzar::id_t id) const {
        for (const vuzar::widget_record_t& r : ui.widgets.records)
            if (r.id == id) return true;
        return false;
    }
    bool modal_open(modal_t modal) { return vuzar::p_top_layer(ui.input) == layer_of(modal); }

    void give(input_t input, pane_t pane, modal_t modal) {
        const auto [x, y] = target(pane);
        switch (input) {
            case input_t::TABS:
                for (int i = 0; i < 12 && modal_open(modal); i++) {
                    k.key(vuzar::KEY_TAB);
                    frame();
                }
                break;
            case input_t::LETTER:
                vuzar::platform_add_event(kit_test::kit_frames_t::event_of('X', true));
                vuzar::platform_add_event(key_test::typed('x'));
                vuzar::platform_add_event(kit_test::kit_frames_t::event_of('X', false));
                frame();
                break;
            case input_t::WHEEL:
                wheel = {};
                wheel.x = x;
                wheel.y = y;
                wheel.dy = -120;
                wheel.precision = 1;
                wheel_pending = true;
                frame();
                break;
            case input_t::CLICK:
                click_at(x, y);
                break;
            case input_t::RIGHT_CLICK:
                click_at(x, y, vuzar::KEY_MOUSE_RIGHT);
                break;
            case input_t::ENTER:
                k.key(vuzar::KEY_ENTER);
                frame();
                break;
        }
        settle(2);
    }
};

// Whether the layer closes on the input. A popup is not modal: a press beside it, Tab and a pick
// close it; a message box closes once answered, and the picker once it picked.
bool closes(modal_t modal, input_t input) {
    switch (modal) {
        case modal_t::DIALOG:
            return false;
        case modal_t::MESSAGE_BOX:
            return input == input_t::ENTER;
        case modal_t::MENU:
            return input == input_t::TABS || input == input_t::CLICK || input == input_t::RIGHT_CLICK ||
                   input == input_t::ENTER;
        case modal_t::PICKER:
            return input == input_t::ENTER;
    }
    return false;
}

TEST_F(ModalInput, NothingUnderAModalLayerTakesInput) {
    const pane_t panes[] = {pane_t::EDITOR,  pane_t::GRID,   pane_t::SOURCES,
                            pane_t::DIAGRAM, pane_t::HEADER, pane_t::TABLE_DIALOG};
    const modal_t modals[] = {modal_t::DIALOG, modal_t::MESSAGE_BOX, modal_t::MENU, modal_t::PICKER};
    const input_t inputs[] = {input_t::TABS,  input_t::LETTER,      input_t::WHEEL,
                              input_t::CLICK, input_t::RIGHT_CLICK, input_t::ENTER};
    for (const pane_t pane : panes) {
        for (const modal_t modal : modals) {
            SCOPED_TRACE(std::string(name_of(modal)) + " over the " + name_of(pane));
            open_pane(pane);
            if (HasFatalFailure()) return;
            for (const input_t input : inputs) {
                SCOPED_TRACE(name_of(input));
                if (!modal_open(modal)) open_modal(modal);
                ASSERT_TRUE(modal_open(modal));
                const std::string before = pane_state();
                const int64_t picked = picks;
                give(input, pane, modal);
                // The letter typed into the picker's filter keeps both rows. A right press beside a popup closes it and
                // goes on to what lies under the pointer, so that its own menu opens at once.
                if (!(modal == modal_t::MENU && input == input_t::RIGHT_CLICK)) {
                    EXPECT_EQ(pane_state(), before);
                }
                EXPECT_EQ(modal_open(modal), !closes(modal, input));
                if (modal_open(modal) && modal != modal_t::MENU) {
                    const vuzar::control_t* f = control(ui.input.focus_id);
                    ASSERT_NE(f, nullptr) << "the layer keeps a focused control";
                    EXPECT_EQ(f->layer, layer_of(modal));
                }
                if (modal == modal_t::MESSAGE_BOX && input == input_t::ENTER) {
                    EXPECT_FALSE(vuzar::p_dialog_open(ui, box_id)) << "Enter answers the box";
                }
                if (modal == modal_t::PICKER) {
                    EXPECT_EQ(picks - picked, input == input_t::ENTER ? 1 : 0);
                }
            }
            // With the layer gone the same wheel reaches the pane.
            if (pane != pane_t::HEADER && pane != pane_t::TABLE_DIALOG) {
                while (vuzar::p_top_layer(ui.input) != 0) vuzar::layer_close(ui);
                settle(2);
                const std::string before = pane_state();
                give(input_t::WHEEL, pane, modal);
                EXPECT_NE(pane_state(), before) << "with no layer open the wheel reaches the pane";
            }
            TearDown();
            field.bytes.clear();
            dialog = {};
        }
    }
}

// Keys of the commands that switch, close or open tabs wait while a dialog is open, the menu bar's
// Alt keys open nothing, and a file dropped on the dialog opens no tab: the tabs stay as they were
// and the dialog stays built, never left open behind another tab.
TEST_F(ModalInput, TabCommandKeysAndDropsWaitWhileADialogIsOpen) {
    struct key_t {
        const char* what;
        uint32_t code;
        uint8_t modifiers;
    };
    const key_t keys[] = {
        {"ctrl Tab", vuzar::KEY_TAB, vuzar::MOD_CTRL},
        {"shift ctrl Tab", vuzar::KEY_TAB, vuzar::MOD_CTRL | vuzar::MOD_SHIFT},
        {"ctrl ]", ']', vuzar::MOD_CTRL | vuzar::MOD_SHIFT},
        {"ctrl 2", '2', vuzar::MOD_CTRL},
        {"ctrl 9", '9', vuzar::MOD_CTRL},
        {"ctrl W", 'W', vuzar::MOD_CTRL},
        {"ctrl T", 'T', vuzar::MOD_CTRL},
        {"shift ctrl T", 'T', vuzar::MOD_CTRL | vuzar::MOD_SHIFT},
        {"alt V (the View menu of the bar)", 'V', vuzar::MOD_ALT},
    };
    const std::string sql_file = testing::TempDir() + "modal_input_" + std::to_string(getpid()) + ".sql";
    {
        std::ofstream out(sql_file);
        out << "SELECT 2;\n";
    }
    for (const bool table : {true, false}) {
        SCOPED_TRACE(table ? "the table dialog" : "Settings");
        open_schema_window(schema_view_t::DIAGRAM);
        tab_t query;
        query.id = "t2";
        query.name = "Query 2";
        open_tabs.push_back(query);
        settle();
        const vuzar::id_t id = table ? table_dialog_id() : vuzar::p_id("settings");
        if (table) {
            open_table_dialog(ui, open_tabs[0], tab_schema("t1"), "orders", false, 0, 0);
        } else {
            settings_dialog_open(ui);
        }
        settle(3);
        for (const key_t& key : keys) {
            SCOPED_TRACE(key.what);
            k.key(key.code, key.modifiers);
            frame();
            frame();
            EXPECT_EQ(open_tabs.size(), 2u);
            EXPECT_EQ(active_tab, 0);
            EXPECT_EQ(vuzar::p_top_layer(ui.input), id);
            EXPECT_TRUE(built(id)) << "the dialog is still built";
        }
        // A file dropped on the dialog opens no tab under it.
        drop_pending = sql_file;
        frame();
        frame();
        EXPECT_EQ(open_tabs.size(), 2u) << "a dropped file";
        EXPECT_EQ(vuzar::p_top_layer(ui.input), id) << "a dropped file";
        EXPECT_TRUE(built(id)) << "a dropped file";
        // With the dialog closed the same keys work.
        while (vuzar::p_top_layer(ui.input) != 0) vuzar::layer_close(ui);
        k.key(vuzar::KEY_TAB, vuzar::MOD_CTRL);
        frame();
        EXPECT_EQ(active_tab, 1) << "ctrl Tab with no dialog";
        k.key('V', vuzar::MOD_ALT);
        frame();
        frame();
        EXPECT_NE(vuzar::p_popup(ui.input), 0u) << "alt V with no dialog";
        while (vuzar::p_top_layer(ui.input) != 0) vuzar::layer_close(ui);
        drop_pending = sql_file;
        frame();
        EXPECT_EQ(open_tabs.size(), 3u) << "a dropped file with no dialog";
        TearDown();
    }
    std::remove(sql_file.c_str());
}

}  // namespace
