// The PostgreSQL statement follower (see postgres_follow.h). Statements are read by their first
// words only; anything not recognised here goes to the words all engines share.
#include "zevod/engines/postgres/postgres_follow.h"

#include "zevod/session.h"

namespace zevod {
namespace {

// Gives state: into pending while a transaction is open (it may still be rolled back), else
// straight into the session's state.
void give(statement_follow_t& follow, session_state_t flags) {
    if (follow.in_transaction) {
        follow.session->pending |= flags;
        follow.changed = true;
    } else {
        follow_gives(follow, flags);
    }
}

// The transaction ends: what it held pending joins the session, unless a rollback took effect.
void end_transaction(statement_follow_t& follow, bool rollback) {
    session_track_t& session = *follow.session;
    if (session.pending != 0) follow.changed = true;
    if (!(rollback && follow.took_effect)) session.state |= session.pending;
    session.pending = 0;
    follow.in_transaction = false;
}

bool word(const statement_follow_t& follow, int64_t i, std::string_view text) {
    return follow_word(follow, i, text);
}

}  // namespace

void postgres_follow_statement(statement_follow_t& follow) {
    int64_t i = follow_first_word(follow);
    if (word(follow, i, "BEGIN") || (word(follow, i, "START") && word(follow, i + 1, "TRANSACTION"))) {
        follow.in_transaction = true;
        return;
    }
    if (word(follow, i, "COMMIT") && !word(follow, i + 1, "PREPARED")) {
        end_transaction(follow, false);
        return;
    }
    if (word(follow, i, "END") || (word(follow, i, "PREPARE") && word(follow, i + 1, "TRANSACTION"))) {
        end_transaction(follow, false);
        return;
    }
    if (word(follow, i, "ROLLBACK") || word(follow, i, "ABORT")) {
        // ROLLBACK TO [SAVEPOINT] keeps the transaction; ROLLBACK PREPARED is another one's.
        bool partial =
            word(follow, i + 1, "TO") || word(follow, i + 1, "PREPARED") ||
            ((word(follow, i + 1, "WORK") || word(follow, i + 1, "TRANSACTION")) && word(follow, i + 2, "TO"));
        if (!partial) end_transaction(follow, true);
        return;
    }
    if (word(follow, i, "SET") || word(follow, i, "RESET")) {
        int64_t p = i + 1;
        if (word(follow, p, "LOCAL") || word(follow, p, "TRANSACTION") || word(follow, p, "CONSTRAINTS"))
            return;  // ends with the transaction
        if (word(follow, p, "SESSION") && !word(follow, p + 1, "AUTHORIZATION") && !word(follow, p + 1, "ROLE")) p++;
        give(follow, follow_sets_role(follow, p) ? session_state::IDENTITY : session_state::SETTINGS);
        return;
    }
    if (word(follow, i, "LISTEN")) {
        give(follow, session_state::LISTENING);
        return;
    }
    if (word(follow, i, "UNLISTEN")) {
        if (follow_punctuation(follow, i + 1, "*"))
            follow_clears(follow, session_state::LISTENING);
        else
            follow.changed = true;  // other channels may still be listened to
        return;
    }
    if (word(follow, i, "PREPARE")) {  // PREPARE TRANSACTION was taken above
        give(follow, session_state::PREPARED);
        return;
    }
    if (word(follow, i, "DEALLOCATE")) {
        int64_t p = word(follow, i + 1, "PREPARE") ? i + 2 : i + 1;
        if (word(follow, p, "ALL"))
            follow_clears(follow, session_state::PREPARED);
        else
            follow.changed = true;
        return;
    }
    if (word(follow, i, "DECLARE")) {
        // A cursor outlives its transaction only WITH HOLD.
        for (int64_t p = i + 1; p + 1 < (int64_t)follow.token_texts.size(); p++) {
            if (word(follow, p, "FOR")) break;
            if (word(follow, p, "WITH") && word(follow, p + 1, "HOLD")) {
                give(follow, session_state::CURSORS);
                break;
            }
        }
        return;
    }
    if (word(follow, i, "DISCARD")) {
        follow.changed = true;
        if (!follow.took_effect) return;
        session_track_t& session = *follow.session;
        if (word(follow, i + 1, "ALL")) {
            session.state = 0;
            session.pending = 0;
            session.temp_tables.clear();
            session.unnamed_temp = false;
        } else if (word(follow, i + 1, "TEMP") || word(follow, i + 1, "TEMPORARY")) {
            session.temp_tables.clear();
            session.unnamed_temp = false;
        }
        return;
    }
    follow_statement_words(follow, i);
}

}  // namespace zevod
