// Problem keys, the queue of toast requests, and the id counter. See problems.h.
#include "app/problems.h"

#include "app/startup.h"
#include "app/store.h"
#include "base/message.h"
#include "vuzar/app/app_log.h"

namespace vornel {

static constexpr std::string_view PROBLEM_NAMES[] = {
    "SESSION", "SETTINGS",    "CONNECTIONS", "READ",   "WRITE",  "CONNECTION",  "STRUCTURE",
    "TABLES",  "TABLE_CACHE", "TAB_LINK",    "CANCEL", "ENDING", "TRANSACTION", "GUARD",
};

uint32_t problem_id(problem_t kind, std::string_view text) {
    std::string key = base::message("problem/%/%", PROBLEM_NAMES[(uint8_t)kind], text);
    uint32_t h = 0;
    for (char c : key) {
        h += (uint8_t)c;
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h + 1;
}

static std::vector<notification_t> kept_notifications;

void show_notification(std::string_view text, bool flagged, uint32_t key) {
    vuzar::app_log("Shown: %", text);
    if (app_hooks.toast) app_hooks.toast(app_ui(), text, flagged, key);
}

void problem_close(problem_t kind, std::string_view text) {
    close_notification(problem_id(kind, text));
}

void close_notification(uint32_t key) {
    if (app_hooks.toast_close) app_hooks.toast_close(app_ui(), key);
}

void show_notice(std::string_view text) {
    if (!text.empty() && app_hooks.app_notice) app_hooks.app_notice(app_ui(), text);
}

void keep_notification(notification_t notification) {
    if (kept_notifications.size() >= NOTIFICATIONS_KEPT) kept_notifications.erase(kept_notifications.begin());
    kept_notifications.push_back(std::move(notification));
}

std::vector<notification_t> take_notifications() {
    std::vector<notification_t> taken;
    taken.swap(kept_notifications);
    return taken;
}

int64_t id_counter = 0;

std::string new_id(std::string_view prefix) {
    id_counter++;
    return base::message("%-%", prefix, id_counter);
}

void claim_id(std::string_view id) {
    size_t dash = id.find_last_of('-');
    std::string_view tail = dash == std::string_view::npos ? id : id.substr(dash + 1);
    saved_integer_t n = p_parse_saved_integer(tail);
    if (n.parsed && n.value > id_counter) id_counter = n.value;
}

}  // namespace vornel
