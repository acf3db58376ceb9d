// The shortcut editor: a page listing every registered command with its keys, in sections by
// the command's first menu ("File › Recent") and then "General" for commands in no menu, with a
// filter, a key field per command that records new keys, an override mark that removes a user
// override, "Reset all", and a note on each row whose keys clash with another command's.
//
// The page works on the key table's overrides of key set 0 directly. When they changed in a
// frame it reports code 16 under its id (lasting); its owner (the settings dialog) then stores
// keys_overrides in the settings. The owner builds it every frame while it is shown. UI thread.
#pragma once

#include <string_view>

#include "vuzar/boxel/ids.h"

namespace vuzar {

struct ui_t;
struct widget_kind_t;
struct widget_record_t;

// Builds the page under id; name is the script name its parts are named under.
void shortcuts_page(ui_t& ui, id_t id, std::string_view name);

// The page kind's slots: the edits of a frame applied after its input, and the memory freed.
void shortcuts_page_input_end(ui_t& ui, widget_record_t& record);
void shortcuts_page_destroy(void* memory);

// Ids of the page's parts.
id_t p_shortcuts_row_id(id_t page, int64_t command);
id_t p_shortcuts_key_field_id(id_t page, int64_t command);
id_t p_shortcuts_reset_all_id(id_t page);
id_t p_shortcuts_filter_id(id_t page);

extern const widget_kind_t SHORTCUTS_PAGE_KIND;

}  // namespace vuzar
