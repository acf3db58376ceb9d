// The application's own colours, used by its panes (diagram, schema tab, grid, sources tree) in
// addition to the UI kit's interface colours. The record is registered with the theme at
// start-up, before the theme file is read; the theme file fills it by member name from its
// [app.dark] and [app.light] sections, and the start of every frame copies the active mode's
// record over vornel_colors().
#pragma once

#include <cstddef>

#include "vuzar/theme/theme.h"

namespace vornel {

// clang-format off
#define VORNEL_APP_COLORS(X) \
    X(canvas) X(dot) X(edge) X(ok) X(added) X(removed) X(changed) X(added_tint) X(removed_tint) \
    X(changed_tint) X(transaction) X(table_name) X(column_name) X(database_name) X(connection_name) \
    X(type_name) X(schema_flag) X(reference_name) X(key) X(comment) X(table_background) \
    X(table_heading) X(table_heading_text) X(box_border) X(row_hover) X(accent_text) X(source_1) \
    X(source_2) X(source_3) X(source_4)
// clang-format on

struct vornel_colors_t {
#define VORNEL_MEMBER(name) vuzar::color_t name;
    VORNEL_APP_COLORS(VORNEL_MEMBER)
#undef VORNEL_MEMBER
};
static_assert(sizeof(vornel_colors_t) == 30 * sizeof(vuzar::color_t), "vornel_colors_t holds 30 colours");

inline constexpr vuzar::color_member_t VORNEL_COLOR_MEMBERS[] = {
#define VORNEL_MEMBER(name) {#name, offsetof(vornel_colors_t, name)},
    VORNEL_APP_COLORS(VORNEL_MEMBER)
#undef VORNEL_MEMBER
};

// The one record the panes read (UI thread only).
vornel_colors_t& vornel_colors();

// Registers vornel_colors() with the theme, with no deriving procedure: colours a theme leaves
// out stay transparent black. Once, before any theme file is loaded.
void register_vornel_colors();

}  // namespace vornel
