// What a schema tab test sets up before it and forgets after it: the app's hooks, the settings
// folder, the activity record, the open tabs with their editors and the UI, as the app holds them
// for the schema tab and its query sessions.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "app/activity.h"
#include "app/definitions.h"
#include "app/files.h"
#include "app/query_frames.h"
#include "app/startup.h"
#include "app/workspace.h"
#include "base/clock.h"
#include "editor/module.h"
#include "panes/query_actions.h"
#include "panes/schema_tab/editing.h"
#include "support/patience.h"
#include "vuzar/ui.h"

namespace schema_tab_hooks {

inline void set_up() {
    ASSERT_TRUE(vornel::take_settings_dir().ok);
    query_frames::forget_all();
    vornel::free_activity();
    vornel::take_notifications();
    vornel::reset_tab_hooks();
    vornel::use_editor_hooks();
    vornel::use_schema_tab_hooks();
    vornel::use_schema_tab_editing();
}

inline void tear_down(vuzar::ui_t& ui) {
    using namespace vornel;
    for (tab_t& t : open_tabs) {
        forget_schema_tab(t.id);
        forget_schema_editor_lists(t.id);
        forget_editor(tab_sql_editor_id(t));
        forget_editor(schema_review_editor_id(t));
        forget_editor(schema_create_editor_id(t));
    }
    open_tabs.clear();
    active_tab = -1;
    production_prompt = {};
    vuzar::ui_destroy(ui);
    query_frames::forget_all();
    free_activity();
    reset_tab_hooks();
    command_hooks = command_hooks_t{};
    definition_hooks = definition_hooks_t{};
    workspace_hooks = workspace_hooks_t{};
    reset_app_hooks();
}

// `frame` run, a pause between, until `done` holds (at most test::PATIENCE_MS). Gives `done`.
inline bool frames_until(const std::function<void()>& frame, const std::function<bool()>& done) {
    int64_t until = base::monotonic_ms() + test::PATIENCE_MS;
    for (;;) {
        frame();
        if (done()) return true;
        if (base::monotonic_ms() > until) return false;
        usleep(2000);
    }
}

}  // namespace schema_tab_hooks
