// Scene "editor": the SQL editor as its hosts will drive it (update, then build, every frame),
// with the options they fill (the theme's mono font at 13 and 12, rows 20 px high, the theme's
// and the application's colours), a fixed completion source, problems on lines 2 and 4 and the
// statement at the caret outlined. A "wrap" button switches word wrap; the report line shows
// the caret's line and column and how many bytes are selected.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/colors.h"
#include "base/message.h"
#include "editor/drawing.h"
#include "editor/input.h"
#include "editor/syntax.h"
#include "kit_scenes.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"

namespace vuzar {

namespace {

constexpr std::string_view EDITOR_ID = "edit#kit";

// The application's colours of the theme's mode, read from the theme file's [app.light] or
// [app.dark] section (the kit host registers no application colours of its own).
vornel::vornel_colors_t app_colors(const std::string& source, bool light) {
    static vornel::vornel_colors_t colors[2];
    static bool read[2] = {false, false};
    vornel::vornel_colors_t& out = colors[light ? 1 : 0];
    if (read[light ? 1 : 0]) return out;
    read[light ? 1 : 0] = true;
    std::ifstream file(source + "/assets/themes/vornel.theme");
    const std::string section = light ? "[app.light]" : "[app.dark]";
    bool inside = false;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line[0] == '[') {
            inside = line == section;
            continue;
        }
        const size_t eq = line.find('=');
        if (!inside || eq == std::string::npos) continue;
        auto trim = [](std::string_view s) {
            while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
            return s;
        };
        std::span<uint8_t> record(reinterpret_cast<uint8_t*>(&out), sizeof(out));
        theme_set_color(record, vornel::VORNEL_COLOR_MEMBERS, trim(std::string_view(line).substr(0, eq)),
                        trim(std::string_view(line).substr(eq + 1)));
    }
    return out;
}

bool suggest_names(void*, const vornel::suggest_context_t& context, std::string_view, bool,
                   std::vector<vornel::suggestion_t>& entries) {
    using vornel::suggestion_kind_t;
    if (context.after_dot) {
        for (const char* column : {"id", "name", "email"})
            entries.push_back({column, "", suggestion_kind_t::COLUMN, ""});
        return true;
    }
    for (const char* table : {"orders", "users"}) entries.push_back({table, "table", suggestion_kind_t::TABLE, ""});
    for (const char* word : {"DELETE", "FROM", "INSERT", "SELECT", "UPDATE", "WHERE"})
        entries.push_back({word, "", suggestion_kind_t::KEYWORD, ""});
    return true;
}

const std::string_view TABLES[] = {"orders", "users"};

struct scene_state_t {
    bool wrap = false;
    std::vector<vornel::editor_problem_t> problems{
        {2, "Column \"nme\" does not exist", false},
        {4, "The table has no primary key", true},
        {4, "A second note on the same line", true},
    };
};

vornel::editor_options_t kit_editor_options(const scene_state_t& state, const std::string& source) {
    const theme_colors_t& theme = frame_colors();
    const vornel::vornel_colors_t app = app_colors(source, theme_light());
    const float s = ui_scale();
    vornel::editor_options_t o;
    o.language = vornel::editor_language_t::SQL;
    o.inks = {theme.text,    app.comment,   app.reference_name, app.type_name, app.schema_flag,
              app.type_name, app.type_name, app.table_name,     theme.text_dim};
    o.number_ink = theme.text_hint;
    o.number_problem_inks = {theme.danger, theme.warning};
    o.selection_ink = theme.text_selection;
    o.caret_ink = theme.caret;
    o.underline_inks = {theme.danger, theme.warning};
    o.outline_ink = app.ok;
    o.outline_ink.a = 0.55f;
    o.kind_inks = {app.table_name, app.column_name, app.schema_flag};
    const std::string_view mono = theme_mono_font_name();
    o.font = font_get(mono, (int64_t)(13 * s), 0, font_kind_t::MONO);
    o.small_font = font_get(mono, (int64_t)(12 * s), 0, font_kind_t::MONO);
    o.line_height = 20 * s;
    o.tables = TABLES;
    o.rules = zevod::ENGINES[zevod::engine_t::POSTGRES].rules;
    o.problems = state.problems;
    o.suggest = suggest_names;
    o.word_wrap = state.wrap;
    o.script_name = "editor";
    return o;
}

void scene_editor(ui_t& ui, kit_context_t& context) {
    static scene_state_t state;
    const float s = ui_scale();
    if (p_clicked(ui.input, p_id("wrap", 0))) state.wrap = !state.wrap;

    vornel::editor_options_t options = kit_editor_options(state, context.source);
    vornel::update_editor(ui, EDITOR_ID, options);
    // The query pane outlines the statement at the caret.
    const vornel::editor_statement_t statement = vornel::editor_statement_at(EDITOR_ID, false);
    const std::string_view text = vornel::editor_text(EDITOR_ID);
    if (!statement.text.empty()) {
        options.outline_from = statement.text.data() - text.data();
        options.outline_to = options.outline_from + (int64_t)statement.text.size();
    }
    const vornel::editor_position_t at = vornel::editor_cursor_position(EDITOR_ID);
    const int64_t selected = (int64_t)vornel::editor_selection(EDITOR_ID).size();
    context.report = base::message("line % column %, % selected", at.line, at.column, selected);

    box_decl_t column;
    column.direction = boxel_direction_t::TOP_TO_BOTTOM;
    column.width = boxel_grow();
    column.height = boxel_grow();
    column.padding = {12, 12, 12, 12};
    column.gap = 8;
    box_begin(ui, p_id("editor-scene", 0), column);
    button(ui, p_id("wrap", 0), state.wrap ? "Wrap on" : "Wrap off", true, state.wrap, false, nullptr, 0, 0, false,
           false, {}, false, "wrap");
    box_decl_t frame;
    frame.width = boxel_grow();
    frame.height = boxel_grow();
    box_begin(ui, p_id("editor-frame", 0), frame);
    set_look(ui, look_of(frame_colors().field_bg, frame_colors().control_border, {}, {s, s, s, s}));
    vornel::build_editor(ui, EDITOR_ID, options);
    box_end(ui);
    kit_report_line(ui, context);
    box_end(ui);
}

// The same editor opened on a text with problem lines and a line too long for the view.
void scene_editor_text(ui_t& ui, kit_context_t& context) {
    static bool opened = false;
    if (!opened) {
        opened = true;
        vornel::set_editor_text(
            EDITOR_ID,
            "select id, nme from users\n"
            "where id = 1;\n"
            "\n"
            "create table notes (body text);\n"
            "select o.id, o.total, u.name, u.email from orders o join users u on u.id = "
            "o.user_id where o.total > 100 and u.email like '%@example.com' order by o.total desc;\n"
            "/* the end */\n");
        vornel::select_editor_text(EDITOR_ID, 30, 30);
    }
    scene_editor(ui, context);
}

kit_scene_registrar_t editor_scene("editor", scene_editor);
kit_scene_registrar_t editor_text_scene("editor_text", scene_editor_text);
kit_scene_registrar_t editor_complete_scene("editor_complete", scene_editor);

}  // namespace

}  // namespace vuzar
