// The chunks an editor shares with its snapshots: through random edits of a text of several
// chunks (typing that joins steps, deletions across chunk ends, replacements, undo and redo, a
// new text, a history replaced), each snapshot joins to the text and history of its moment and
// keeps them while the editor goes on; a snapshot after one letter copies only that letter.
#include "editor/shared_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor_fixture.h"

namespace shared_text_test {

using namespace vornel;
using editor_test::clock_now;
using editor_test::editor_fixture_t;

std::string history_of(const editor_t& e) {
    std::string out = std::to_string(e.undo_index);
    for (const undo_step_t& s : e.undo)
        out += "|" + std::to_string(s.change.at) + " " + std::to_string(s.cursor_after) + " " + s.change.removed + "/" +
               s.change.inserted;
    return out;
}

std::string history_of(const history_snapshot_t& h) {
    std::string out = std::to_string(h.index);
    for (const auto& s : h.steps)
        out += "|" + std::to_string(s->at) + " " + std::to_string(s->cursor_after) + " " + s->removed.joined() + "/" +
               s->inserted.joined();
    return out;
}

struct taken_t {
    text_snapshot_t text;
    history_snapshot_t history;
    std::string text_then, history_then;
};

TEST(shared_text, snapshots_hold_their_moment_through_random_edits) {
    editor_fixture_t f("shared#1");
    std::mt19937_64 rng(143);
    std::string start(SHARED_CHUNK_BYTES * 5 / 2, 'a');
    for (size_t i = 0; i < start.size(); i++) start[i] = (char)('a' + (i * 7 + i / 4099) % 26);
    set_editor_text(f.id, start);
    editor_t& e = f.e();
    std::vector<taken_t> taken;
    auto take = [&] {
        taken.push_back({editor_text_snapshot(e), editor_history_snapshot(e), e.text, history_of(e)});
        if (taken.size() > 4) taken.erase(taken.begin());
    };
    take();
    for (int round = 0; round < 150; round++) {
        const int64_t n = (int64_t)e.text.size();
        const int64_t from = n ? (int64_t)(rng() % (uint64_t)n) : 0;
        const int64_t to =
            std::min(n, from + (int64_t)(rng() % 16 == 0 ? rng() % (SHARED_CHUNK_BYTES + 9) : rng() % 4));
        const std::string piece(rng() % 5, (char)('A' + rng() % 26));
        switch (rng() % 10) {
            case 0:
                if (editor_can_undo(f.id)) undo_editor(f.id);
                break;
            case 1:
                if (editor_can_redo(f.id)) redo_editor(f.id);
                break;
            case 2:  // typing at the caret joins the newest step
                clock_now() += 0.1;
                replace_text_range(e, e.cursor, e.cursor, "t", true);
                e.cursor = e.anchor = e.cursor + 1;
                break;
            case 3:
                if (round % 50 == 3) set_editor_text(f.id, start.substr(0, (size_t)(rng() % start.size())));
                if (round % 50 == 13) set_editor_history(f.id, {}, 0);
                break;
            default:
                clock_now() += 1;
                replace_text_range(e, from, to, piece, false);
                e.cursor = e.anchor = from;
                break;
        }
        if (rng() % 4 != 0) continue;
        take();
        for (const taken_t& t : taken) {
            ASSERT_TRUE(t.text.joined() == t.text_then) << "round " << round;
            ASSERT_TRUE(history_of(t.history) == t.history_then) << "round " << round;
        }
    }
}

TEST(shared_text, a_snapshot_after_one_letter_copies_that_letter) {
    editor_fixture_t f("shared#2");
    set_editor_text(f.id, std::string(SHARED_CHUNK_BYTES * 3, 'q'));
    EXPECT_EQ(stale_shared_bytes(f.e()), SHARED_CHUNK_BYTES * 3) << "nothing shared before the first snapshot";
    const text_snapshot_t first = editor_text_snapshot(f.e());
    editor_history_snapshot(f.e());
    EXPECT_EQ(stale_shared_bytes(f.e()), 0);
    select_editor_text(f.id, SHARED_CHUNK_BYTES + 5, SHARED_CHUNK_BYTES + 5);
    insert_editor_text(f.id, "x");
    EXPECT_EQ(stale_shared_bytes(f.e()), 2) << "the letter in the text and in its undo step";
    const text_snapshot_t second = editor_text_snapshot(f.e());
    EXPECT_EQ(second.joined(), f.e().text);
    EXPECT_EQ(first.pieces[0].chunk, second.pieces[0].chunk) << "the chunks the letter missed are shared";
    EXPECT_EQ(first.pieces.back().chunk, second.pieces.back().chunk);
}

}  // namespace shared_text_test
