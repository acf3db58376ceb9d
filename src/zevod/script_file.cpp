// Scripts as files hold them (see script_file.h).
#include "zevod/script_file.h"

#include <algorithm>

#include "base/message.h"
#include "base/utf8.h"
#include "zevod/engines/mariadb/mariadb_protocol.h"
#include "zevod/engines/mariadb/mariadb_set.h"
#include "zevod/engines/postgres/postgres_protocol.h"
#include "zevod/name_bytes.h"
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
    const sql_rules_t& rules;
    script_file_t out;
    int64_t copied = 0;  // text before this offset is in out.text
    // MariaDB: the sets the file's SETs have the session read text in (see mariadb_encoding_set).
    std::string client = "utf8mb4", connection = "utf8mb4";
    int64_t other_at = -1;  // the SET from which the session would read the text in `other`
    std::string other;
    // The string rules the file's SETs give the statements after them, from the SET at changed_at.
    sql_rules_t predicted;
    int64_t changed_at = -1;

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

// Where a SET of the session's sql_mode (MariaDB) or standard_conforming_strings (PostgreSQL)
// would have the server read strings and quotes otherwise, the rules the statements after it are
// read under. A value the text doesn't spell out (a variable a dump saved the mode in, DEFAULT) is
// taken to give back the session's own.
void follow_string_rules(reader_t& r, int64_t start, int64_t end) {
    std::string_view statement = r.text.substr((size_t)start, (size_t)(end - start));
    sql_code_tokens_t code = sql_code_tokens(statement, r.rules);
    if (r.protocol == protocol_t::MARIADB) {
        mariadb_set_t set = read_mariadb_set(code.texts, code.kinds, 0);
        for (const mariadb_assignment_t& a : set.assignments) {
            if (a.name != "sql_mode" || a.scope != mariadb_set_scope_t::SESSION) continue;
            r.predicted = r.rules;
            if (a.value.empty() || a.value == "default") continue;
            auto holds = [&](std::string_view mode) {
                for (size_t at = 0; at <= a.value.size();) {
                    size_t comma = std::min(a.value.find(',', at), a.value.size());
                    if (base::trim_blanks(std::string_view(a.value).substr(at, comma - at)) == mode) return true;
                    at = comma + 1;
                }
                return false;
            };
            r.predicted.backslash_escapes = !holds("no_backslash_escapes");
            r.predicted.double_quote_strings = !holds("ansi_quotes") && !holds("ansi");
            r.changed_at = start;
        }
        return;
    }
    if (!r.rules.string_escape_setting || code.texts.size() < 4 || !p_equal_ignore_case(code.texts[0], "SET")) return;
    size_t at = 1;
    if (p_equal_ignore_case(code.texts[at], "SESSION") || p_equal_ignore_case(code.texts[at], "LOCAL")) at++;
    if (at + 3 != code.texts.size() || !p_equal_ignore_case(code.texts[at], "standard_conforming_strings") ||
        (code.texts[at + 1] != "=" && !p_equal_ignore_case(code.texts[at + 1], "TO")))
        return;
    std::string_view value = code.texts[at + 2];
    if (value.size() >= 2 && value[0] == '\'') value = value.substr(1, value.size() - 2);
    r.predicted = r.rules;
    if (p_equal_ignore_case(value, "off") || p_equal_ignore_case(value, "false")) r.predicted.backslash_escapes = true;
    if (p_equal_ignore_case(value, "on") || p_equal_ignore_case(value, "true")) r.predicted.backslash_escapes = false;
    r.changed_at = start;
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

script_file_t prepare_script_file(engine_t engine, std::string_view text, const sql_rules_t& rules) {
    reader_t r{
        .engine = engine, .protocol = ENGINES[engine].protocol, .text = text, .rules = rules, .predicted = rules};
    for (std::string_view statement : split_sql(text, rules, true)) {
        int64_t start = statement.data() - text.data();
        int64_t end = start + (int64_t)statement.size();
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
            // The file is cut into statements under the session's rules as they are now.
            std::string_view piece = text.substr((size_t)start, (size_t)(end - start));
            bool differ = r.predicted.backslash_escapes != rules.backslash_escapes ||
                          r.predicted.double_quote_strings != rules.double_quote_strings;
            if (r.changed_at >= 0 && differ && !p_reads_alike(piece, rules, r.predicted)) {
                r.refuse(start,
                         base::message("the SET at line % has the server read strings and quotes otherwise "
                                       "from there, and this statement reads another way then than when the "
                                       "text was cut into statements, so nothing was sent. Run the SET by itself "
                                       "first, then the rest, or run the file with %.",
                                       r.line_at(r.changed_at),
                                       r.protocol == protocol_t::MARIADB ? "mariadb, MariaDB's command-line client"
                                                                         : "psql, PostgreSQL's command-line client"));
                break;
            }
            follow_string_rules(r, start, end);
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
