// Statements from marks: turns the splitter's marks into the units the system runs and shows:
// statement pieces, GO batches with their repeat counts, the flat list of texts that running a
// script sends, and the one statement (or batch) around the editor's caret, which may be asked
// with marks of a window of the text only.
//
// Pure functions; pieces and texts are views into the caller's text.
#include <algorithm>

#include "base/fatal.h"
#include "base/message.h"
#include "zevod/sql_stream.h"

namespace zevod {

namespace {

using mk = sql_mark_kind_t;

// text[start, end), clamped to the text: marks may describe a longer text than the one given.
std::string_view slice(std::string_view text, int64_t start, int64_t end) {
    const int64_t n = (int64_t)text.size();
    if (start < 0) base::fatal(base::message("index = %", start));
    if (start >= n) return {};
    end = std::min(end, n);
    if (end < start) base::fatal(base::message("count = %", end - start));
    return text.substr((size_t)start, (size_t)(end - start));
}

int64_t offset_of(std::string_view text, std::string_view piece) {
    return piece.data() - text.data();
}

bool is_identifier_byte(uint8_t b) {
    return b == '_' || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b >= 0x80;
}

struct pieces_t {
    std::vector<sql_piece_t> statements;
    std::vector<sql_piece_t> batches;
};

pieces_t cut_pieces(std::string_view text, const std::vector<sql_mark_t>& marks) {
    pieces_t out;
    int64_t start = -1, batch_start = -1, last_end = 0;
    sql_mark_t maybe_end{};
    int64_t maybe_start = -1;
    bool pending = false;
    size_t first_of_batch = 0;
    int64_t batch = 0;
    for (const sql_mark_t& m : marks) {
        switch (m.kind) {
            case mk::START:
                start = m.offset;
                if (batch_start < 0) batch_start = start;
                break;
            case mk::END:
                if (m.code) out.statements.push_back({slice(text, start, m.offset - m.value), 1, batch});
                last_end = m.offset - m.value;
                start = -1;
                break;
            case mk::MAYBE_END:
                maybe_end = m;
                maybe_start = -1;
                pending = true;
                break;
            case mk::MAYBE_START:
                maybe_start = m.offset;
                break;
            case mk::ENDS:
                if (pending && maybe_end.code)
                    out.statements.push_back({slice(text, start, maybe_end.offset - maybe_end.value), 1, batch});
                pending = false;
                start = maybe_start;
                break;
            case mk::GOES_ON:
                pending = false;
                break;
            case mk::BATCH_END: {
                int64_t batch_end = last_end;
                if (pending) {
                    if (maybe_end.code)
                        out.statements.push_back({slice(text, start, maybe_end.offset - maybe_end.value), 1, batch});
                    batch_end = maybe_end.offset - maybe_end.value;
                    start = -1;
                }
                for (size_t i = first_of_batch; i < out.statements.size(); i++) out.statements[i].times = m.value;
                if (m.code && batch_start >= 0)
                    out.batches.push_back({slice(text, batch_start, std::max(batch_end, batch_start)), m.value, batch});
                batch++;
                batch_start = -1;
                pending = false;
                first_of_batch = out.statements.size();
                break;
            }
        }
    }
    return out;
}

}  // namespace

std::vector<sql_piece_t> pieces_from_marks(std::string_view text, const std::vector<sql_mark_t>& marks,
                                           const sql_rules_t& rules, bool statements) {
    pieces_t pieces = cut_pieces(text, marks);
    return (statements || !rules.go_batches) ? std::move(pieces.statements) : std::move(pieces.batches);
}

std::vector<std::string_view> run_all_list(const std::vector<sql_piece_t>& pieces) {
    std::vector<std::string_view> out;
    for (size_t i = 0; i < pieces.size();) {
        size_t j = i;
        while (j < pieces.size() && pieces[j].batch == pieces[i].batch) j++;
        for (int64_t time = 0; time < pieces[j - 1].times; time++)
            for (size_t k = i; k < j; k++) out.push_back(pieces[k].text);
        i = j;
    }
    return out;
}

std::vector<sql_mark_t> marks_of(std::string_view text, const sql_rules_t& rules) {
    std::vector<sql_mark_t> marks;
    read_whole(text, rules, nullptr, &marks);
    return marks;
}

std::vector<std::string_view> split_sql_from_marks(std::string_view text, const std::vector<sql_mark_t>& marks,
                                                   const sql_rules_t& rules, bool statements) {
    return run_all_list(pieces_from_marks(text, marks, rules, statements));
}

std::vector<std::string_view> split_sql(std::string_view text, const sql_rules_t& rules, bool statements) {
    return split_sql_from_marks(text, marks_of(text, rules), rules, statements);
}

std::vector<sql_piece_t> statements_of(std::string_view text, const std::vector<sql_mark_t>& marks,
                                       const sql_rules_t& rules) {
    return pieces_from_marks(text, marks, rules, true);
}

int64_t piece_at(std::string_view text, const std::vector<sql_piece_t>& pieces, int64_t position) {
    if (pieces.empty()) return -1;
    if (position < offset_of(text, pieces[0].text)) return 0;
    for (size_t i = 0; i < pieces.size(); i++) {
        int64_t end = offset_of(text, pieces[i].text) + (int64_t)pieces[i].text.size();
        if (position <= end + 1) return (int64_t)i;
        if (i + 1 < pieces.size() && position < offset_of(text, pieces[i + 1].text)) {
            // Between two pieces: a line break before the caret gives it to the next one.
            int64_t to = std::min<int64_t>(position, (int64_t)text.size());
            for (int64_t p = std::max<int64_t>(end, 0); p < to; p++)
                if (text[(size_t)p] == '\n') return (int64_t)i + 1;
            return (int64_t)i;
        }
    }
    return (int64_t)pieces.size() - 1;
}

bool p_only_blanks_before(std::string_view text, int64_t position) {
    for (int64_t p = std::min<int64_t>(position, (int64_t)text.size()) - 1; p >= 0; p--) {
        char c = text[(size_t)p];
        if (c == '\n') return true;
        if (c != ' ' && c != '\t') return false;
    }
    return true;
}

sql_batch_separator_t p_is_batch_separator(std::string_view text, int64_t start, int64_t end) {
    const int64_t n = (int64_t)text.size();
    if (start < 0 || end != start + 2 || end > n) return {};
    if (!p_equal_ignore_case(text.substr((size_t)start, 2), "GO") || !p_only_blanks_before(text, start)) return {};
    int64_t p = end;
    while (p < n && (text[(size_t)p] == ' ' || text[(size_t)p] == '\t')) p++;
    int64_t count = 1;
    if (p < n && text[(size_t)p] >= '0' && text[(size_t)p] <= '9') {
        count = 0;
        while (p < n && text[(size_t)p] >= '0' && text[(size_t)p] <= '9') {
            count = count * 10 + (text[(size_t)p] - '0');
            if (count > 10000) return {};
            p++;
        }
        if (count == 0) return {};
    }
    while (p < n && text[(size_t)p] != '\n') {
        char c = text[(size_t)p];
        if (c == ' ' || c == '\t' || c == '\r') {
            p++;
        } else if (c == '/' && p + 1 < n && text[(size_t)p + 1] == '*') {
            int64_t close = -1;
            for (int64_t q = p + 2; q + 1 < n && text[(size_t)q] != '\n'; q++) {
                if (text[(size_t)q] == '*' && text[(size_t)q + 1] == '/') {
                    close = q;
                    break;
                }
            }
            if (close < 0) return {};
            p = close + 2;
        } else if (c == '-' && p + 1 < n && text[(size_t)p + 1] == '-') {
            break;  // a "--" comment ends the line
        } else {
            return {};
        }
    }
    return {true, count};
}

sql_statement_at_t sql_statement_from_marks(std::string_view text, int64_t position,
                                            const std::vector<sql_mark_t>& marks, const sql_rules_t& rules,
                                            int64_t line_start, int64_t scan_start, bool complete) {
    const int64_t n = (int64_t)text.size();
    position = std::clamp<int64_t>(position, 0, n);

    // 1. Is the caret on a GO line?
    int64_t go_line = -1;
    if (rules.go_batches) {
        int64_t ls = line_start;
        if (ls < 0) {
            ls = position;
            while (ls > 0 && text[(size_t)ls - 1] != '\n') ls--;
        }
        int64_t p = ls;
        while (p < n && (text[(size_t)p] == ' ' || text[(size_t)p] == '\t')) p++;
        if (p + 2 <= n && p_starts_with_ignore_case(text.substr((size_t)p), "GO") &&
            (p + 2 == n || !is_identifier_byte((uint8_t)text[(size_t)p + 2])) &&
            p_is_batch_separator(text, p, p + 2).is_separator)
            go_line = ls;
    }

    // 2. Narrowing the marks to those from the statement before the caret's on.
    std::vector<sql_mark_t> narrowed;
    const std::vector<sql_mark_t>* use = &marks;
    bool times_known = true;
    if (!(scan_start <= 0 && complete)) {
        const bool from_start = scan_start <= 0;
        int64_t settled = from_start ? -1 : -2, settled_start = -1;
        int64_t last_statement_end = from_start ? 0 : -2;
        sql_mark_t maybe_end{};
        int64_t maybe_start = -1;
        bool pending = false, maybe_seen = false;
        int64_t found = -2, found_start = -1, batch_found = -2;
        int64_t last_batch_end = from_start ? -1 : -2;
        bool past_go = go_line < 0;
        int64_t first_after = -1;
        bool batch_after = false;
        auto test = [&](int64_t d, int64_t index, bool batch_end) {
            if (d + 1 < position) {
                found = settled;
                found_start = settled_start;
            } else {
                if (first_after < 0) first_after = index;
                if (batch_end) batch_after = true;
            }
        };
        for (int64_t i = 0; i < (int64_t)marks.size(); i++) {
            const sql_mark_t& m = marks[(size_t)i];
            switch (m.kind) {
                case mk::START:
                    break;
                case mk::END:
                    last_statement_end = m.offset - m.value;
                    if (m.code) test(m.offset - m.value, i, false);
                    if (!pending) {
                        settled = i;
                        settled_start = -1;
                    }
                    break;
                case mk::MAYBE_END:
                    maybe_end = m;
                    maybe_start = -1;
                    pending = maybe_seen = true;
                    break;
                case mk::MAYBE_START:
                    maybe_start = m.offset;
                    break;
                case mk::ENDS:
                    if (maybe_seen) {
                        if (maybe_end.code) test(maybe_end.offset - maybe_end.value, i, false);
                        settled = i;
                        settled_start = maybe_start;
                    }
                    pending = false;
                    break;
                case mk::GOES_ON:
                    pending = false;
                    break;
                case mk::BATCH_END: {
                    if (!past_go) {
                        int64_t h = (pending && maybe_seen) ? maybe_end.offset - maybe_end.value
                                    : pending               ? -2
                                                            : last_statement_end;
                        if (h != -2 && h <= go_line && m.code) batch_found = last_batch_end;
                        past_go = m.offset >= go_line;
                    }
                    if (first_after >= 0) batch_after = true;
                    if (pending && maybe_seen && maybe_end.code) test(maybe_end.offset - maybe_end.value, i, true);
                    pending = false;
                    last_batch_end = settled = i;
                    settled_start = -1;
                    break;
                }
            }
        }
        int64_t index = (from_start && found == -2) ? -1 : found;
        bool need_before = (batch_found == -2 && !from_start && go_line >= 0) || index == -2;
        bool need_after = (!past_go || first_after < 0) && !complete;
        times_known = !rules.go_batches || complete || batch_after;
        if (marks.empty()) {
            index = from_start ? -1 : -2;
            need_before = !from_start;
            need_after = !complete;
        }
        if (need_before || need_after) return {{}, 0, need_before, need_after, false};
        int64_t after = index;
        if (go_line >= 0 && batch_found != -2 && batch_found < index) {
            after = batch_found;
        } else if (found_start >= 0) {
            narrowed.push_back({found_start, 0, mk::START, false});
        }
        narrowed.insert(narrowed.end(), marks.begin() + (after + 1), marks.end());
        use = &narrowed;
    }

    // 3. and 4. The statement at the caret, or on a GO line the batch above it.
    auto statement_at = [&]() -> sql_statement_at_t {
        std::vector<sql_piece_t> pieces = pieces_from_marks(text, *use, rules, true);
        if (pieces.empty()) return {{}, 0, false, false, times_known};
        const sql_piece_t& piece = pieces[(size_t)piece_at(text, pieces, position)];
        return {piece.text, piece.times, false, false, times_known};
    };
    if (go_line < 0) return statement_at();
    std::vector<sql_piece_t> batches = pieces_from_marks(text, *use, rules, false);
    const sql_piece_t* above = nullptr;
    for (const sql_piece_t& b : batches) {
        int64_t start = offset_of(text, b.text), end = start + (int64_t)b.text.size();
        if (start <= go_line && end > go_line) return statement_at();
        if (end <= go_line) above = &b;
    }
    if (!above) return statement_at();
    return {above->text, above->times, false, false, times_known};
}

}  // namespace zevod
