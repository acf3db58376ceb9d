#include "panes/shared/editing.h"

#include "app/colors.h"
#include "app/settings.h"
#include "app/tabs.h"
#include "panes/shared/theme.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme_mode.h"

namespace vornel {

editor_options_t tab_editor_options(const tab_t& tab, editor_language_t language, bool read_only) {
    // Read each call, so a theme switch shows on the next frame.
    const vuzar::theme_colors_t& t = vuzar::frame_colors();
    const vornel_colors_t& a = vornel_colors();
    editor_options_t o;
    o.language = language;
    o.read_only = read_only;
    o.rules = tab_sql_rules(&tab);
    o.inks = {t.text,      a.comment,   a.reference_name, a.type_name, a.schema_flag,
              a.type_name, a.type_name, a.table_name,     t.text_dim};
    o.number_ink = t.text_hint;
    o.number_problem_inks = {t.danger, t.warning};
    o.selection_ink = t.text_selection;
    o.caret_ink = t.caret;
    o.underline_inks = {t.danger, t.warning};
    o.outline_ink = vuzar::color_with_alpha(a.ok, 0.55f);
    o.kind_inks = {a.table_name, a.column_name, a.schema_flag};
    o.font = code_font(13, 0);
    o.small_font = code_font(12, 0);
    // Already scaled: the editor takes it as it is.
    o.line_height = 20.0f * vuzar::platform_window().scale * vuzar::ui_zoom();
    o.word_wrap = settings.word_wrap;
    o.script_name = "editor";
    o.outline_from = -1;
    o.outline_to = -1;
    return o;
}

}  // namespace vornel
