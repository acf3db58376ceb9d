// User-facing problems and the one id counter. A problem has a kind and a short text; the two
// make its toast key, so a problem raised again replaces its toast and clearing it closes the
// toast. Every tab, connection and connection-test id is a prefix, a dash and a number from
// one counter that only grows. UI thread only.
//
// Every toast shown is logged as "Shown: %" and goes to the kit's toasts through app_hooks; the
// default hooks also keep the newest requests (take_notifications) for whoever reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vornel {

enum class problem_t : uint8_t {
    SESSION = 0,
    SETTINGS = 1,
    CONNECTIONS = 2,
    READ = 3,
    WRITE = 4,
    CONNECTION = 5,
    STRUCTURE = 6,
    TABLES = 7,
    TABLE_CACHE = 8,
    TAB_LINK = 9,
    CANCEL = 10,
    ENDING = 11,
    TRANSACTION = 12,
    GUARD = 13,
};

// The toast key: the one-at-a-time hash of "problem/<KIND>/<text>" (bytes unsigned) plus 1.
uint32_t problem_id(problem_t kind, std::string_view text);

// One request for the toasts: show `text` (flagged, replacing any toast with the same key),
// or close the toast whose key is `key`.
struct notification_t {
    std::string text;
    bool flagged = false;
    uint32_t key = 0;  // 0: no key
    bool close = false;
};

void show_notification(std::string_view text, bool flagged, uint32_t key);
void problem_close(problem_t kind, std::string_view text);
// Closes the toast whose key is `key` (a toast keyed by something other than a problem).
void close_notification(uint32_t key);

// The app's notice box: logged as "Notice: %"; an empty text shows nothing.
void show_notice(std::string_view text);

// The requests the default toast hooks kept since the last call (at most the newest
// NOTIFICATIONS_KEPT), oldest first.
inline constexpr size_t NOTIFICATIONS_KEPT = 100;
void keep_notification(notification_t notification);
std::vector<notification_t> take_notifications();

extern int64_t id_counter;

// "<prefix>-<counter after raising it by one>".
std::string new_id(std::string_view prefix);

// Raises the counter to the number after the id's last "-" (the whole id without one) when
// that is larger; an id whose tail does not begin with a number changes nothing.
void claim_id(std::string_view id);

}  // namespace vornel
