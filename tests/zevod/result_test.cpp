#include "zevod/result.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/big_block.h"
#include "zevod/socket.h"

using namespace zevod;

namespace result_test {

// A row set with one column named `name` and the given cells (a null pointer is a NULL cell).
result_t row_set(std::string_view name, std::vector<const char*> cells = {}) {
    result_t r;
    r.columns.push_back(result_column_t{});
    r.columns.back().name = std::string(name);
    for (const char* cell : cells) {
        append_result_row(r);
        if (cell)
            append_result_cell(r, cell);
        else
            append_null_cell(r);
        r.row_count++;
    }
    return r;
}

result_t ok_result() {
    result_t r;
    r.kind = result_kind_t::OK;
    return r;
}

// What an engine does with a reply of several result sets: every set but the last goes through
// next_result_set; the last one stays the current result.
struct reply_t {
    std::vector<result_t> kept;
    result_t current;
    int64_t kept_sets = 0;
    results_not_kept_t not_kept;
    std::vector<bool> verdicts;

    void run(std::vector<result_t> sets, int64_t limit) {
        for (size_t i = 0; i < sets.size(); i++) {
            query_progress_t* progress = current.progress;
            int64_t row_limit = current.row_limit;
            std::string database = current.database;
            current = std::move(sets[i]);
            current.progress = progress;
            current.row_limit = row_limit;
            if (current.database.empty()) current.database = database;
            if (i + 1 < sets.size()) verdicts.push_back(next_result_set(&kept, current, limit, kept_sets, not_kept));
        }
    }
    std::vector<std::string> kept_names() const {
        std::vector<std::string> names;
        for (const result_t& r : kept)
            names.push_back(r.kind == result_kind_t::OK      ? "ok"
                            : r.kind == result_kind_t::ERROR ? "error"
                            : r.columns.empty()              ? "empty"
                                                             : r.columns[0].name);
        return names;
    }
};

struct edge_case_t {
    const char* name;
    std::function<void()> run;
};

TEST(Result, EdgeCases) {
    const std::string long_notice(65535, 'n');
    edge_case_t cases[] = {
        {"result limit 2 keeps A, OK, B, drops C with its notice, returns D",
         [] {
             reply_t reply;
             std::vector<result_t> sets;
             sets.push_back(row_set("A", {"1"}));
             sets.push_back(ok_result());
             sets.push_back(row_set("B"));
             sets.push_back(row_set("C", {"3"}));
             append_result_notice(sets.back(), "from C");
             sets.push_back(row_set("D"));
             reply.run(std::move(sets), 2);
             EXPECT_EQ(reply.kept_names(), (std::vector<std::string>{"A", "ok", "B"}));
             EXPECT_EQ(reply.verdicts, (std::vector<bool>{true, true, true, false}));
             EXPECT_EQ(reply.not_kept.count, 1);
             EXPECT_EQ(reply.not_kept.with_notices, 1);
             EXPECT_EQ(reply.current.columns[0].name, "D");
         }},
        {"an error in place of C is kept",
         [] {
             reply_t reply;
             std::vector<result_t> sets;
             sets.push_back(row_set("A"));
             sets.push_back(row_set("B"));
             sets.push_back(ok_result());
             set_result_error(sets.back(), 1146, "no such table");
             sets.push_back(row_set("D"));
             reply.run(std::move(sets), 2);
             EXPECT_EQ(reply.kept_names(), (std::vector<std::string>{"A", "B", "error"}));
             EXPECT_EQ(reply.not_kept.count, 0);
         }},
        {"a dropped set's database switch stays in the current result; its rows do not",
         [] {
             reply_t reply;
             std::vector<result_t> sets;
             sets.push_back(row_set("A"));
             sets.push_back(row_set("C", {"x", "y"}));
             sets.back().database = "sales";
             reply.run(std::move(sets), 1);
             reply.verdicts.push_back(next_result_set(&reply.kept, reply.current, 1, reply.kept_sets, reply.not_kept));
             EXPECT_FALSE(reply.verdicts.back());
             EXPECT_EQ(reply.current.database, "sales");
             EXPECT_TRUE(reply.current.columns.empty());
             EXPECT_EQ(reply.current.row_count, 0);
             EXPECT_EQ(reply.current.sql_reached, -1);
         }},
        {"a row set without columns is always kept and not counted",
         [] {
             reply_t reply;
             std::vector<result_t> sets;
             sets.push_back(row_set("A"));
             sets.push_back(result_t{});
             sets.push_back(row_set("B"));
             sets.push_back(row_set("D"));
             reply.run(std::move(sets), 1);
             EXPECT_EQ(reply.kept_names(), (std::vector<std::string>{"A", "empty"}));
             EXPECT_EQ(reply.kept_sets, 1);
             EXPECT_EQ(reply.not_kept.count, 1);
         }},
        {"row limit 3: the fourth row is not kept, yet counted and published",
         [] {
             query_progress_t progress;
             result_t r;
             r.row_limit = 3;
             r.progress = &progress;
             std::vector<bool> keep;
             for (int i = 0; i < 5; i++) keep.push_back(append_result_row(r));
             EXPECT_EQ(keep, (std::vector<bool>{true, true, true, false, false}));
             EXPECT_EQ(r.rows_received, 5);
             EXPECT_EQ(progress.rows_read.load(), 5);
             // The limit and the progress record survive the move to the next result set.
             std::vector<result_t> kept;
             int64_t sets = 0;
             results_not_kept_t not_kept;
             next_result_set(&kept, r, 0, sets, not_kept);
             EXPECT_EQ(r.row_limit, 3);
             EXPECT_EQ(r.progress, &progress);
             EXPECT_EQ(r.rows_received, 0);
         }},
        {"drop_last_row cuts the bytes back only when the row held a value",
         [] {
             result_t r = row_set("a", {"kept", nullptr});
             int64_t bytes = r.cell_bytes.count;
             drop_last_row(r);
             EXPECT_EQ(r.cell_bytes.count, bytes);
             EXPECT_EQ(r.row_count, 1);
             EXPECT_EQ(r.rows_received, 1);
             drop_last_row(r);
             EXPECT_EQ(r.cell_bytes.count, 0);
             EXPECT_TRUE(r.cells.empty());
             drop_last_row(r);  // nothing left: harmless
             EXPECT_EQ(r.row_count, 0);
         }},
        {"notices: a 65535-byte notice is kept whole, the next becomes the marker once",
         [&] {
             query_progress_t progress;
             result_t r;
             r.progress = &progress;
             append_result_notice(r, long_notice);
             EXPECT_EQ(r.notices, long_notice);
             append_result_notice(r, "x");
             EXPECT_EQ(r.notices, long_notice + "\n" + std::string(NOTICES_MORE_MARKER));
             append_result_notice(r, "after the marker");
             EXPECT_EQ(r.notices.size(), long_notice.size() + 1 + NOTICES_MORE_MARKER.size());
             std::lock_guard<std::mutex> lock(progress.mutex);
             EXPECT_EQ(progress.message_count, 3);
             EXPECT_EQ(progress.message, "after the marker");
         }},
        {"progress text: first line without its carriage return, an ellipsis when more follows",
         [] {
             query_progress_t progress;
             result_t r;
             r.progress = &progress;
             auto message = [&] {
                 std::lock_guard<std::mutex> lock(progress.mutex);
                 return progress.message;
             };
             append_result_notice(r, "first\r\nsecond");
             EXPECT_EQ(message(), "first…");
             append_result_notice(r, "only line\n");
             EXPECT_EQ(message(), "only line");
             // 199 ASCII bytes and a two-byte letter: the cut may not split the letter.
             append_result_notice(r, std::string(199, 'a') + "é" + "tail");
             EXPECT_EQ(message(), std::string(199, 'a') + "…");
             EXPECT_EQ(r.notices, "first\r\nsecond\nonly line\n\n" + std::string(199, 'a') + "étail");
         }},
        {"publish_query_progress without a progress record does nothing",
         [] {
             result_t r;
             publish_query_progress(r, 50, "sorting");
             query_progress_t progress;
             r.progress = &progress;
             publish_query_progress(r, 42.5, "sending data");
             std::lock_guard<std::mutex> lock(progress.mutex);
             EXPECT_EQ(progress.percent_complete, 42.5);
             EXPECT_EQ(progress.stage, "sending data");
         }},
        {"hex_text",
         [] {
             EXPECT_EQ(hex_text(""), "0x");
             EXPECT_EQ(hex_text(std::string_view("\x00\xff", 2)), "0x00ff");
         }},
        {"send failure after part of the request went out: neither flag",
         [] {
             socket_t socket;
             socket.sent = 120;
             result_t r;
             set_send_failure(r, socket, 100, true);
             EXPECT_EQ(r.kind, result_kind_t::ERROR);
             EXPECT_EQ(r.error, "could not send the query");
             EXPECT_FALSE(r.not_sent);
             EXPECT_FALSE(r.transaction_lost);
         }},
        {"send failure with nothing sent: transaction lost or not sent",
         [] {
             socket_t socket;
             socket.sent = 100;
             result_t in_transaction, outside;
             set_send_failure(in_transaction, socket, 100, true);
             set_send_failure(outside, socket, 100, false);
             EXPECT_TRUE(in_transaction.transaction_lost);
             EXPECT_FALSE(in_transaction.not_sent);
             EXPECT_TRUE(outside.not_sent);
             EXPECT_FALSE(outside.transaction_lost);
         }},
        {"reply failure on a timed-out socket: outcome unknown, partial rows dropped",
         [] {
             socket_t socket;
             socket.timed_out = true;
             result_t r = row_set("a", {"1", "2"});
             set_reply_failure(r, socket, "ignored");
             EXPECT_EQ(r.error,
                       "the connection was lost before the server answered, so whether the statement ran is unknown");
             EXPECT_EQ(r.error_code, 0);
             EXPECT_TRUE(r.outcome_unknown);
             EXPECT_TRUE(r.columns.empty());
             EXPECT_EQ(r.cell_bytes.count, 0);
         }},
        {"reply failure on a malformed reply: closed, and still outcome unknown",
         [] {
             socket_t socket;
             socket.sent = 40;
             result_t r = row_set("a", {"1"});
             set_reply_failure(r, socket, "the server sent a malformed reply");
             EXPECT_EQ(r.error, "the server sent a malformed reply; the connection was closed");
             EXPECT_EQ(socket.closed_because, "the server sent a malformed reply");
             EXPECT_TRUE(r.outcome_unknown);
             EXPECT_FALSE(r.not_sent);
             EXPECT_EQ(r.row_count, 0);
         }},
        {"reply failure after the user's stop pulled the switch: named so, outcome unknown",
         [] {
             socket_interrupt_t stop;
             socket_t socket;
             socket.interrupt = &stop;
             socket.lost = true;  // the switch closes the connection under the read
             interrupt_sockets(stop);
             result_t r = row_set("a", {"1"});
             set_reply_failure(r, socket, "ignored");
             EXPECT_EQ(r.error,
                       "the query was stopped and the connection closed before the server answered, so whether the "
                       "statement ran is unknown");
             EXPECT_TRUE(r.outcome_unknown);
             EXPECT_EQ(socket.closed_because, "the query was stopped");
             socket.interrupt = nullptr;
         }},
        {"not connected",
         [] {
             result_t r;
             set_not_connected(r);
             EXPECT_EQ(r.error, "not connected");
             EXPECT_TRUE(r.not_sent);
         }},
        {"set_result_error keeps the flags and replaces the text",
         [] {
             result_t r;
             r.not_sent = true;
             set_result_error(r, 5, "first");
             set_result_error(r, 7, "second");
             EXPECT_EQ(r.error, "second");
             EXPECT_EQ(r.error_code, 7);
             EXPECT_TRUE(r.not_sent);
         }},
        {"free_result on a new result and twice is harmless",
         [] {
             result_t r = row_set("a", {"1"});
             free_result(r);
             free_result(r);
             EXPECT_EQ(r.kind, result_kind_t::ROWS);
             EXPECT_EQ(r.sql_reached, -1);
             EXPECT_TRUE(r.columns.empty());
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

TEST(Result, CellsReadAndEdit) {
    result_t r;
    r.columns.resize(2);
    r.columns[0].name = "id";
    r.columns[1].name = "Name";
    for (auto [id, name] : {std::pair<const char*, const char*>{"1", "ann"}, {"2", nullptr}}) {
        append_result_row(r);
        append_result_cell(r, id);
        if (name)
            append_result_cell(r, name);
        else
            append_null_cell(r);
        r.row_count++;
    }
    EXPECT_EQ(read_result_cell(r, 0, 1).text, "ann");
    EXPECT_TRUE(read_result_cell(r, 1, 1).is_null);
    set_result_cell(r, 1, 1, "bo");
    set_result_cell(r, 0, 1, "");
    EXPECT_EQ(read_result_cell(r, 1, 1).text, "bo");
    EXPECT_FALSE(read_result_cell(r, 1, 1).is_null);
    EXPECT_EQ(read_result_cell(r, 0, 1).text, "");
    EXPECT_FALSE(read_result_cell(r, 0, 1).is_null);
    EXPECT_EQ(read_result_cell(r, 1, 0).text, "2");

    EXPECT_EQ(result_column_index(r, "Name"), 1);
    EXPECT_EQ(result_column_index(r, "name"), -1);  // byte for byte
    EXPECT_EQ(result_column_index(r, "id"), 0);
}

// The cells a model list holds: cell i is NULL every seventh, else i bytes past 1000 + 3i.
result_cell_t model_cell(size_t i) {
    if (i % 7 == 3) return {0, 0, true};
    return {1000 + 3 * (int64_t)i, (uint32_t)i, false};
}

void expect_cells(const result_cells_t& cells, const std::vector<result_cell_t>& want) {
    ASSERT_EQ(cells.size(), want.size());
    EXPECT_EQ(cells.empty(), want.empty());
    for (size_t i = 0; i < want.size(); i++) {
        result_cell_t got = cells[i];
        ASSERT_TRUE(got.offset == want[i].offset && got.length == want[i].length && got.is_null == want[i].is_null)
            << "cell " << i << ": " << got.offset << "+" << got.length << (got.is_null ? " NULL" : "");
    }
}

// Chunks hold 32, 64, 128... cells: each list is grown, read, copied, moved, cut back and grown
// again across those boundaries, with cells that do not pack among them.
// A cell set while its bytes can't grow keeps what it held: text, NULL, or an earlier edit.
TEST(ResultCells, ASetThatCantHoldItsBytesKeepsTheOldCell) {
    result_t r;
    r.kind = result_kind_t::ROWS;
    r.columns.resize(2);
    for (int row = 0; row < 40; row++) {
        append_result_row(r);
        append_result_cell(r, std::to_string(row));
        if (row % 3 == 0)
            append_null_cell(r);
        else
            append_result_cell(r, "name" + std::to_string(row));
        r.row_count++;
    }
    ASSERT_TRUE(set_result_cell(r, 5, 1, "edited before"));
    std::vector<std::pair<std::string, bool>> before;
    for (int64_t row = 0; row < 40; row++) {
        const cell_value_t cell = read_result_cell(r, row, 1);
        before.emplace_back(std::string(cell.text), cell.is_null);
    }
    p_set_result_bytes_limit(r.cell_bytes.count + 4);
    for (int64_t row : {0, 1, 5, 39}) {  // NULL, plain, edited, last
        SCOPED_TRACE(row);
        const int64_t bytes = r.cell_bytes.count;
        EXPECT_FALSE(set_result_cell(r, row, 1, "a text longer than the room left"));
        EXPECT_EQ(r.cell_bytes.count, bytes);
    }
    p_set_result_bytes_limit(0);
    for (int64_t row = 0; row < 40; row++) {
        SCOPED_TRACE(row);
        const cell_value_t cell = read_result_cell(r, row, 1);
        EXPECT_EQ(cell.is_null, before[(size_t)row].second);
        EXPECT_EQ(cell.text, before[(size_t)row].first);
    }
    // Room again: the set holds.
    EXPECT_TRUE(set_result_cell(r, 1, 1, "now it fits"));
    EXPECT_EQ(read_result_cell(r, 1, 1).text, "now it fits");
}

TEST(ResultCells, GrowAcrossChunkBoundariesAndReadBackWhatWasStored) {
    const int64_t FAR = int64_t(1) << 33;  // 8 GiB: more than 32 bits past a chunk's first text
    struct case_t {
        const char* name;
        size_t count;
        size_t cut;                                         // truncate to this many, then grow again
        std::vector<std::pair<size_t, result_cell_t>> set;  // written after growing
    } cases[] = {
        {"empty", 0, 0, {}},
        {"one", 1, 0, {}},
        {"first chunk full", 32, 32, {}},
        {"one past the first chunk", 33, 32, {}},
        {"two chunks full, cut inside the first", 96, 5, {}},
        {"one past two chunks, cut at a boundary", 97, 96, {}},
        {"many chunks, cut inside a later one", 5000, 1000, {}},
        {"an edit far past the chunk's first text, one before it, and a NULL made a value",
         100,
         90,
         {{20, {FAR + 20, 9, false}}, {60, {5, 2, false}}, {3, {FAR, 0, false}}, {50, {0, 0, true}}}},
        {"a cell 4 GiB long, and cells far apart", 40, 30, {{0, {7, UINT32_MAX, false}}, {33, {FAR * 3, 1, false}}}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        result_cells_t cells;
        std::vector<result_cell_t> want;
        for (size_t i = 0; i < c.count; i++) {
            cells.push_back(model_cell(i));
            want.push_back(model_cell(i));
        }
        for (auto& [index, cell] : c.set) {
            cells.set(index, cell);
            want[index] = cell.is_null ? result_cell_t{0, 0, true} : cell;
        }
        expect_cells(cells, want);
        const std::vector<result_cell_t> stored = want;

        result_cells_t copy = cells;
        expect_cells(copy, want);
        result_cells_t assigned;
        assigned.push_back(model_cell(0));
        assigned = copy;
        expect_cells(assigned, want);
        result_cells_t moved = std::move(copy);
        expect_cells(moved, want);
        expect_cells(copy, {});
        copy.push_back(model_cell(1));  // a moved-from list is empty and usable
        expect_cells(copy, {model_cell(1)});

        // Cut back, then grow past where it was: the copy keeps its own cells.
        cells.truncate(c.cut);
        want.resize(c.cut);
        expect_cells(cells, want);
        for (size_t i = c.cut; i < c.count + 20; i++) {
            cells.push_back(model_cell(i + 1));
            want.push_back(model_cell(i + 1));
        }
        expect_cells(cells, want);
        expect_cells(moved, stored);
        cells.clear();
        expect_cells(cells, {});
    }
}

// Cells as the engines store them: each text right after the one before. Edits put their text at
// the end of the bytes, so rows added after an edit follow a gap; every cell reads back as written.
TEST(ResultCells, EditsBetweenAppendedRowsKeepEveryCell) {
    result_t r = row_set("a");
    std::vector<std::optional<std::string>> model;
    auto add = [&](size_t rows) {
        for (size_t i = 0; i < rows; i++) {
            size_t n = model.size();
            if (n % 5 == 2) {
                append_null_cell(r);
                model.push_back(std::nullopt);
            } else {
                std::string text = n % 11 == 0 ? std::string() : "v" + std::to_string(n);
                append_result_cell(r, text);
                model.push_back(text);
            }
            r.row_count++;
        }
    };
    auto edit = [&](size_t row, std::optional<std::string> text) {
        if (text) {
            set_result_cell(r, (int64_t)row, 0, *text);
        } else {
            r.cells.set(row, {0, 0, true});
        }
        model[row] = text;
    };
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(r.cells.size(), model.size());
        for (size_t i = 0; i < model.size(); i++) {
            cell_value_t v = read_result_cell(r, (int64_t)i, 0);
            ASSERT_EQ(v.is_null, !model[i].has_value()) << "cell " << i;
            if (model[i]) {
                ASSERT_EQ(v.text, *model[i]) << "cell " << i;
            }
        }
    };
    add(41);
    drop_last_row(r);  // while fetching: its bytes are taken back
    model.pop_back();
    edit(17, "edited seventeen");  // inside the second chunk, before its last cell
    edit(2, "was NULL");
    edit(5, std::nullopt);
    edit(39, "");  // the last cell, emptied
    add(100);      // follows the edits' bytes
    check("after edits and more rows");
    edit(60, "x");
    edit(60, "v60");
    check("after editing a cell twice");
    r.cells.truncate(30);
    model.resize(30);
    add(50);
    check("after cutting back and growing again");
}

// A text that isn't UTF-8 is held as hex and marked so: the mark stays with its cell through
// later rows, cuts and copies, and an edit (typed UTF-8 text) or a NULL clears it. A text that
// merely reads like hex is never marked.
TEST(ResultCells, FormsFollowTheirCellsThroughEditsCutsAndCopies) {
    result_t r = row_set("a");
    std::vector<cell_form_t> model;
    auto add = [&](size_t rows) {
        for (size_t i = 0; i < rows; i++) {
            size_t n = model.size();
            bool latin = n % 7 == 3 || n == 70;
            EXPECT_EQ(append_text_cell(r, latin ? std::string("k\xE9") + std::to_string(n) : "0x6be9"), !latin);
            model.push_back(latin ? cell_form_t::HEX_TEXT : cell_form_t::TEXT);
            r.row_count++;
        }
    };
    auto check = [&](const result_t& result, const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(result.cells.size(), model.size());
        for (size_t i = 0; i < model.size(); i++) {
            ASSERT_EQ(result_cell_form(result, (int64_t)i, 0), model[i]) << "cell " << i;
            if (model[i] == cell_form_t::HEX_TEXT)
                EXPECT_EQ(result_cell_bytes(result, (int64_t)i, 0), "k\xE9" + std::to_string(i)) << "cell " << i;
            else if (!read_result_cell(result, (int64_t)i, 0).is_null)
                EXPECT_EQ(result_cell_bytes(result, (int64_t)i, 0), read_result_cell(result, (int64_t)i, 0).text);
        }
    };
    add(80);
    EXPECT_EQ(read_result_cell(r, 3, 0).text, "0x6be933");
    check(r, "appended");
    set_result_cell(r, 3, 0, "typed");
    model[3] = cell_form_t::TEXT;
    r.cells.set(10, {0, 0, true});
    model[10] = cell_form_t::TEXT;
    set_result_cell(r, 4, 0, "0x6be934", cell_form_t::HEX_TEXT);  // a reloaded cell keeps its form
    model[4] = cell_form_t::HEX_TEXT;
    check(r, "edited");
    result_t copy;
    copy.columns = r.columns;
    copy.cells = r.cells;
    copy.cell_bytes = r.cell_bytes;
    check(copy, "copied");
    r.cells.truncate(66);  // inside the word of cell 70
    model.resize(66);
    check(r, "cut");
    add(10);  // cell 70 again: marked anew, 66..69 not
    check(r, "grown again");
}

// A fetch appends each cell's text to the cell bytes, which grow from a few bytes on the heap to
// tens of megabytes of their own pages. Every cell, small or large, reads back as written.
TEST(ResultCells, CellBytesGrowthKeepsEveryCell) {
    const size_t MIB = 1 << 20;
    struct case_t {
        const char* name;
        size_t cells;
        std::vector<size_t> lengths;  // cell i is lengths[i % size] long; SIZE_MAX: a NULL cell
        size_t first = 0;             // when not 0, the first cell's length instead
    } cases[] = {
        {"many small cells", 600000, {0, 1, 7, 12, 19, SIZE_MAX, 40, 3}},
        {"large cells among small ones", 120, {3, 0, SIZE_MAX, 150000, 1, 2 * MIB + 7, 12, 70000}},
        {"a first cell past the heap's sizes, then small ones", 50000, {5, 9, SIZE_MAX, 33}, 6 * MIB + 1},
        {"cells each just under the size of a big block", 12, {base::BIG_BLOCK - 1, base::BIG_BLOCK - 3, 1}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        auto length_of = [&](size_t i) { return i == 0 && c.first ? c.first : c.lengths[i % c.lengths.size()]; };
        // The text of cell i: its number, then bytes that depend on the cell and the place.
        auto text_of = [&](size_t i) {
            std::string text = std::to_string(i) + ":";
            const size_t n = length_of(i);
            text.resize(n, ' ');
            for (size_t j = 8; j < n; j++) text[j] = (char)('!' + (i * 31 + j * 7) % 90);
            return text;
        };
        result_t r = row_set("a");
        for (size_t i = 0; i < c.cells; i++) {
            append_result_row(r);
            if (length_of(i) == SIZE_MAX)
                append_null_cell(r);
            else
                append_result_cell(r, text_of(i));
            r.row_count++;
        }
        ASSERT_FALSE(r.no_memory);
        ASSERT_EQ(r.cells.size(), c.cells);
        for (size_t i = 0; i < c.cells; i++) {
            cell_value_t v = read_result_cell(r, (int64_t)i, 0);
            ASSERT_EQ(v.is_null, length_of(i) == SIZE_MAX) << "cell " << i;
            if (!v.is_null) {
                ASSERT_TRUE(v.text == text_of(i)) << "cell " << i << " of " << length_of(i) << " bytes";
            }
        }
    }
}

// Cells keep their lengths in groups of 32, a byte each, and a group with a longer text, or an
// edited one, keeps its cells' ends whole on the side. Rows of 1, 3, 32 and 33 columns are filled
// with texts of the longest length a byte holds, or one byte more, at one cell or another; every
// cell reads back as written, after rows are taken back and added again, after edits on the
// groups' edges (an earlier group set aside after later ones among them), and after rows are
// taken back across those edits.
TEST(ResultCells, GroupsOfCellsOfMixedSizesReadBackEveryCell) {
    const size_t NUL = SIZE_MAX;
    struct case_t {
        const char* name;
        std::vector<std::pair<size_t, size_t>> runs;  // (cells, length) repeated; length NUL: NULL cells
        size_t count;                                 // at least this many cells, whole rows
    } cases[] = {
        {"small cells, empty cells and NULLs over many chunks",
         {{1, 3}, {1, 0}, {1, NUL}, {1, 11}, {2, 1}, {1, 7}},
         3000},
        {"a cell past 64 KiB among small ones", {{20, 2}, {1, 70000}, {11, 5}}, 200},
        {"cells of 251 bytes, the longest a byte holds, then ones of 252, 254 and 255 at later cells",
         {{5, 1}, {1, 251}, {1, NUL}, {25, 0}, {5, 1}, {1, 251}, {1, 252}, {25, 0}, {1, 254}, {31, 3}, {1, 255}},
         300},
        {"a group's first cell too long for a byte, and a NULL first", {{1, 300}, {31, 3}, {1, NUL}, {31, 2}}, 160},
        {"groups of cells reaching far past their start", {{31, 251}, {1, 250}}, 400},
    };
    for (const case_t& c : cases) {
        std::vector<size_t> pattern;
        for (auto [cells, length] : c.runs) pattern.insert(pattern.end(), cells, length);
        for (size_t width : {1, 3, 32, 33}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(width) + " columns");
            result_t r;
            r.columns.resize(width);
            std::vector<std::optional<std::string>> model;
            auto add_rows = [&](size_t rows, size_t salt) {
                for (size_t row = 0; row < rows; row++) {
                    append_result_row(r);
                    for (size_t column = 0; column < width; column++) {
                        const size_t i = model.size();
                        const size_t length = pattern[i % pattern.size()];
                        if (length == NUL) {
                            append_null_cell(r);
                            model.push_back(std::nullopt);
                            continue;
                        }
                        std::string text(length, ' ');
                        for (size_t j = 0; j < length; j++) text[j] = (char)('!' + (i * 31 + j * 7 + salt) % 90);
                        append_result_cell(r, text);
                        model.push_back(std::move(text));
                    }
                    r.row_count++;
                }
            };
            auto check = [&](const char* when) {
                SCOPED_TRACE(when);
                ASSERT_FALSE(r.no_memory);
                ASSERT_EQ(r.cells.size(), model.size());
                for (size_t i = 0; i < model.size(); i++) {
                    const cell_value_t v = read_result_cell(r, (int64_t)(i / width), (int64_t)(i % width));
                    const result_cell_t cell = r.cells[i];
                    ASSERT_EQ(v.is_null, !model[i].has_value()) << "cell " << i;
                    ASSERT_EQ(cell.is_null, v.is_null) << "cell " << i;
                    if (!v.is_null) {
                        ASSERT_TRUE(v.text == *model[i]) << "cell " << i << " of " << model[i]->size() << " bytes";
                        ASSERT_TRUE(cell.offset == v.text.data() - (const char*)r.cell_bytes.data &&
                                    cell.length == v.text.size())
                            << "cell " << i;
                    }
                }
            };
            add_rows((c.count + width - 1) / width, 0);
            check("as fetched");

            // Rows taken back while fetching give back their bytes; the rows after follow on.
            for (int k = 0; k < 3; k++) drop_last_row(r);
            model.resize(model.size() - 3 * width);
            add_rows(3, 2);
            check("after rows taken back and added again");

            // Edits on the groups' and chunks' edges: texts, one past 64 KiB, NULLs, a NULL made a value.
            size_t n = 0;
            for (size_t i : {200, 0, 31, 32, 33, 63, 64, 95, 96, 150}) {
                if (i >= model.size()) continue;
                if (n % 3 == 1) {
                    r.cells.set(i, {0, 0, true});
                    model[i] = std::nullopt;
                } else {
                    std::string text = n == 5 ? std::string(70000, 'e') : "edit " + std::to_string(i);
                    set_result_cell(r, (int64_t)(i / width), (int64_t)(i % width), text);
                    model[i] = text;
                }
                n++;
            }
            add_rows(2, 1);
            check("after edits and two more rows");
            // Cut back across the edited groups (their bytes stay), then grown again.
            const size_t kept_rows = std::max<size_t>(1, 100 / width);
            r.cells.truncate(kept_rows * width);
            r.row_count = (int64_t)kept_rows;
            model.resize(kept_rows * width);
            add_rows(100 / width + 2, 3);
            check("after cutting back across the edits and growing again");
        }
    }
}

// Reading cells in turn carries where the next one starts from one read to the next, and any
// other read sums the lengths of its group; a list of rows of a regular shape keeps half a byte a
// cell in its larger chunks, and a length its column can't hold there turns the chunk back. Over
// random appends, edits, cuts, copies and moves of two lists, each read in random order and in
// runs (as cells, and as cells of rows), every cell reads back as it was written: for lists of no
// known shape, and for rows of one to 32 columns whose lengths keep near each column's own, with
// NULL columns, lengths that stray, long cells and cells that don't follow on among them.
TEST(ResultCells, ReadsInAnyOrderAcrossEditsAndCutsMatchWhatWasWritten) {
    // The case first: cells read in turn up to one, then cut back before it and written anew with
    // other lengths; the cell after it is read next.
    {
        result_cells_t cells;
        int64_t end = 0;
        for (uint32_t i = 0; i < 100; i++, end += 3) cells.push_back({end, 3, false});
        for (size_t i = 0; i <= 60; i++) (void)cells[i];
        cells.truncate(40);
        end = 40 * 3;
        for (uint32_t i = 0; i < 30; i++, end += 5) cells.push_back({end, 5, false});
        const result_cell_t after = cells[61];
        EXPECT_EQ(after.offset, 40 * 3 + 21 * 5);
        EXPECT_EQ(after.length, 5u);
    }
    // Likewise a list read in turn, then gone, and another made in its place.
    {
        std::optional<result_cells_t> list;
        list.emplace();
        for (uint32_t i = 0; i < 100; i++) list->push_back({3 * i, 3, false});
        for (size_t i = 0; i <= 60; i++) (void)(*list)[i];
        list.reset();
        list.emplace();
        for (uint32_t i = 0; i < 100; i++) list->push_back({7 * i, 7, false});
        const result_cell_t after = (*list)[61];
        EXPECT_EQ(after.offset, 61 * 7);
        EXPECT_EQ(after.length, 7u);
    }
    // And a packed chunk read in turn to its last cell, then turned back by a length its column
    // can't hold: the cells after read what was written.
    {
        result_cells_t cells;
        cells.set_width(2);
        std::vector<result_cell_t> model;
        int64_t end = 0;
        auto add = [&](uint32_t length) {
            model.push_back({end, length, false});
            cells.push_back(model.back());
            end += length;
        };
        while (model.size() < 5000) add(3 + model.size() % 2);
        ASSERT_GT(cells.p_packed_chunks(), 0u);
        for (size_t i = 0; i < model.size(); i++) (void)cells[i];
        add(200);
        add(3);
        EXPECT_EQ(cells.p_packed_chunks(), 0u);
        for (size_t i = 5000; i < model.size(); i++) {
            const result_cell_t got = cells[i];
            EXPECT_TRUE(got.offset == model[i].offset && got.length == model[i].length && !got.is_null) << "cell " << i;
        }
    }
    struct shape_t {
        const char* name;
        size_t width;     // 0: a list of no known shape
        uint64_t strays;  // one cell in this many strays from its column's lengths (0: none)
        int rounds;
    } shapes[] = {
        {"no known shape, lengths of any size", 0, 0, 3000},
        {"rows of 5 columns of regular lengths", 5, 0, 1500},
        {"rows of 5 columns, a length straying now and then", 5, 3000, 1500},
        {"rows of 1 column", 1, 0, 1000},
        {"rows of 7 columns, one always NULL", 7, 20000, 1000},
        {"rows of 32 columns", 32, 0, 600},
        {"rows of 33 columns, too wide to pack", 33, 0, 300},
    };
    for (const shape_t& shape : shapes) {
        SCOPED_TRACE(shape.name);
        std::mt19937_64 random(20261218 + shape.width);
        auto below = [&](uint64_t n) { return n == 0 ? 0 : random() % n; };
        struct list_t {
            result_cells_t cells;
            std::vector<result_cell_t> model;
            int64_t end = 0;  // where the next cell that follows on starts
            size_t next_read = 0;
        };
        list_t lists[2];
        uint32_t bases[40];  // each column's usual length
        for (uint32_t& base : bases) base = (uint32_t)below(4) == 0 ? 0 : 1 + (uint32_t)below(244);
        for (list_t& list : lists) list.cells.set_width(shape.width);
        size_t packed_seen = 0;
        auto same = [](const result_cell_t& a, const result_cell_t& b) {
            return a.is_null == b.is_null && (a.is_null || (a.offset == b.offset && a.length == b.length));
        };
        auto new_cell = [&](list_t& list, size_t index) {
            result_cell_t cell;
            const uint64_t kind = below(100);
            if (shape.width == 0) {
                // Mostly short cells, so that most groups stay plain; a few too long for a byte,
                // and a few that don't follow on, send their groups aside.
                if (kind < 12) {
                    cell.is_null = true;
                    return cell;
                }
                cell.length = (uint32_t)(kind == 12 ? below(700) : below(40));
            } else {
                const size_t column = index % shape.width;
                if (kind < 3 || (shape.width == 7 && column == 6)) {
                    cell.is_null = true;
                    return cell;
                }
                if (shape.strays && below(shape.strays) == 0)
                    cell.length = (uint32_t)(below(2) ? below(260) : below(2 * bases[column] + 1));
                else if (below(1500) == 0)
                    cell.length = 300 + (uint32_t)below(400);  // long: kept aside
                else
                    cell.length = bases[column] + (uint32_t)below(6);
            }
            const bool follows = shape.width == 0 ? kind != 13 : below(1500) != 0;
            cell.offset = follows ? list.end : list.end + 1 + (int64_t)below(50);
            list.end = cell.offset + cell.length;
            return cell;
        };
        auto read = [&](list_t& list, size_t i) {
            result_cell_t got = list.cells[i];
            if (shape.width && below(2)) {
                got = {};
                got.is_null = !list.cells.locate_in_row(i, i % shape.width, shape.width, got.offset, got.length);
            }
            ASSERT_TRUE(same(got, list.model[i]))
                << "cell " << i << " of " << list.model.size() << ": " << got.offset << "+" << got.length
                << (got.is_null ? " NULL" : "") << ", written " << list.model[i].offset << "+" << list.model[i].length;
        };
        for (int round = 0; round < shape.rounds; round++) {
            list_t& list = lists[below(2)];
            const uint64_t op = below(100);
            if (op < 40) {
                for (uint64_t n = below(shape.width ? 600 : 200); n > 0; n--) {
                    list.model.push_back(new_cell(list, list.model.size()));
                    list.cells.push_back(list.model.back());
                }
                packed_seen = std::max(packed_seen, list.cells.p_packed_chunks());
            } else if (op < 50 && !list.model.empty()) {
                const size_t i = below(list.model.size());
                result_cell_t cell = below(3) == 0 ? result_cell_t{0, 0, true} : new_cell(list, i);
                list.cells.set(i, cell);
                list.model[i] = cell;
            } else if (op < 53 + (shape.width == 0 ? 3 : 0)) {
                const size_t n = below(list.model.size() + 1);
                list.cells.truncate(n);
                list.model.resize(n);
                // The bytes after the kept cells are given back, as when rows are taken back: the
                // cells written next follow on from the last kept one.
                list.end = 0;
                for (size_t i = n; i-- > 0;)
                    if (!list.model[i].is_null) {
                        list.end = list.model[i].offset + list.model[i].length;
                        break;
                    }
            } else if (op < 58) {
                list_t& other = &list == &lists[0] ? lists[1] : lists[0];
                if (below(2))
                    other.cells = list.cells;
                else
                    other.cells = result_cells_t(list.cells);
                other.model = list.model;
                other.end = list.end;
            } else if (op < 59) {
                list_t& other = &list == &lists[0] ? lists[1] : lists[0];
                other.cells = std::move(list.cells);
                other.model = std::move(list.model);
                other.end = list.end;
                list.cells.clear();
                list.model.clear();
            } else if (!list.model.empty()) {
                // A run read in turn, from anywhere or on from where the last read of this list
                // stopped (whatever changed since), or cells picked at random.
                size_t i =
                    below(3) == 0 && list.next_read < list.model.size() ? list.next_read : below(list.model.size());
                for (uint64_t n = below(2) ? below(300) : 1; n > 0 && i < list.model.size(); n--) {
                    read(list, i);
                    if (HasFatalFailure()) return;
                    list.next_read = i + 1;
                    i = below(8) == 0 ? below(list.model.size()) : i + 1;
                }
            }
        }
        for (list_t& list : lists)
            for (size_t i = 0; i < list.model.size(); i++) {
                read(list, i);
                if (HasFatalFailure()) return;
            }
        // Lists of a regular shape did keep half a byte a cell somewhere along the way.
        EXPECT_EQ(packed_seen > 0, shape.width >= 1 && shape.width <= 32) << packed_seen;
    }
}

// The reasons to stop are asked after every row, where a quick test first decides whether there
// can be one: over every mix of what they look at, it never passes over a reason the full check
// gives (out of memory; past the row bound or, with one, the catalog's bytes; past the sets' bound).
TEST(Result, QuickStopTestNeverMissesAReason) {
    p_set_catalog_byte_bound(64);
    for (bool no_memory : {false, true})
        for (int64_t row_bound : {-1, 0, 3})
            for (int64_t rows : {0, 3, 4})
                for (int64_t sets_before : {(int64_t)0, RESULT_SETS_BOUND - 1, RESULT_SETS_BOUND})
                    for (const char* cell : {"x", "a text longer than the catalog's bound of sixty-four bytes here"}) {
                        result_t r = row_set("a", {cell});
                        r.no_memory = no_memory;
                        r.rows_received = rows;
                        r.sets_before = sets_before;
                        SCOPED_TRACE(testing::Message() << no_memory << " " << row_bound << " " << rows << " "
                                                        << sets_before << " " << cell);
                        EXPECT_EQ(result_stop_reason(r, row_bound), p_result_stop_text(r, row_bound));
                        EXPECT_EQ(result_sets_stop_reason(nullptr, r, row_bound),
                                  p_result_sets_stop_text(nullptr, r, row_bound));
                        std::vector<result_t> kept(1);
                        EXPECT_EQ(result_sets_stop_reason(&kept, r, row_bound),
                                  p_result_sets_stop_text(&kept, r, row_bound));
                    }
    p_set_catalog_byte_bound(0);
}

// The name of the setting's new value is the server's: shown short, as a name text, its control
// bytes and bytes that aren't UTF-8 as \xNN inside quotes.
TEST(Result, TheEncodingSentenceShowsTheServersNameEscaped) {
    struct {
        std::string value;
        std::string shown;
    } cases[] = {
        {"latin1", "latin1"},
        {"lat\xE9n", "\"lat\\xE9n\""},
        {"", "another one"},
        {std::string(70, 'a'), std::string(64, 'a')},
        {std::string(63, 'a') + "\xFF", "\"" + std::string(63, 'a') + "\\xFF\""},
        {"lat\x1B[2Jin1", "\"lat\\x1B[2Jin1\""},
    };
    for (const auto& one : cases) {
        result_t r;
        set_encoding_undone(r, "character set", one.value, true, nullptr, 0);
        EXPECT_EQ(r.error, "the session's character set was set to " + one.shown +
                               ", and this client reads and writes only UTF-8, so the setting was undone");
    }
}

TEST(ResultDeathTest, CellOutsideTheResultIsFatal) {
    result_t r = row_set("a", {"1"});
    EXPECT_DEATH(read_result_cell(r, 1, 0), "outside");
    EXPECT_DEATH(read_result_cell(r, 0, 1), "outside");
    EXPECT_DEATH(r.cells[1], "outside");
    EXPECT_DEATH(r.cells.set(1, {}), "outside");
    EXPECT_DEATH(r.cells.truncate(2), "truncated to more cells");
}

}  // namespace result_test
