#include "panes/shell/looks.h"

#include <span>

#include "app/colors.h"
#include "app/queries.h"
#include "app/sources.h"
#include "base/message.h"
#include "vuzar/theme/theme_mode.h"
#include "zevod/session.h"

namespace vornel {

link_look_t tab_link_look(const query_session_t& s) {
    const vuzar::theme_colors_t& t = vuzar::frame_colors();
    const vornel_colors_t& a = vornel_colors();
    if (!s.connect_after_server.empty())
        if (const connection_session_t* waited = find_connection(s.connect_after_server))
            return {t.accent_warm, base::message("Connecting to %…", waited->name)};
    std::string name = tab_link_name(s);
    using zevod::transaction_state_t;
    switch (s.link) {
        case tab_link_t::LOST:
            if (s.transaction != transaction_state_t::NONE)
                return {t.danger,
                        base::message("Lost a connection to %, and %. The transaction open in % is still "
                                      "there: Commit or Roll back it, then Reconnect",
                                      name, lost_session_text(s),
                                      s.transaction_database.empty() ? std::string("the tab's other connection")
                                                                     : s.transaction_database)};
            if (s.transaction_lost != tab_transaction_end_t::NONE || s.session_state || s.other_sessions_state)
                return {t.danger, base::message("Lost the connection to %, and %: Reconnect to go on in a new session",
                                                name, lost_session_text(s))};
            return {t.danger, base::message("Lost the connection to %", name)};
        case tab_link_t::CONNECTING:
            return {t.accent_warm, base::message("Connecting to %…", name)};
        case tab_link_t::CLOSED:
            return {t.text_hint, "Not connected"};
        case tab_link_t::OPEN:
            break;
    }
    std::string held;
    if (s.session_state) held = base::message("\nThe session holds %.", zevod::session_state_text(s.session_state));
    if (s.other_sessions_state)
        held += base::message("\nThe tab's other sessions hold %.", zevod::session_state_text(s.other_sessions_state));
    if (s.transaction == transaction_state_t::FAILED)
        return {t.danger, base::message("The transaction on % failed: only a rollback ends it", name) + held};
    const connection_session_t* link = find_connection(s.link_connection_id);
    if ((s.transaction == transaction_state_t::NONE || session_in_xa_branch(s)) && link && !s.xa_prepared.empty()) {
        const zevod::engine_info_t& e = zevod::ENGINES[link->engine];
        bool one = s.xa_prepared.size() == 1;
        return {a.transaction,
                base::message("% % prepared on %: the server keeps % locks until %",
                              one ? e.prepared_noun : e.prepared_noun_plural, readable_xids(s.xa_prepared), name,
                              one ? "its" : "their", e.prepared_end_words) +
                    held};
    }
    if (s.transaction == transaction_state_t::OPEN)
        return {a.transaction, base::message("Transaction open on %", name) + held};
    return {a.ok, base::message("Connected to %", name) + held};
}

std::vector<std::string_view> connection_menu_rows(const query_session_t& s) {
    using zevod::transaction_state_t;
    static constexpr std::string_view ENDS[] = {"query.commit", "query.rollback", "-", "query.disconnect"};
    static constexpr std::string_view FAILED[] = {"query.rollback", "-", "query.disconnect"};
    auto list = [](std::span<const std::string_view> rows) {
        return std::vector<std::string_view>(rows.begin(), rows.end());
    };
    if (!s.connect_after_server.empty()) return {};
    switch (s.link) {
        case tab_link_t::CLOSED:
            return {"query.connect"};
        case tab_link_t::LOST:
            if (s.transaction == transaction_state_t::FAILED) return {"query.rollback"};
            if (s.transaction == transaction_state_t::OPEN) return {"query.commit", "query.rollback"};
            return {"query.reconnect"};
        case tab_link_t::OPEN:
            if (s.transaction == transaction_state_t::FAILED) return list(FAILED);
            if (s.transaction == transaction_state_t::OPEN || !s.xa_prepared.empty()) return list(ENDS);
            return {"query.disconnect"};
        case tab_link_t::CONNECTING:
            if (!s.xa_prepared.empty()) return list(ENDS);
            return {};
    }
    return {};
}

}  // namespace vornel
