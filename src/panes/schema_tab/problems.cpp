// Every problem of a schema tab in one list: the last run's error, then the errors, then the
// warnings of the typed SQL, the rebase, the model, the engine checks, the retyped columns and
// the changes the generator did not make. Recomputed on every call (views, nothing copied).
#include "base/message.h"
#include "editor/module.h"
#include "panes/schema_tab/editing.h"
#include "vuzar/input/input.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/popups.h"
#include "vuzar/widgets/rows.h"
#include "vuzar/widgets/widget.h"
#include "zevod/schema_check.h"

namespace vornel {

namespace {

struct place_t {
    std::string_view table;
    std::string_view column;
};

// The table and column of the edited schema whose schema-text line is L.
place_t place_of_line(const zevod::schema_t& schema, int64_t line) {
    if (line <= 0) return {};
    const zevod::schema_table_t* last = nullptr;
    for (const zevod::schema_table_t& t : schema.tables) {
        for (const zevod::schema_column_t& c : t.columns)
            if (c.line == line) return {t.name, c.name};
        if (t.line <= line && (!last || t.line > last->line)) last = &t;
    }
    if (!last) return {};
    return {last->name, {}};
}

bool engine_has_type_problem(const schema_tab_t& state, const zevod::schema_problem_t& p) {
    for (const zevod::schema_problem_t& e : state.engine_problems)
        if (e.kind == zevod::schema_problem_kind_t::TYPE && e.table_index == p.table_index &&
            e.column_index == p.column_index)
            return true;
    return false;
}

void add_pass(std::vector<schema_tab_problem_t>& out, const schema_tab_t& state, bool warnings) {
    auto entry = [&](const zevod::schema_problem_t& p, schema_problem_source_t source, bool placed) {
        schema_tab_problem_t e;
        e.message = p.message;
        e.is_warning = p.is_warning;
        e.source = source;
        if (source == schema_problem_source_t::SQL) e.line = p.line;
        if (placed) {
            place_t at = place_of_line(state.schema, p.line);
            e.table = at.table;
            e.column = at.column;
        }
        out.push_back(e);
    };
    for (const zevod::schema_problem_t& p : state.sql_problems)
        if (p.is_warning == warnings) entry(p, schema_problem_source_t::SQL, false);
    for (const zevod::schema_problem_t& p : state.rebase_problems)
        if (p.is_warning == warnings) entry(p, schema_problem_source_t::REBASE, false);
    for (const zevod::schema_problem_t& p : state.schema.problems) {
        if (p.is_warning != warnings) continue;
        // The engine's wording of the same type problem stays instead, and a type name of the
        // user's own that the engine takes is no problem.
        if (p.is_warning && p.kind == zevod::schema_problem_kind_t::TYPE &&
            (engine_has_type_problem(state, p) ||
             (state.engine_state != tab_engine_state_t::NONE &&
              zevod::p_engine_user_type(state.schema, p, state.engine, state.server_version))))
            continue;
        entry(p, schema_problem_source_t::MODEL, true);
    }
    for (const zevod::schema_problem_t& p : state.engine_problems)
        if (p.is_warning == warnings) entry(p, schema_problem_source_t::ENGINE, true);
    for (const zevod::schema_problem_t& p : state.change_problems)
        if (p.is_warning == warnings) entry(p, schema_problem_source_t::ENGINE, true);
    for (const zevod::schema_problem_t& p : state.retyped)
        if (p.is_warning == warnings) entry(p, schema_problem_source_t::RETYPED, true);
    if (!warnings) return;
    for (const std::string& unmade : state.pending_unmade) {
        schema_tab_problem_t e;
        e.message = unmade;
        e.is_warning = true;
        e.source = schema_problem_source_t::UNMADE;
        out.push_back(e);
    }
}

}  // namespace

std::vector<schema_tab_problem_t> schema_problems(const schema_tab_t& state) {
    std::vector<schema_tab_problem_t> out;
    if (!state.run_error.empty()) {
        schema_tab_problem_t run;
        run.message = state.run_error;
        run.source = schema_problem_source_t::RUN;
        run.line = state.run_error_line;
        out.push_back(run);
    }
    add_pass(out, state, false);
    add_pass(out, state, true);
    return out;
}

std::string schema_problem_place(const tab_t& tab, const schema_tab_problem_t& problem) {
    std::string_view view = tab.new_database ? "Create" : "Alter";
    switch (problem.source) {
        case schema_problem_source_t::RUN:
        case schema_problem_source_t::SQL:
            if (problem.line != 0) return base::message("% line %", view, problem.line);
            return std::string(view);
        case schema_problem_source_t::REBASE:
        case schema_problem_source_t::UNMADE:
            return std::string(view);
        case schema_problem_source_t::MODEL:
        case schema_problem_source_t::ENGINE:
        case schema_problem_source_t::RETYPED:
            if (!problem.column.empty()) return base::message("%.%", problem.table, problem.column);
            if (!problem.table.empty()) return base::message("Table %", problem.table);
            return {};
    }
    return {};
}

vuzar::id_t schema_problem_row_id(int64_t index) {
    return vuzar::id_mix(vuzar::p_id("schematab/problems/row"), index);
}

void build_schema_problems(vuzar::ui_t& ui, tab_t& tab, schema_tab_t& state) {
    const vuzar::id_t popup = vuzar::p_id(SCHEMA_PROBLEMS_POPUP_ID);
    if (vuzar::p_popup(ui.input) != popup || vuzar::p_popup_root(ui, vuzar::POPUP_KIND) == nullptr) return;
    vuzar::popup_begin(ui, 460, 8, 4);
    std::vector<schema_tab_problem_t> problems = schema_problems(state);
    const vuzar::theme_colors_t& colors = vuzar::frame_colors();
    for (size_t i = 0; i < problems.size(); i++) {
        const schema_tab_problem_t& p = problems[i];
        if (i == 0 || p.is_warning != problems[i - 1].is_warning) {
            vuzar::text_decl_t heading = vuzar::one_line_text(vuzar::font_small(true));
            heading.style.color = p.is_warning ? colors.warning : colors.danger;
            heading.script_name = p.is_warning ? "problems/warnings" : "problems/errors";
            vuzar::label(ui, vuzar::p_id(p.is_warning ? "schematab/problems/warnings" : "schematab/problems/errors"),
                         p.is_warning ? "Warnings" : "Errors", heading);
        }
        std::string place = schema_problem_place(tab, p);
        const vuzar::id_t row = schema_problem_row_id((int64_t)i);
        vuzar::row_decl_t decl;
        decl.clickable = !place.empty();
        decl.hover = !place.empty();
        decl.width = vuzar::boxel_grow();
        std::string row_name = base::message("problem/%", (int64_t)i);
        decl.part_name = row_name;
        vuzar::row_begin(ui, row, vuzar::boxel_fit(), decl);
        vuzar::box_decl_t column;
        column.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
        column.width = vuzar::boxel_grow();
        column.gap = 2;
        vuzar::box_begin(ui, vuzar::id_mix(row, 1), column);
        vuzar::text_decl_t message;
        message.options.wrap = vuzar::text_wrap_t::WORDS;
        message.fit = vuzar::text_fit_t::LAYOUT;
        message.width = vuzar::boxel_grow();
        std::string message_name = base::message("problem/%/message", (int64_t)i);
        message.script_name = message_name;
        vuzar::label(ui, vuzar::id_mix(row, 2), p.message, message);
        if (!place.empty()) {
            vuzar::text_decl_t where = vuzar::one_line_text(vuzar::font_small(false));
            where.style.tone = vuzar::text_tone_t::DIM;
            std::string place_name = base::message("problem/%/place", (int64_t)i);
            where.script_name = place_name;
            vuzar::label(ui, vuzar::id_mix(row, 3), place, where);
        }
        vuzar::box_end(ui);
        vuzar::row_end(ui);
    }
    vuzar::popup_end(ui);
}

void go_to_schema_problem(vuzar::ui_t& ui, tab_t& tab, schema_tab_t& state, const schema_tab_problem_t& problem) {
    // The entry's texts are views into the state, which reading may replace.
    std::string table(problem.table);
    std::string place = schema_problem_place(tab, problem);
    int64_t line = problem.line;
    read_typed_schema_sql(tab, state, false);
    if (!table.empty()) {
        state.view = schema_view_t::DIAGRAM;
        if (schema_diagram_hooks.reveal_table) schema_diagram_hooks.reveal_table(tab.id, table);
        return;
    }
    if (place.empty()) return;
    state.view = tab.new_database ? schema_view_t::CREATE : schema_view_t::ALTER;
    if (line != 0) select_editor_line(ui, tab_sql_editor_id(tab), line);
}

}  // namespace vornel
