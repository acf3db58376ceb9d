// App-side statement replies: QUERY and SCRIPT requests the app sends on its own account (request
// ids counting down from -1) rather than for a query tab. The reply dispatch offers each such reply
// to the name-case read, then to the definition tabs, then to the schema review's check, then to
// the Table info dialog, which takes every one left, its own or not. So the name-case read, the
// review's check and the dialog's sections must stay the only app-side statements: submit_activity
// stops a debug build on any other.
//
// Callers: submit_activity and the reply dispatch (app), the Table info dialog (panes).
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "zevod/worker.h"

namespace vornel {

struct connection_session_t;

// The labels of the only app-side statement requests.
inline constexpr std::string_view NAME_CASE_LABEL = "Read how names compare";
inline constexpr std::string_view TABLE_INFO_LABEL_START = "Table info · ";
inline constexpr std::string_view SCHEMA_REVIEW_LABEL_START = "Review schema changes · ";

// Whether a request may be submitted: anything but an app-side statement request, which must carry
// one of the labels above.
bool p_app_side_statement_allowed(zevod::request_kind_t kind, int64_t request_id, std::string_view label);

// The schema review's taker of its own reads, offered each app-side statement reply before the
// Table info dialog; true when taken. Empty until the schema tab's module fills it.
extern std::function<bool(connection_session_t& connection, zevod::reply_t& reply)> take_schema_review_reply_hook;

// The Table info dialog's taker, offered each app-side statement reply the name-case and
// definition takers pass over; true when taken (the dispatch still frees the reply). Empty until
// the dialog's module fills it.
extern std::function<bool(connection_session_t& connection, zevod::reply_t& reply)> take_table_info_reply_hook;

}  // namespace vornel
