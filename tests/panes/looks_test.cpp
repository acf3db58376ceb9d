// What a tab's connection dot says, rule by rule in order, and the rows of its connection menu.
#include "panes/shell/looks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/colors.h"
#include "app/queries.h"
#include "app/query_frames.h"
#include "app/sources.h"
#include "vuzar/theme/theme_mode.h"
#include "zevod/session.h"

using namespace vornel;
using zevod::transaction_state_t;

namespace looks_test {

struct LinkLook : ::testing::Test {
    void SetUp() override {
        add_connection("Orders", zevod::engine_t::MARIADB, "h", 1, "u", "", false, false, false, "c-m");
        add_connection("Ledger", zevod::engine_t::POSTGRES, "h", 1, "u", "", false, false, false, "c-p");
        // Distinct colours, so the rule that won shows.
        vornel_colors().ok = {0.1f, 0, 0, 1};
        vornel_colors().transaction = {0.2f, 0, 0, 1};
    }
    void TearDown() override { query_frames::forget_all(); }
};

bool same(vuzar::color_t a, vuzar::color_t b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(LinkLook, RulesInOrder) {
    const vuzar::theme_colors_t& t = vuzar::frame_colors();
    const vornel_colors_t& a = vornel_colors();
    std::string held = "\nThe session holds " + zevod::session_state_text(zevod::session_state::TEMP_TABLES) + ".";
    std::string both =
        held + "\nThe tab's other sessions hold " + zevod::session_state_text(zevod::session_state::VARIABLES) + ".";
    std::string one_xa = readable_xids({"X'6a31',X'',1"});
    std::string two_pg = readable_xids({"g1", "g2"});
    struct row_t {
        const char* what;
        std::function<void(query_session_t&)> set;
        vuzar::color_t color;
        std::string text;
    } rows[] = {
        {"waits for its connection even while closed", [](query_session_t& s) { s.connect_after_server = "c-p"; },
         t.accent_warm, "Connecting to Ledger…"},
        {"waits for a removed connection: the link's own look",
         [](query_session_t& s) { s.connect_after_server = "c-gone"; }, t.text_hint, "Not connected"},
        {"lost with a transaction",
         [](query_session_t& s) {
             s.link = tab_link_t::LOST;
             s.transaction = transaction_state_t::OPEN;
             s.transaction_database = "shop";
         },
         t.danger,
         "Lost a connection to Orders, and %. The transaction open in shop is still there: Commit or Roll "
         "back it, then Reconnect"},
        {"lost with a transaction on another connection",
         [](query_session_t& s) {
             s.link = tab_link_t::LOST;
             s.transaction = transaction_state_t::FAILED;
         },
         t.danger,
         "Lost a connection to Orders, and %. The transaction open in the tab's other connection is still "
         "there: Commit or Roll back it, then Reconnect"},
        {"lost with session state",
         [](query_session_t& s) {
             s.link = tab_link_t::LOST;
             s.session_state = zevod::session_state::TEMP_TABLES;
         },
         t.danger, "Lost the connection to Orders, and %: Reconnect to go on in a new session"},
        {"lost", [](query_session_t& s) { s.link = tab_link_t::LOST; }, t.danger, "Lost the connection to Orders"},
        {"connecting", [](query_session_t& s) { s.link = tab_link_t::CONNECTING; }, t.accent_warm,
         "Connecting to Orders…"},
        {"closed", [](query_session_t&) {}, t.text_hint, "Not connected"},
        {"failed wins over prepared ids",
         [](query_session_t& s) {
             s.link = tab_link_t::OPEN;
             s.transaction = transaction_state_t::FAILED;
             s.xa_prepared = {"X'6a31',X'',1"};
         },
         t.danger, "The transaction on Orders failed: only a rollback ends it"},
        {"one XA branch",
         [](query_session_t& s) {
             s.link = tab_link_t::OPEN;
             s.xa_prepared = {"X'6a31',X'',1"};
         },
         a.transaction,
         "XA branch " + one_xa + " prepared on Orders: the server keeps its locks until XA COMMIT or XA ROLLBACK"},
        {"two prepared transactions",
         [](query_session_t& s) {
             s.link = tab_link_t::OPEN;
             s.link_connection_id = "c-p";
             s.xa_prepared = {"g1", "g2"};
         },
         a.transaction,
         "Prepared transactions " + two_pg +
             " prepared on Ledger: the server keeps their locks until COMMIT PREPARED or ROLLBACK PREPARED"},
        {"open transaction with both helds",
         [](query_session_t& s) {
             s.link = tab_link_t::OPEN;
             s.transaction = transaction_state_t::OPEN;
             s.session_state = zevod::session_state::TEMP_TABLES;
             s.other_sessions_state = zevod::session_state::VARIABLES;
         },
         a.transaction, "Transaction open on Orders" + both},
        {"connected with state",
         [](query_session_t& s) {
             s.link = tab_link_t::OPEN;
             s.session_state = zevod::session_state::TEMP_TABLES;
         },
         a.ok, "Connected to Orders" + held},
    };
    for (const row_t& r : rows) {
        query_session_t s;
        s.link_connection_id = "c-m";
        r.set(s);
        std::string want = r.text;
        if (size_t at = want.find('%'); at != std::string::npos) want.replace(at, 1, lost_session_text(s));
        link_look_t look = tab_link_look(s);
        EXPECT_EQ(look.text, want) << r.what;
        EXPECT_TRUE(same(look.color, r.color)) << r.what;
    }
}

TEST(ConnectionMenu, RowsByLinkTransactionAndPreparedIds) {
    using rows_t = std::vector<std::string_view>;
    const rows_t ends = {"query.commit", "query.rollback", "-", "query.disconnect"};
    struct row_t {
        tab_link_t link;
        transaction_state_t transaction;
        bool prepared;
        bool waits;
        rows_t want;
    } rows[] = {
        {tab_link_t::OPEN, transaction_state_t::OPEN, false, true, {}},
        {tab_link_t::CLOSED, transaction_state_t::NONE, false, false, {"query.connect"}},
        {tab_link_t::LOST, transaction_state_t::FAILED, false, false, {"query.rollback"}},
        {tab_link_t::LOST, transaction_state_t::OPEN, false, false, {"query.commit", "query.rollback"}},
        {tab_link_t::LOST, transaction_state_t::NONE, false, false, {"query.reconnect"}},
        {tab_link_t::OPEN, transaction_state_t::FAILED, false, false, {"query.rollback", "-", "query.disconnect"}},
        {tab_link_t::OPEN, transaction_state_t::OPEN, false, false, ends},
        {tab_link_t::OPEN, transaction_state_t::NONE, true, false, ends},
        {tab_link_t::OPEN, transaction_state_t::NONE, false, false, {"query.disconnect"}},
        {tab_link_t::CONNECTING, transaction_state_t::FAILED, true, false, ends},
        {tab_link_t::CONNECTING, transaction_state_t::NONE, false, false, {}},
    };
    for (const row_t& r : rows) {
        query_session_t s;
        s.link = r.link;
        s.transaction = r.transaction;
        if (r.prepared) s.xa_prepared = {"x"};
        if (r.waits) s.connect_after_server = "c-1";
        EXPECT_EQ(connection_menu_rows(s), r.want) << (int)r.link << " " << (int)r.transaction << " " << r.prepared;
    }
}

}  // namespace
