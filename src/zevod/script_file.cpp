// Scripts as files hold them (see script_file.h).
#include "zevod/script_file.h"

#include <algorithm>

#include "base/message.h"
#include "base/utf8.h"
#include "zevod/engines/mariadb/mariadb_protocol.h"
#include "zevod/engines/mariadb/mariadb_set.h"
#include "zevod/engines/postgres/postgres_protocol.h"
#include "zevod/name_bytes.h"
#include "zevod/same_rules.h"
#include "zevod/sql_classify.h"
#include "zevod/sql_stream.h"
#include "zevod/sql_text.h"

namespace zevod {

namespace {

using kind_t = sql_token_kind_t;

struct reader_t {
    engine_t engine;
    protocol_t protocol;
    std::string_view text;
    sql_rules_t rules;  // the statement's at hand, as the script was cut
    script_file_t out;
    int64_t copied = 0;  // text before this offset is in out.text
    // MariaDB: the sets the file's SETs have the session read text in (see mariadb_encoding_set).
    std::string client = "utf8mb4", connection = "utf8mb4";
    int64_t other_at = -1;  // the SET from which the session would read the text in `other`
    std::string other;

    int64_t line_at(int64_t offset) const { return 1 + (int64_t)std::count(text.begin(), text.begin() + offset, '\n'); }
    // Puts `with` in place of text[start, end).
    void replace(int64_t start, int64_t end, std::string_view with) {
        out.text.append(text.substr((size_t)copied, (size_t)(start - copied)));
        out.text.append(with);
        copied = end;
    }
    void refuse(int64_t offset, std::string_view why) {
        out.ok = false;
        out.refusal = base::message("Line %: %", line_at(offset), why);
    }
};

// The first code token of text[from, end): its start, or end when there is none.
int64_t first_code(const reader_t& r, int64_t from, int64_t end) {
    sql_lex_state_t state{};
    std::string_view part = r.text.substr(0, (size_t)end);
    for (int64_t p = from; p < end;) {
        sql_token_t token = read_sql_token(part, p, r.rules, state, -1);
        if (token.kind != kind_t::SPACE && token.kind != kind_t::COMMENT) return p;
        p = token.end;
    }
    return end;
}

// psql's commands at the start of a statement: one a line, a backslash and its name first.
// Gives where the statement's SQL begins, or -1 when the script is refused.
int64_t pass_client_commands(reader_t& r, int64_t start, int64_t end) {
    for (;;) {
        int64_t at = first_code(r, start, end);
        if (at >= end || r.text[(size_t)at] != '\\') return at;
        size_t line_end = r.text.find('\n', (size_t)at);
        int64_t stop = line_end == std::string_view::npos ? (int64_t)r.text.size() : (int64_t)line_end;
        std::string_view line = r.text.substr((size_t)at, (size_t)(stop - at));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t name_end = 1;
        while (name_end < line.size() && line[name_end] != ' ' && line[name_end] != '\t') name_end++;
        std::string_view name = line.substr(0, name_end);
        if (name != "\\restrict" && name != "\\unrestrict") {
            r.refuse(at, base::message("% is a command of psql, PostgreSQL's command-line client, which this program "
                                       "doesn't run, so nothing was sent. Run the file with psql, or take the "
                                       "line out.",
                                       name));
            return -1;
        }
        // The key is the dump's own: passing it over changes nothing the server sees.
        r.out.notes.push_back(
            base::message("Line %: psql's % was passed over, as this program runs none of psql's "
                          "commands",
                          r.line_at(at), name));
        r.replace(at, at + (int64_t)line.size(), std::string(line.size(), ' '));
        start = at + (int64_t)line.size();
        if (start >= end) return end;
    }
}

// COPY ... FROM STDIN: the rows follow in the file, for psql to send.
bool p_copy_from_client(const reader_t& r, std::string_view statement) {
    sql_reading_t reading = read_sql_words(statement, r.rules);
    if (reading.words.empty() || !p_keyword(reading.words[0], "COPY")) return false;
    for (size_t i = 1; i + 1 < reading.words.size(); i++)
        if (p_keyword(reading.words[i], "FROM") && p_keyword(reading.words[i + 1], "STDIN")) return true;
    return false;
}

// A SET of the character set (encoding) the session reads the client's text in.
struct encoding_set_t {
    bool is = false;    // the statement sets it
    bool only = false;  // and sets nothing else, so leaving it out changes nothing more
    std::string other;  // the set the session reads in after it, when that isn't UTF-8
};

// PostgreSQL: SET [SESSION|LOCAL] client_encoding {=|TO} x, or SET NAMES x.
encoding_set_t postgres_encoding_set(const reader_t& r, std::string_view statement) {
    sql_reading_t reading = read_sql_words(statement, r.rules);
    const std::vector<sql_read_word_t>& w = reading.words;
    size_t at = 1;
    if (w.empty() || !p_keyword(w[0], "SET")) return {};
    if (at < w.size() && (p_keyword(w[at], "SESSION") || p_keyword(w[at], "LOCAL"))) at++;
    if (at < w.size() && p_keyword(w[at], "NAMES")) {
        at++;
    } else {
        if (at + 1 >= w.size() || !p_names(w[at], "client_encoding", r.rules)) return {};
        at++;
        if (!p_keyword(w[at], "TO") && w[at].text != "=") return {};
        at++;
    }
    if (at + 1 != w.size()) return {};
    std::string_view value = w[at].text;
    if (w[at].kind == kind_t::STRING) {
        if (value.size() < 2 || value[0] != '\'') return {};
        value = value.substr(1, value.size() - 2);
    }
    // DEFAULT: the session's own from its start, UTF-8.
    if (p_keyword(w[at], "DEFAULT") || p_postgres_utf8_name(value)) return {true, true, {}};
    return {true, true, std::string(value)};
}

// MariaDB: any SET of the client's or the connection's set (SET NAMES, the variables), which the
// reader follows; one whose set the text doesn't name (a variable a dump saved the session's in)
// is taken to give back the UTF-8 the session had.
encoding_set_t mariadb_encoding_set(reader_t& r, std::string_view statement) {
    sql_code_tokens_t code = sql_code_tokens(statement, r.rules);
    mariadb_set_t set = read_mariadb_set(code.texts, code.kinds, 0);
    mariadb_encoding_change_t change = mariadb_encoding_change(set);
    if (!change.client_changed && !change.connection_changed) return {};
    if (change.client_changed) r.client = change.client.empty() ? "utf8mb4" : change.client;
    if (change.connection_changed) r.connection = change.connection.empty() ? "utf8mb4" : change.connection;
    encoding_set_t out{true, true, {}};
    for (const mariadb_assignment_t& a : set.assignments)
        out.only = out.only && a.scope == mariadb_set_scope_t::SESSION &&
                   (a.name == "names" || a.name == "character set" || p_mariadb_connection_encoding_variable(a.name));
    for (const std::string* named : {&r.client, &r.connection})
        if (out.other.empty() && !p_mariadb_utf8_character_set(*named) && !p_mariadb_utf8mb3_character_set(*named))
            out.other = *named;
    return out;
}

// A MariaDB string literal's bytes: doubled quotes undone and, where the session takes them,
// backslash escapes read as the server reads them (\% and \_ keep their backslash).
std::string literal_bytes(std::string_view token, bool backslash_escapes) {
    char quote = token[0];
    std::string out;
    size_t last = token.size() >= 2 && token.back() == quote ? token.size() - 1 : token.size();
    for (size_t i = 1; i < last; i++) {
        char c = token[i];
        if (c == quote && i + 1 < last && token[i + 1] == quote) {
            out += quote;
            i++;
        } else if (c == '\\' && backslash_escapes && i + 1 < last) {
            char e = token[++i];
            switch (e) {
                case '0':
                    out += '\0';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'Z':
                    out += '\x1a';
                    break;
                case '%':
                case '_':
                    out += '\\';
                    out += e;
                    break;
                default:
                    out += e;
                    break;
            }
        } else {
            out += c;
        }
    }
    return out;
}

std::string_view encoding_hint(protocol_t protocol) {
    return protocol == protocol_t::MARIADB ? "--default-character-set=utf8mb4" : "--encoding=UTF8";
}

std::string_view utf8_hint(protocol_t protocol) {
    switch (protocol) {
        case protocol_t::MARIADB:
            return "Make the dump again with --hex-blob, which writes binary values as hex.";
        case protocol_t::POSTGRES:
            return "Make the dump again with --encoding=UTF8.";
        default:
            return "Save the file as UTF-8.";
    }
}

// Bytes that aren't UTF-8 in one statement: a MariaDB string literal goes as X'hex' (the line
// feeds it held follow it, so later lines keep their numbers); anything else refuses the script.
bool carry_bytes(reader_t& r, int64_t start, int64_t end) {
    if (base::utf8_valid(r.text.substr((size_t)start, (size_t)(end - start)))) return true;
    sql_lex_state_t state{};
    std::string_view part = r.text.substr(0, (size_t)end);
    for (int64_t p = start; p < end;) {
        sql_token_t token = read_sql_token(part, p, r.rules, state, -1);
        std::string_view source = part.substr((size_t)p, (size_t)(token.end - p));
        if (!base::utf8_valid(source)) {
            bool literal = r.protocol == protocol_t::MARIADB && token.kind == kind_t::STRING &&
                           (source[0] == '\'' || source[0] == '"');
            // A name: the same words as any statement naming what has no UTF-8 form (SQL the
            // program builds from a catalog's names comes this way too).
            if (!literal && token.kind != kind_t::STRING && token.kind != kind_t::COMMENT) {
                r.refuse(p, SQL_NOT_UTF8_ERROR);
                return false;
            }
            if (!literal) {
                std::string_view where = token.kind == kind_t::STRING    ? "in a string"
                                         : token.kind == kind_t::COMMENT ? "in a comment"
                                                                         : "in a name";
                r.refuse(p, base::message("the file holds bytes that aren't UTF-8 %, which this session, speaking "
                                          "UTF-8, can't carry as they are, so nothing was sent. %",
                                          where, utf8_hint(r.protocol)));
                return false;
            }
            static constexpr char HEX[] = "0123456789ABCDEF";
            std::string bytes = literal_bytes(source, r.rules.backslash_escapes);
            std::string hex = "X'";
            for (unsigned char c : bytes) {
                hex += HEX[c >> 4];
                hex += HEX[c & 15];
            }
            hex += '\'';
            hex.append((size_t)std::count(source.begin(), source.end(), '\n'), '\n');
            r.replace(p, token.end, hex);
        }
        p = token.end;
    }
    return true;
}

// The session speaks UTF-8 throughout, whatever set a file's SET names: ASCII reads the same in
// every set a dump names, so such a SET is left out while only ASCII follows it; anything past
// ASCII after it refuses the file at the SET's line. False when refused.
bool follow_encoding(reader_t& r, int64_t start, int64_t end) {
    std::string_view statement = r.text.substr((size_t)start, (size_t)(end - start));
    encoding_set_t set =
        r.protocol == protocol_t::POSTGRES ? postgres_encoding_set(r, statement) : mariadb_encoding_set(r, statement);
    if (set.is && set.other.empty()) {
        r.other_at = -1;
        return true;
    }
    if (set.is && set.only) {
        // The line named is the one that brought the set in.
        if (r.other_at < 0 || r.other != set.other) {
            r.out.notes.push_back(
                base::message("Line %: the SET of the session's character set to % was passed "
                              "over, as the text after it is ASCII, which reads the same in the "
                              "UTF-8 this session speaks",
                              r.line_at(start), set.other));
            r.other_at = start;
            r.other = set.other;
        }
        r.replace(start, end, std::string((size_t)std::count(statement.begin(), statement.end(), '\n'), '\n'));
        return true;
    }
    int64_t at = set.is ? start : r.other_at;
    if (at < 0 || (!set.is && base::utf8_all_ascii(statement))) return true;
    r.refuse(at, base::message("this SET makes the session read the text after it as %, and the file holds "
                               "characters past ASCII, which this session, speaking UTF-8, would read otherwise, "
                               "so nothing was sent. Make the dump again with %.",
                               set.is ? set.other : r.other, encoding_hint(r.protocol)));
    return false;
}

// The string rules a MariaDB sql_mode value gives: its modes, comma-separated, in any case.
void take_modes(sql_rules_t& rules, std::string_view value) {
    bool no_escapes = false, ansi_quotes = false;
    for (size_t at = 0; at <= value.size();) {
        size_t comma = std::min(value.find(',', at), value.size());
        std::string mode = base::ascii_lower_copy(base::trim_blanks(value.substr(at, comma - at)));
        no_escapes = no_escapes || mode == "no_backslash_escapes";
        // ANSI_QUOTES and the combined modes that hold it.
        for (std::string_view quotes : {"ansi_quotes", "ansi", "db2", "maxdb", "mssql", "oracle", "postgresql"})
            ansi_quotes = ansi_quotes || mode == quotes;
        at = comma + 1;
    }
    rules.backslash_escapes = !no_escapes;
    rules.double_quote_strings = !ansi_quotes;
}

// A name or string token, unquoted, in lower case.
std::string name_of(std::string_view token, kind_t kind) {
    if (kind == kind_t::STRING && token.size() >= 2) return base::ascii_lower_copy(token.substr(1, token.size() - 2));
    return base::ascii_lower_copy(unquote_sql_name(token, kind));
}

bool follow_mariadb(script_rules_t& s, std::string_view statement) {
    sql_code_tokens_t code = sql_code_tokens(statement, s.rules);
    mariadb_set_t set = read_mariadb_set(code.texts, code.kinds, 0);
    bool set_rules = false;
    for (const mariadb_assignment_t& a : set.assignments) {
        size_t at = a.value_first, count = a.end - a.value_first;
        auto text = [&](size_t i) { return code.texts[at + i]; };
        auto named = [&](size_t i, std::string_view name) {
            kind_t kind = code.kinds[at + i];
            return (kind == kind_t::WORD || kind == kind_t::NAME) && name_of(text(i), kind) == name;
        };
        // @@sql_mode, @@SESSION.sql_mode, @@LOCAL.sql_mode: the mode as it is.
        bool session_mode =
            count >= 3 && text(0) == "@" && text(1) == "@" &&
            ((count == 3 && named(2, "sql_mode")) ||
             (count == 5 && (named(2, "session") || named(2, "local")) && text(3) == "." && named(4, "sql_mode")));
        bool spelled = count == 1 && (code.kinds[at] == kind_t::STRING ||
                                      (code.kinds[at] == kind_t::WORD && !p_equal_ignore_case(text(0), "DEFAULT")));
        sql_rules_t value = s.rules;
        if (spelled) take_modes(value, code.kinds[at] == kind_t::STRING ? name_of(text(0), kind_t::STRING) : text(0));
        if (a.scope == mariadb_set_scope_t::USER) {
            auto saved = std::find_if(s.saved.begin(), s.saved.end(),
                                      [&](const script_rules_t::saved_t& v) { return v.name == a.name; });
            if (saved == s.saved.end()) saved = s.saved.insert(s.saved.end(), {a.name, {}, true});
            saved->rules = session_mode || spelled ? value : s.rules;
            saved->unknown = session_mode ? s.unknown : !spelled;
            continue;
        }
        if (a.scope != mariadb_set_scope_t::SESSION || a.name != "sql_mode") continue;
        set_rules = true;
        if (session_mode) continue;
        if (spelled) {
            s.rules = value;
            s.unknown = false;
            continue;
        }
        // A user variable the script saved the mode in.
        if (count == 2 && text(0) == "@" && code.kinds[at + 1] != kind_t::PUNCTUATION) {
            std::string name = name_of(text(1), code.kinds[at + 1]);
            auto saved = std::find_if(s.saved.begin(), s.saved.end(),
                                      [&](const script_rules_t::saved_t& v) { return v.name == name; });
            if (saved != s.saved.end()) {
                s.rules = saved->rules;
                s.unknown = saved->unknown;
                continue;
            }
        }
        s.rules = s.start;
        s.unknown = true;
    }
    return set_rules;
}

// PostgreSQL: SET [SESSION|LOCAL] standard_conforming_strings {=|TO} v, RESET of it or of ALL.
bool follow_postgres(script_rules_t& s, std::string_view statement) {
    sql_code_tokens_t code = sql_code_tokens(statement, s.rules);
    const std::vector<std::string_view>& t = code.texts;
    auto word = [&](size_t i, std::string_view w) {
        return i < t.size() && (code.kinds[i] == kind_t::WORD || code.kinds[i] == kind_t::NAME) &&
               name_of(t[i], code.kinds[i]) == w;
    };
    if (word(0, "reset")) {
        if (t.size() != 2 || (!word(1, "all") && !word(1, "standard_conforming_strings"))) return false;
        s.rules.backslash_escapes = s.start.backslash_escapes;
        s.unknown = false;
        return true;
    }
    size_t at = word(1, "session") || word(1, "local") ? 2 : 1;
    if (!word(0, "set") || !word(at, "standard_conforming_strings") || at + 1 >= t.size() ||
        (t[at + 1] != "=" && !word(at + 1, "to")))
        return false;
    std::string value = at + 3 == t.size() ? name_of(t[at + 2], code.kinds[at + 2]) : std::string();
    // The server takes a boolean's unambiguous prefixes.
    auto spells = [&](std::string_view full, size_t least) {
        return value.size() >= least && full.substr(0, value.size()) == value;
    };
    s.unknown = false;
    if (value == "default") {
        s.rules.backslash_escapes = s.start.backslash_escapes;
    } else if (spells("on", 2) || spells("true", 1) || spells("yes", 1) || value == "1") {
        s.rules.backslash_escapes = false;
    } else if (spells("off", 2) || spells("false", 1) || spells("no", 1) || value == "0") {
        s.rules.backslash_escapes = true;
    } else {
        s.rules = s.start;
        s.unknown = true;
    }
    return true;
}

}  // namespace

// The statement lexes into the same tokens, of the same kinds, under both rules. Cut alike is not
// enough: after ANSI_QUOTES a double-quoted text is cut as before but names a column instead.
bool p_reads_alike(std::string_view text, const sql_rules_t& a, const sql_rules_t& b) {
    if (!reads_the_same(text, a, b)) return false;
    sql_lex_state_t state_a{}, state_b{};
    for (int64_t p = 0; p < (int64_t)text.size();) {
        sql_token_t ta = read_sql_token(text, p, a, state_a, -1);
        sql_token_t tb = read_sql_token(text, p, b, state_b, -1);
        if (ta.kind != tb.kind) return false;
        if (ta.end <= p) break;
        p = ta.end;
    }
    return true;
}

script_rules_t script_rules(engine_t engine, const sql_rules_t& session) {
    script_rules_t s;
    s.protocol = ENGINES[engine].protocol;
    s.start = session;
    // The SETs are followed here, statement by statement, not by the splitter on its own.
    s.start.string_escape_setting = false;
    s.rules = s.start;
    return s;
}

bool follow_script_rules(script_rules_t& rules, std::string_view statement) {
    // Only a SET or RESET sets them: the first code word, read from the statement's head, decides
    // before a long INSERT is read whole.
    constexpr size_t HEAD = 256;
    sql_code_tokens_t head = sql_code_tokens(statement.substr(0, HEAD), rules.rules);
    if (head.texts.empty() ? statement.size() <= HEAD
                           : !p_equal_ignore_case(head.texts[0], "SET") && !p_equal_ignore_case(head.texts[0], "RESET"))
        return false;
    switch (rules.protocol) {
        case protocol_t::MARIADB:
            return follow_mariadb(rules, statement);
        case protocol_t::POSTGRES:
            return follow_postgres(rules, statement);
        default:
            return false;
    }
}

std::vector<script_statement_t> cut_script(engine_t engine, std::string_view text, const sql_rules_t& rules,
                                           bool statements) {
    script_rules_t follow = script_rules(engine, rules);
    std::vector<script_statement_t> out;
    if (follow.protocol != protocol_t::MARIADB && follow.protocol != protocol_t::POSTGRES) {
        for (std::string_view statement : split_sql(text, rules, statements)) out.push_back({statement, rules});
        return out;
    }
    // The splitter reads on past a statement's end to the end of its line: where a statement
    // changes the rules, the text after it is read again under the new ones, from the splitter's
    // state at that end (which keeps a DELIMITER line's delimiter).
    struct change_t {
        int64_t at;
        sql_rules_t rules;
        int64_t unknown_at;
    };
    std::vector<change_t> changes = {{0, follow.rules, -1}};
    std::vector<sql_mark_t> marks;
    sql_stream_state_t state{};
    const int64_t n = (int64_t)text.size();
    auto read = [&](int64_t from, int64_t to) {
        size_t first = marks.size();
        sql_chunk_read_t chunk =
            read_sql_chunk(text.substr((size_t)from, (size_t)(to - from)), follow.rules, state, nullptr, &marks);
        for (size_t i = first; i < marks.size(); i++) marks[i].offset += from;
        return chunk.consumed;
    };
    int64_t start = -1, followed = -1;
    for (int64_t p = 0; p < n;) {
        const sql_stream_state_t before = state;
        const size_t first = marks.size();
        int64_t next = p + read(p, n);
        for (size_t i = first; i < marks.size(); i++) {
            const sql_mark_t m = marks[i];
            if (m.kind == sql_mark_kind_t::START) start = m.offset;
            if (m.kind != sql_mark_kind_t::END || !m.code || m.offset <= followed || start < 0) continue;
            followed = m.offset;
            const sql_rules_t was = follow.rules;
            if (!follow_script_rules(follow, text.substr((size_t)start, (size_t)(m.offset - m.value - start))))
                continue;
            int64_t unknown_at = follow.unknown ? start : -1;
            if (p_same_rules(was, follow.rules)) {
                if (unknown_at != changes.back().unknown_at) changes.push_back({m.offset, follow.rules, unknown_at});
                continue;
            }
            const sql_rules_t now = follow.rules;
            follow.rules = was;
            marks.resize(first);
            state = before;
            for (next = p; next < m.offset;) {
                int64_t consumed = read(next, m.offset);
                if (consumed <= 0) break;
                next += consumed;
            }
            follow.rules = now;
            changes.push_back({next, now, unknown_at});
            break;
        }
        p = next;
    }
    size_t first = marks.size();
    read_sql_end(follow.rules, state, nullptr, &marks);
    for (size_t i = first; i < marks.size(); i++) marks[i].offset += n;
    size_t change = 0;
    for (std::string_view statement : split_sql_from_marks(text, marks, follow.rules, true)) {
        int64_t at = statement.data() - text.data();
        while (change + 1 < changes.size() && changes[change + 1].at <= at) change++;
        out.push_back({statement, changes[change].rules, changes[change].unknown_at});
    }
    return out;
}

script_file_t prepare_script_file(engine_t engine, std::string_view text, const sql_rules_t& rules) {
    reader_t r{.engine = engine, .protocol = ENGINES[engine].protocol, .text = text, .rules = rules};
    for (const script_statement_t& cut : cut_script(engine, text, rules)) {
        r.rules = cut.rules;
        int64_t start = cut.text.data() - text.data();
        int64_t end = start + (int64_t)cut.text.size();
        if (r.protocol == protocol_t::POSTGRES) {
            start = pass_client_commands(r, start, end);
            if (start < 0) break;
            if (start >= end) continue;
            if (p_copy_from_client(r, text.substr((size_t)start, (size_t)(end - start)))) {
                r.refuse(start,
                         "this COPY reads its rows FROM stdin, which only psql, PostgreSQL's command-line client, "
                         "sends, so nothing was sent. Make the dump again with --inserts (or --column-inserts), or "
                         "run it with psql.");
                break;
            }
        }
        if (r.protocol == protocol_t::POSTGRES || r.protocol == protocol_t::MARIADB) {
            int64_t copied = r.copied;
            if (!follow_encoding(r, start, end)) break;
            if (r.copied != copied) continue;  // the SET was left out
        }
        if (r.protocol != protocol_t::SQLITE && !carry_bytes(r, start, end)) break;
    }
    if (!r.out.ok) {
        r.out.text.clear();
        r.out.notes.clear();
        return std::move(r.out);
    }
    r.out.text.append(text.substr((size_t)r.copied));
    return std::move(r.out);
}

}  // namespace zevod
