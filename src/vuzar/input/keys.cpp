// Key strings, display texts, strokes of events and mnemonic letters; see keys.h.
//
// Sections: 1 the key names   2 reading   3 writing and display   4 comparing   5 strokes of
// events   6 mnemonic letters.
#include "vuzar/input/keys.h"

#include "base/ascii.h"
#include "base/fatal.h"
#include "base/utf8.h"

namespace vuzar {

// ---- 1. The key names ----------------------------------------------------------------------

namespace {

struct key_name_t {
    std::string_view name;     // in key strings
    std::string_view display;  // in menus
    uint32_t code;
};

// The fifteen named keys, in the order the reader and the writer try them.
// clang-format off
//   name          display     code
constexpr std::array<key_name_t, 15> KEY_NAMES = {{
    {"Space",     "Space",     KEY_SPACE},
    {"Enter",     "Enter",     KEY_ENTER},
    {"Tab",       "Tab",       KEY_TAB},
    {"Escape",    "Esc",       KEY_ESCAPE},
    {"Backspace", "Backspace", KEY_BACKSPACE},
    {"Delete",    "Del",       KEY_DELETE},
    {"Insert",    "Ins",       KEY_INSERT},
    {"Up",        "Up",        KEY_UP},
    {"Down",      "Down",      KEY_DOWN},
    {"Left",      "Left",      KEY_LEFT},
    {"Right",     "Right",     KEY_RIGHT},
    {"Home",      "Home",      KEY_HOME},
    {"End",       "End",       KEY_END},
    {"PageUp",    "PgUp",      KEY_PAGE_UP},
    {"PageDown",  "PgDn",      KEY_PAGE_DOWN},
}};
// clang-format on

constexpr bool is_printable(uint32_t c) {
    return c >= 33 && c <= 126;
}
constexpr bool is_f_key(uint32_t code) {
    return code >= KEY_F1 && code <= KEY_F24;
}

// "F1".."F24", appended to `out`. Appended piece by piece: g++ 12's -Wrestrict misreads the
// inlined insert of "F" + std::string at -O2 and up.
void append_f_key(std::string& out, uint32_t code) {
    out += 'F';
    out += std::to_string(code - KEY_F1 + 1);
}

}  // namespace

key_code_t p_key_from_name(std::string_view word) {
    for (const key_name_t& k : KEY_NAMES) {
        if (base::p_equal_ignore_case(word, k.name)) return {k.code, true};
    }
    // "F1".."F24": two or three bytes, the first digit 1..9, the whole rest a decimal number.
    if ((word.size() == 2 || word.size() == 3) && (word[0] == 'f' || word[0] == 'F') && word[1] >= '1' &&
        word[1] <= '9') {
        uint32_t n = static_cast<uint32_t>(word[1] - '0');
        if (word.size() == 3) {
            if (!base::ascii_is_digit(word[2])) return {};
            n = n * 10 + static_cast<uint32_t>(word[2] - '0');
        }
        if (n >= 1 && n <= 24) return {KEY_F1 + n - 1, true};
    }
    return {};
}

key_modifier_t p_key_modifier_from_name(std::string_view word) {
    if (base::p_equal_ignore_case(word, "shift")) return {1, true};
    if (base::p_equal_ignore_case(word, "ctrl")) return {2, true};
    if (base::p_equal_ignore_case(word, "alt")) return {4, true};
    if (base::p_equal_ignore_case(word, "cmd")) return {8, true};
    return {};
}

uint32_t p_key_from_character(uint32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    switch (c) {
        case '!':
            return '1';
        case '@':
            return '2';
        case '#':
            return '3';
        case '$':
            return '4';
        case '%':
            return '5';
        case '^':
            return '6';
        case '&':
            return '7';
        case '*':
            return '8';
        case '(':
            return '9';
        case ')':
            return '0';
        case '_':
            return '-';
        case '+':
            return 43;  // the key that types "=" and "+"
        case '=':
            return 43;
        case '{':
            return '[';
        case '}':
            return ']';
        case '|':
            return '\\';
        case ':':
            return ';';
        case '"':
            return '\'';
        case '<':
            return ',';
        case '>':
            return '.';
        case '?':
            return '/';
        case '~':
            return '`';
        default:
            return c;
    }
}

std::string key_name(uint32_t code) {
    for (const key_name_t& k : KEY_NAMES) {
        if (k.code == code) return std::string(k.display);
    }
    if (is_printable(code)) return std::string(1, static_cast<char>(code));
    if (is_f_key(code)) {
        std::string name;
        append_f_key(name, code);
        return name;
    }
    return "?";
}

// ---- 2. Reading ------------------------------------------------------------------------------

key_parse_one_t p_key_parse(std::string_view text) {
    key_parse_one_t out;
    key_sequence_t& seq = out.sequence;
    uint8_t words = 0;  // modifier words seen for this stroke, by p_key_modifier_from_name's bits
    size_t at = 0;
    for (;;) {
        size_t blank = text.find(' ', at);
        std::string_view word = text.substr(at, blank == std::string_view::npos ? std::string_view::npos : blank - at);
        if (word.empty()) return {};  // leading, doubled or trailing blank (or an empty text)
        if (word == "or") {
            if (seq.count == 0 || words != 0 || blank == std::string_view::npos) return {};
            std::string_view rest = text.substr(blank + 1);
            if (rest.empty() || rest == "or" || rest.starts_with("or ")) return {};
            out.rest = rest;
            out.ok = true;
            return out;
        }
        key_modifier_t mod = p_key_modifier_from_name(word);
        if (mod.ok) {
            if (words & mod.bit) return {};
            words |= mod.bit;
        } else {
            // The stroke's key: "^X" is ctrl plus X, a single printable byte is a character, else a
            // key name or an F-key word. "Space" counts as the character 32.
            bool caret = word.size() >= 2 && word[0] == '^';
            if (caret) {
                if (words & 2) return {};
                word.remove_prefix(1);
            }
            uint8_t modifiers =
                static_cast<uint8_t>((words & 7) | ((words & 8) ? MOD_CTRL : 0) | (caret ? MOD_CTRL : 0));
            uint32_t character = 0;
            uint32_t key = 0;
            if (word.size() == 1 && is_printable(static_cast<uint8_t>(word[0]))) {
                character = static_cast<uint8_t>(word[0]);
            } else {
                key_code_t named = p_key_from_name(word);
                if (!named.ok) return {};
                if (named.key == KEY_SPACE) {
                    character = KEY_SPACE;
                } else {
                    key = named.key;
                }
            }
            key_stroke_t stroke;
            if (character != 0) {
                if (modifiers & (MOD_CTRL | MOD_ALT)) {
                    stroke.key = p_key_from_character(character);
                    stroke.modifiers = modifiers;
                } else if (modifiers != 0) {
                    return {};  // a character with only shift: "G" says it already
                } else {
                    stroke.character = character;
                }
            } else {
                stroke.key = key;
                stroke.modifiers = modifiers;
            }
            if (seq.count == KEY_STROKES_MAX) return {};
            seq.strokes[static_cast<size_t>(seq.count++)] = stroke;
            words = 0;
        }
        if (blank == std::string_view::npos) break;
        at = blank + 1;
    }
    if (seq.count == 0 || words != 0) return {};
    out.ok = true;
    return out;
}

keys_parse_t keys_parse(std::string_view text) {
    keys_parse_t out;
    while (!text.empty()) {
        key_parse_one_t one = p_key_parse(text);
        if (!one.ok) return {};
        out.sequences.push_back(one.sequence);
        text = one.rest;
    }
    out.ok = true;
    return out;
}

// ---- 3. Writing and display ------------------------------------------------------------------

namespace {

// Appends one stroke in key-string form; false when it has none.
bool write_stroke(std::string& out, const key_stroke_t& s) {
    if (s.character != 0) {
        if (s.character == KEY_SPACE) {
            out += "Space";
            return true;
        }
        if (!is_printable(s.character)) return false;
        out += static_cast<char>(s.character);
        return true;
    }
    if (s.modifiers & MOD_META) return false;
    if (s.modifiers & MOD_SHIFT) out += "shift ";
    if (s.modifiers & MOD_ALT) out += "alt ";
    if (s.modifiers & MOD_CTRL) out += "cmd ";
    for (const key_name_t& k : KEY_NAMES) {
        if (k.code == s.key) {
            out += k.name;
            return true;
        }
    }
    if (is_f_key(s.key)) {
        append_f_key(out, s.key);
        return true;
    }
    if (is_printable(s.key) && (s.modifiers & (MOD_CTRL | MOD_ALT))) {
        out += static_cast<char>(s.key);
        return true;
    }
    return false;
}

}  // namespace

keys_string_t keys_string(std::span<const key_sequence_t> sequences) {
    keys_string_t out;
    for (size_t i = 0; i < sequences.size(); i++) {
        if (i > 0) out.text += " or ";
        const key_sequence_t& seq = sequences[i];
        for (int64_t k = 0; k < seq.count; k++) {
            if (k > 0) out.text += ' ';
            if (!write_stroke(out.text, seq.strokes[static_cast<size_t>(k)])) return {};
        }
    }
    out.ok = true;
    return out;
}

std::string key_text(const key_sequence_t& seq) {
    std::string out;
    for (int64_t k = 0; k < seq.count; k++) {
        const key_stroke_t& s = seq.strokes[static_cast<size_t>(k)];
        if (k > 0) out += ' ';
        if (s.character != 0) {
            if (s.character == KEY_SPACE) {
                out += "Space";
            } else {
                base::utf8_append(out, s.character);
            }
            continue;
        }
        if (s.modifiers & MOD_CTRL) out += "Ctrl+";
        if (s.modifiers & MOD_ALT) out += "Alt+";
        if (s.modifiers & MOD_SHIFT) out += "Shift+";
        if (s.modifiers & MOD_META) out += "Meta+";
        out += key_name(s.key);
    }
    return out;
}

// ---- 4. Comparing ----------------------------------------------------------------------------

namespace {

bool stroke_same(const key_stroke_t& a, const key_stroke_t& b) {
    if (a.character != 0 || b.character != 0) return a.character == b.character;
    return a.key == b.key && a.modifiers == b.modifiers;
}

}  // namespace

bool p_key_sequence_same(const key_sequence_t& a, const key_sequence_t& b) {
    if (a.count != b.count) return false;
    for (int64_t k = 0; k < a.count; k++) {
        if (!stroke_same(a.strokes[static_cast<size_t>(k)], b.strokes[static_cast<size_t>(k)])) return false;
    }
    return true;
}

bool p_key_starts(const key_sequence_t& a, const key_sequence_t& b) {
    if (a.count >= b.count) return false;
    for (int64_t k = 0; k < a.count; k++) {
        if (!stroke_same(a.strokes[static_cast<size_t>(k)], b.strokes[static_cast<size_t>(k)])) return false;
    }
    return true;
}

bool p_key_sequences_same(std::span<const key_sequence_t> a, std::span<const key_sequence_t> b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (!p_key_sequence_same(a[i], b[i])) return false;
    }
    return true;
}

// ---- 5. Strokes of events --------------------------------------------------------------------

key_event_stroke_t p_key_stroke(const platform_event_t& event, bool alt_held) {
    key_event_stroke_t out;
    if (event.kind == platform_event_kind_t::TEXT) {
        uint32_t c = event.character;
        if (c >= 33 && c != 127 && !alt_held) {
            out.stroke.character = c;
            out.usable = true;
        }
        return out;
    }
    if (event.kind != platform_event_kind_t::KEYBOARD || !event.key_pressed) return out;
    uint32_t code = event.key;
    if ((code >= KEY_ALT && code <= KEY_META) || (code >= KEY_MOUSE_LEFT && code <= KEY_MOUSE_RIGHT)) return out;
    out.key_press = true;
    uint8_t modifiers = static_cast<uint8_t>((event.shift ? MOD_SHIFT : 0) | (event.ctrl ? MOD_CTRL : 0) |
                                             (event.alt ? MOD_ALT : 0) | (event.meta ? MOD_META : 0));
    bool chord = (modifiers & (MOD_CTRL | MOD_ALT | MOD_META)) != 0;
    if (code == KEY_SPACE && !chord) {
        out.stroke.key = KEY_SPACE;  // shift is dropped: shift+Space is still the Space key
        out.usable = true;
    } else if (is_printable(code)) {
        if (chord) {
            out.stroke.key = p_key_from_character(code);
            out.stroke.modifiers = modifiers;
            out.usable = true;
        }
        // without a chord the character arrives as a text-input event
    } else {
        out.stroke.key = code;
        out.stroke.modifiers = modifiers;
        out.usable = true;
    }
    return out;
}

bool p_key_held(uint32_t code) {
    base::fatal_if(code >= KEY_STATE_COUNT, "p_key_held: a key code beyond the key-state table.");
    return (platform_key_states()[code] & KEY_STATE_DOWN) != 0;
}

// ---- 6. Mnemonic letters ---------------------------------------------------------------------

alt_letter_t p_alt_letter(std::string_view label) {
    int32_t shown = 0;  // shown characters before the byte at i
    for (size_t i = 0; i < label.size(); i++) {
        char c = label[i];
        if (c == '&' && i + 1 < label.size()) {
            char next = label[i + 1];
            if (next == '&') {
                shown++;
                i++;
                continue;
            }
            if (base::ascii_is_alpha(next) || base::ascii_is_digit(next)) return {base::ascii_lower(next), shown};
            continue;  // a lone "&" is dropped; the next byte is read as an ordinary one
        }
        if (c == '&') break;  // a final "&"
        if (!base::utf8_is_continuation(static_cast<uint8_t>(c))) shown++;
    }
    return {};
}

std::string label_shown(std::string_view label) {
    std::string out;
    out.reserve(label.size());
    for (size_t i = 0; i < label.size(); i++) {
        if (label[i] != '&') {
            out += label[i];
        } else if (i + 1 < label.size() && label[i + 1] == '&') {
            out += '&';
            i++;
        }
    }
    return out;
}

}  // namespace vuzar
