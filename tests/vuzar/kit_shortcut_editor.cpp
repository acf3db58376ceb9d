// The kit host's scene "shortcut_editor": the shortcut editor's page in a dialog over a small
// registry of commands in menus (so the window also shows them in its menu bar) and two that
// clash ("g" starts "g g"). Key fields are named "shortcuts/<command>", the filter
// "shortcuts/filter" and "Reset all" "shortcuts/reset_all"; "changes" counts the page's reports
// of a change (code 16).
#include "base/message.h"
#include "kit_scenes.h"
#include "vuzar/input/commands.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/dialogs.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/shortcuts.h"

namespace vuzar {

namespace {

void run_nothing(const command_args_t&) {}

void scene_shortcut_editor(ui_t& ui, kit_context_t&) {
    static dialog_t dialog;
    const id_t id = p_id("shortcut-editor", 0);
    static bool started = false;
    if (!started) {
        started = true;
        command(ui, {.name = "file.open", .label = "&Open…", .menus = "&File", .keys = "cmd O", .run = run_nothing});
        command(ui, {.name = "file.save", .label = "&Save", .menus = "&File", .keys = "cmd S", .run = run_nothing});
        command(ui, {.name = "edit.copy", .label = "&Copy", .menus = "&Edit", .keys = "cmd C", .run = run_nothing});
        command(ui,
                {.name = "edit.copy-path", .label = "Copy &Path", .menus = "&Edit/&Special;&File", .run = run_nothing});
        command(ui, {.name = "go.top", .label = "Go to Top", .keys = "g", .run = run_nothing});
        command(ui, {.name = "go.line", .label = "Go to Line", .keys = "g g", .run = run_nothing});
        dialog_open(ui, id, dialog, 0);
    }
    static int64_t changes = 0;
    const id_t page = p_id("shortcuts", 0);
    if (p_report(ui.input, page, report_code::VALUE_CHANGED) != nullptr) changes++;
    kit_column_begin(ui, "shortcut editor", 8);
    text_decl_t text;
    text.script_name = "changes";
    label(ui, p_id("changes", 0), base::message("changes: %", changes), text);
    box_end(ui);

    dialog_options_t options;
    options.width = 560;
    options.max_height = 640;
    options.divider = true;
    options.name = "shortcut-editor";
    if (!dialog_begin(ui, id, dialog, "Keyboard shortcuts", options).open) return;
    dialog_body_begin(ui, 8, 16);
    shortcuts_page(ui, page, "shortcuts");
    dialog_body_end(ui);
    dialog_end(ui);
}

kit_scene_registrar_t shortcut_editor_scene("shortcut_editor", scene_shortcut_editor);

}  // namespace

}  // namespace vuzar
