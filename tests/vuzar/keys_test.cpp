// Key strings: reading, writing and display as tables of cases, a round trip over random
// strokes, strokes made of platform events, mnemonic letters, and GLFW's key numbers.
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <random>
#include <string>

#include "vuzar/input/keys.h"

using namespace vuzar;

namespace keys_test {

key_stroke_t chr(uint32_t c) {
    return {0, c, 0};
}
key_stroke_t key(uint32_t k, uint8_t m = 0) {
    return {k, 0, m};
}

key_sequence_t seq(std::initializer_list<key_stroke_t> strokes) {
    key_sequence_t s;
    for (const key_stroke_t& k : strokes) s.strokes[static_cast<size_t>(s.count++)] = k;
    return s;
}

struct parse_case_t {
    const char* text;
    key_sequences_t expected;
};

TEST(KeyStrings, ReadsTheGrammar) {
    const parse_case_t cases[] = {
        {"", {}},
        {"cmd A or ctrl A", {seq({key('A', MOD_CTRL)}), seq({key('A', MOD_CTRL)})}},
        {"shift cmd Z or shift ctrl Z", {seq({key('Z', MOD_SHIFT | MOD_CTRL)}), seq({key('Z', MOD_SHIFT | MOD_CTRL)})}},
        {"g g", {seq({chr('g'), chr('g')})}},
        {"G", {seq({chr('G')})}},
        {"ctrl shift g", {seq({key(71, MOD_CTRL | MOD_SHIFT)})}},
        {"Space", {seq({chr(32)})}},
        {"space", {seq({chr(32)})}},
        {"ctrl Space", {seq({key(32, MOD_CTRL)})}},
        {"^A", {seq({key('A', MOD_CTRL)})}},
        {"cmd ^A", {seq({key('A', MOD_CTRL)})}},
        {"cmd ctrl A", {seq({key('A', MOD_CTRL)})}},
        {"PAGEUP", {seq({key(KEY_PAGE_UP)})}},
        {"f5", {seq({key(KEY_F1 + 4)})}},
        {"F24", {seq({key(KEY_F24)})}},
        {"alt !", {seq({key('1', MOD_ALT)})}},
        {"ctrl =", {seq({key(43, MOD_CTRL)})}},
        {"shift Tab", {seq({key(KEY_TAB, MOD_SHIFT)})}},
        {"a b c d", {seq({chr('a'), chr('b'), chr('c'), chr('d')})}},
        {": or ; or shift cmd P", {seq({chr(':')}), seq({chr(';')}), seq({key('P', MOD_SHIFT | MOD_CTRL)})}},
        {"^", {seq({chr('^')})}},
        {"Enter or Space", {seq({key(KEY_ENTER)}), seq({chr(32)})}},
    };
    for (const parse_case_t& c : cases) {
        keys_parse_t got = keys_parse(c.text);
        ASSERT_TRUE(got.ok) << c.text;
        EXPECT_TRUE(p_key_sequences_same(got.sequences, c.expected)) << c.text;
    }
}

TEST(KeyStrings, MalformedStringsFailWithNothing) {
    const char* bad[] = {"shift g",   "shift Space", "ctrl ^A",   "ctrl ctrl A", "shift shift Tab",
                         "ctrl",      "Esc",         "OR",        "F25",         "F0",
                         "F05",       "F1x",         "a  b",      " a",          "a ",
                         "a or",      "or a",        "a or or b", "a b c d e",   "meta A",
                         "ctrl or A", "^^A",         "\t",        "Ctrl+A",      "é",
                         "ctrl é",    "a or  b"};
    for (const char* text : bad) {
        keys_parse_t got = keys_parse(text);
        EXPECT_FALSE(got.ok) << text;
        EXPECT_TRUE(got.sequences.empty()) << text;
    }
}

TEST(KeyStrings, ParseOneGivesTheRest) {
    key_parse_one_t one = p_key_parse("cmd K or g g");
    ASSERT_TRUE(one.ok);
    EXPECT_TRUE(p_key_sequence_same(one.sequence, seq({key('K', MOD_CTRL)})));
    EXPECT_EQ(one.rest, "g g");
}

TEST(KeyStrings, WritesNormalisedText) {
    struct write_case_t {
        key_sequences_t sequences;
        const char* text;  // nullptr: cannot be written
    };
    const write_case_t cases[] = {
        {{seq({key('K', MOD_CTRL)})}, "cmd K"},
        {{seq({key('Z', MOD_CTRL | MOD_SHIFT | MOD_ALT)})}, "shift alt cmd Z"},
        {{seq({key(KEY_ESCAPE)})}, "Escape"},
        {{seq({key(KEY_PAGE_UP)})}, "PageUp"},
        {{seq({key(KEY_F1 + 11, MOD_SHIFT)})}, "shift F12"},
        {{seq({chr('g'), chr('g')}), seq({chr(32)})}, "g g or Space"},
        {{seq({key(32, MOD_CTRL)})}, "cmd Space"},
        {{seq({key('K', MOD_SHIFT)})}, nullptr},
        {{seq({key('K')})}, nullptr},
        {{seq({key('K', MOD_META)})}, nullptr},
        {{seq({chr(0xE9)})}, nullptr},
        {{seq({key(KEY_PAUSE)})}, nullptr},
        {{}, ""},
    };
    for (const write_case_t& c : cases) {
        keys_string_t got = keys_string(c.sequences);
        if (c.text) {
            EXPECT_TRUE(got.ok) << c.text;
            EXPECT_EQ(got.text, c.text);
        } else {
            EXPECT_FALSE(got.ok);
            EXPECT_EQ(got.text, "");
        }
    }
    // Reading then writing normalises "ctrl" and "^" to "cmd" and the order of the words.
    EXPECT_EQ(keys_string(keys_parse("ctrl shift z or ^B").sequences).text, "shift cmd Z or cmd B");
}

// Random writable strokes: whatever is written reads back as the same sequences, and writing
// that again gives the same text.
TEST(KeyStrings, RoundTripOverRandomStrokes) {
    std::mt19937 rng(20261214);
    const uint32_t named[] = {KEY_ENTER,  KEY_TAB, KEY_ESCAPE,  KEY_BACKSPACE, KEY_DELETE,
                              KEY_INSERT, KEY_UP,  KEY_DOWN,    KEY_LEFT,      KEY_RIGHT,
                              KEY_HOME,   KEY_END, KEY_PAGE_UP, KEY_PAGE_DOWN, KEY_SPACE};
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    for (int round = 0; round < 3000; round++) {
        key_sequences_t list(1 + pick(3));
        for (key_sequence_t& s : list) {
            s.count = 1 + pick(4);
            for (int64_t i = 0; i < s.count; i++) {
                key_stroke_t& k = s.strokes[static_cast<size_t>(i)];
                switch (pick(4)) {
                    case 0:
                        k = chr(32 + pick(95));
                        break;  // 32..126
                    case 1:
                        k = key(named[pick(15)], static_cast<uint8_t>(pick(8)));
                        break;
                    case 2:
                        k = key(KEY_F1 + pick(24), static_cast<uint8_t>(pick(8)));
                        break;
                    default: {
                        uint8_t m = static_cast<uint8_t>(pick(8) | (pick(2) ? MOD_CTRL : MOD_ALT));
                        k = key(p_key_from_character(33 + pick(94)), m);
                    }
                }
                if (k.key == KEY_SPACE && k.modifiers == 0) k = chr(32);  // the Space key writes as the character
                if (k.key == KEY_SPACE && (k.modifiers & (MOD_CTRL | MOD_ALT)) == 0) k.modifiers |= MOD_CTRL;
            }
        }
        keys_string_t text = keys_string(list);
        ASSERT_TRUE(text.ok);
        keys_parse_t back = keys_parse(text.text);
        ASSERT_TRUE(back.ok) << text.text;
        ASSERT_TRUE(p_key_sequences_same(back.sequences, list)) << text.text;
        EXPECT_EQ(keys_string(back.sequences).text, text.text);
    }
}

TEST(KeyStrings, DisplayTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {"shift cmd Z", "Ctrl+Shift+Z"},
        {"g g", "g g"},
        {"Escape", "Esc"},
        {"alt shift F5", "Alt+Shift+F5"},
        {"Space", "Space"},
        {"cmd Delete", "Ctrl+Del"},
        {"PageDown", "PgDn"},
        {"ctrl ]", "Ctrl+]"},
    };
    for (const auto& [text, shown] : cases) {
        keys_parse_t parsed = keys_parse(text);
        ASSERT_TRUE(parsed.ok) << text;
        EXPECT_EQ(key_text(parsed.sequences[0]), shown) << text;
    }
    EXPECT_EQ(key_text(seq({key('A', MOD_META | MOD_CTRL)})), "Ctrl+Meta+A");
    EXPECT_EQ(key_text(seq({chr(0xE9)})), "\xC3\xA9");
    EXPECT_EQ(key_name(KEY_ALT), "?");
    EXPECT_EQ(key_name(KEY_MOUSE_LEFT), "?");
    EXPECT_EQ(key_name(500), "?");
    EXPECT_EQ(key_name(KEY_INSERT), "Ins");
}

TEST(KeyStrings, NamesModifiersAndCharacters) {
    EXPECT_EQ(p_key_from_name("escape").key, KEY_ESCAPE);
    EXPECT_FALSE(p_key_from_name("Esc").ok);
    EXPECT_EQ(p_key_modifier_from_name("CMD").bit, 8);
    EXPECT_FALSE(p_key_modifier_from_name("meta").ok);
    const std::pair<char, char> chars[] = {{'a', 'A'}, {'!', '1'}, {'@', '2'}, {')', '0'},  {'_', '-'},
                                           {'=', '+'}, {'+', '+'}, {'{', '['}, {'|', '\\'}, {'"', '\''},
                                           {'?', '/'}, {'~', '`'}, {'A', 'A'}, {'5', '5'}};
    for (auto [c, k] : chars) EXPECT_EQ(p_key_from_character(static_cast<uint32_t>(c)), static_cast<uint32_t>(k)) << c;
}

// ---- Strokes of events ---------------------------------------------------------------------

platform_event_t press(uint32_t code, bool shift = false, bool ctrl = false, bool alt = false, bool meta = false) {
    platform_event_t e;
    e.kind = platform_event_kind_t::KEYBOARD;
    e.key_pressed = true;
    e.key = code;
    e.shift = shift;
    e.ctrl = ctrl;
    e.alt = alt;
    e.meta = meta;
    return e;
}

platform_event_t typed(uint32_t c) {
    platform_event_t e;
    e.kind = platform_event_kind_t::TEXT;
    e.character = c;
    return e;
}

TEST(KeyStrokes, FromPlatformEvents) {
    struct stroke_case_t {
        const char* what;
        platform_event_t event;
        bool alt_held;
        key_stroke_t stroke;
        bool key_press;
        bool usable;
    };
    platform_event_t released = press('A');
    released.key_pressed = false;
    const stroke_case_t cases[] = {
        {"typed G", typed('G'), false, chr('G'), false, true},
        {"typed blank", typed(' '), false, {}, false, false},
        {"typed with alt", typed('g'), true, {}, false, false},
        {"typed delete", typed(127), false, {}, false, false},
        {"shift Space", press(' ', true), false, key(KEY_SPACE), true, true},
        {"ctrl Space", press(' ', false, true), false, key(KEY_SPACE, MOD_CTRL), true, true},
        {"bare G", press('G', true), false, {}, true, false},
        {"ctrl shift G", press('G', true, true), false, key('G', MOD_CTRL | MOD_SHIFT), true, true},
        {"meta K", press('K', false, false, false, true), false, key('K', MOD_META), true, true},
        {"shift Down", press(KEY_DOWN, true), false, key(KEY_DOWN, MOD_SHIFT), true, true},
        {"shift alone", press(KEY_SHIFT, true), false, {}, false, false},
        {"mouse", press(KEY_MOUSE_LEFT), false, {}, false, false},
        {"release", released, false, {}, false, false},
    };
    for (const stroke_case_t& c : cases) {
        key_event_stroke_t got = p_key_stroke(c.event, c.alt_held);
        EXPECT_EQ(got.usable, c.usable) << c.what;
        EXPECT_EQ(got.key_press, c.key_press) << c.what;
        if (c.usable) {
            EXPECT_EQ(got.stroke, c.stroke) << c.what;
        }
    }
}

TEST(KeyStrokes, KeyStatesAndBounds) {
    platform_key_states()[KEY_SHIFT] = KEY_STATE_DOWN | KEY_STATE_BEGAN;
    EXPECT_TRUE(p_key_held(KEY_SHIFT));
    platform_key_states()[KEY_SHIFT] = KEY_STATE_ENDED;
    EXPECT_FALSE(p_key_held(KEY_SHIFT));
    EXPECT_DEATH(p_key_held(KEY_STATE_COUNT), "beyond the key-state table");
}

// ---- Mnemonics -----------------------------------------------------------------------------

TEST(Mnemonics, LettersAndShownLabels) {
    struct label_case_t {
        const char* label;
        const char* shown;
        char letter;
        int32_t index;
    };
    const label_case_t cases[] = {
        {"Save &As\xE2\x80\xA6", "Save As\xE2\x80\xA6", 'a', 5},
        {"&&Find &Next", "&Find Next", 'n', 6},
        {"A&", "A", 0, -1},
        {"Fish && Chips", "Fish & Chips", 0, -1},
        {"&&&x", "&x", 'x', 1},
        {"100&% &Done", "100% Done", 'd', 5},
        {"\xC3\x89t&at", "\xC3\x89tat", 'a', 2},
        {"Co&nnect Tab", "Connect Tab", 'n', 2},
        {"&1 first", "1 first", '1', 0},
    };
    for (const label_case_t& c : cases) {
        alt_letter_t got = p_alt_letter(c.label);
        EXPECT_EQ(got.letter, c.letter) << c.label;
        EXPECT_EQ(got.index, c.index) << c.label;
        EXPECT_EQ(label_shown(c.label), c.shown) << c.label;
    }
}

// ---- The platform's key numbers ------------------------------------------------------------

TEST(PlatformKeys, GlfwKeysMapToPlatformCodes) {
    const std::pair<int, uint32_t> cases[] = {
        {GLFW_KEY_A, 'A'},
        {GLFW_KEY_0, '0'},
        {GLFW_KEY_SPACE, KEY_SPACE},
        {GLFW_KEY_EQUAL, 43},
        {GLFW_KEY_MINUS, '-'},
        {GLFW_KEY_GRAVE_ACCENT, '`'},
        {GLFW_KEY_ESCAPE, KEY_ESCAPE},
        {GLFW_KEY_ENTER, KEY_ENTER},
        {GLFW_KEY_KP_ENTER, KEY_ENTER},
        {GLFW_KEY_BACKSPACE, KEY_BACKSPACE},
        {GLFW_KEY_DELETE, KEY_DELETE},
        {GLFW_KEY_UP, KEY_UP},
        {GLFW_KEY_PAGE_DOWN, KEY_PAGE_DOWN},
        {GLFW_KEY_F1, KEY_F1},
        {GLFW_KEY_F24, KEY_F24},
        {GLFW_KEY_F25, 0},
        {GLFW_KEY_LEFT_CONTROL, KEY_CTRL},
        {GLFW_KEY_RIGHT_SUPER, KEY_META},
        {GLFW_KEY_KP_7, '7'},
        {GLFW_KEY_WORLD_1, 0},
        {GLFW_KEY_UNKNOWN, 0},
    };
    for (auto [glfw, code] : cases) EXPECT_EQ(platform_key_from_glfw(glfw), code) << glfw;
    EXPECT_EQ(platform_key_from_glfw_button(GLFW_MOUSE_BUTTON_MIDDLE), KEY_MOUSE_MIDDLE);
    EXPECT_EQ(platform_key_from_glfw_button(GLFW_MOUSE_BUTTON_RIGHT), KEY_MOUSE_RIGHT);
}

}  // namespace
