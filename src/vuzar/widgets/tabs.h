// Tab strips: a row of tabs, one per text, the chosen one marked, switching between views of one
// panel. Plain tabs underline the chosen tab over a divider along the strip; pills fill it. A tab
// may carry a small badge text after its title and an override mark before it.
//
// Tabs are a choice bar's close relatives: the same cell ids (p_choice_cell_id), the same arrow
// keys (cell_group_event), the same reports (code 2 with the index under the strip's id, then
// code 1 under the tab's) and the same width rule for alternate texts. The strip keeps nothing:
// the owner passes the chosen index every build.
//
// Callers: dialogs build strips every frame; the input layer calls the kinds' slots. UI thread
// only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

inline constexpr int64_t TAB_STYLE_PLAIN = 0;
inline constexpr int64_t TAB_STYLE_PILL = 1;

// A tab's config flags.
namespace tab_flags {
inline constexpr uint64_t PILL = 1;
inline constexpr uint64_t OVERRIDDEN = 2;
}  // namespace tab_flags

// One strip, height UI units tall. Badges, marks, tooltips and alternates may be shorter than the
// texts; a chosen index outside the texts marks no tab.
void tab_strip(ui_t& ui, id_t id, std::span<const std::string_view> texts, int64_t chosen,
               std::span<const std::string_view> badges, std::span<const bool> overridden, int64_t style,
               std::span<const std::string_view> tooltips, bool enabled, float height, std::string_view part_base,
               std::span<const std::string_view> alternates = {});

// The kinds' slots. tab_fill_seen stops with "a tab without its label" when the title was not
// laid out.
void draw_tab_strip(ui_t& ui, widget_record_t& record, rect_t rect);
void draw_tab(ui_t& ui, widget_record_t& record, rect_t rect);
void tab_text(ui_t& ui, widget_record_t& label, rect_t rect);
// The ink of a tab's title (or badge) for the tab's control state and look.
ink_t p_tab_ink(uint8_t control_state, bool pill, bool badge);
void tab_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect);
widget_stays_t tab_stays_in(const widget_record_t& record);

extern const widget_kind_t TAB_STRIP_KIND;
extern const widget_kind_t PILL_TAB_STRIP_KIND;
extern const widget_kind_t TAB_KIND;

}  // namespace vuzar
