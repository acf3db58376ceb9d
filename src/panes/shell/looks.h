// Looks many panes share: what a tab's connection dot says (a colour and a sentence), and the
// commands of a tab's connection menu.
// UI thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vuzar/theme/color.h"

namespace vornel {

struct query_session_t;

struct link_look_t {
    vuzar::color_t color;
    std::string text;
};

// The first rule that applies: waiting for its connection, lost, connecting, closed, then an open
// link's failed transaction, prepared ids, open transaction, or plain connected.
link_look_t tab_link_look(const query_session_t& session);

// The command names of the tab's connection menu ("-" a divider), by the session's link,
// transaction and prepared ids.
std::vector<std::string_view> connection_menu_rows(const query_session_t& session);

}  // namespace vornel
