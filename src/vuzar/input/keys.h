// Keys in one text form: strokes and sequences, the abstract key actions with their default keys,
// the key-string reader and writer ("shift cmd Z or shift ctrl Z", "g g"), the display text of
// menus and command rows ("Ctrl+Shift+Z"), the stroke made of a platform event, and the two label
// operations for mnemonic letters ("Save &As").
//
// Callers: the key table (key_table.h) builds its bindings from these; the key lookup
// (key_lookup.h) turns platform events into strokes; the command registry parses command keys
// and labels; the settings' shortcut overrides arrive as key strings. UI thread only; nothing
// here keeps state between calls.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/platform/platform.h"

namespace vuzar {

// ---- Modifiers, strokes, sequences ---------------------------------------------------------

// Modifier bits. The primary modifier here is ctrl: the key-string word "cmd" sets MOD_CTRL and
// the writer writes MOD_CTRL as "cmd". MOD_META only ever comes from a real key event.
inline constexpr uint8_t MOD_SHIFT = 1;
inline constexpr uint8_t MOD_CTRL = 2;
inline constexpr uint8_t MOD_ALT = 4;
inline constexpr uint8_t MOD_META = 8;

// One stroke: a key stroke (key code with modifiers) or a character stroke (a typed character,
// case kept, never with modifiers).
struct key_stroke_t {
    uint32_t key = 0;        // platform key code; 0 for a character stroke
    uint32_t character = 0;  // nonzero makes this a character stroke
    uint8_t modifiers = 0;
    bool operator==(const key_stroke_t&) const = default;
};

inline constexpr int64_t KEY_STROKES_MAX = 4;

// Strokes typed one after another ("g g"), at most four.
struct key_sequence_t {
    std::array<key_stroke_t, KEY_STROKES_MAX> strokes{};
    int64_t count = 0;
};

// A key string's parsed form: its alternatives in order.
using key_sequences_t = std::vector<key_sequence_t>;

// Key sets: bit indexes into the key table's mask of enabled sets.
inline constexpr uint8_t KEY_SET_MAIN = 0;     // actions and commands
inline constexpr uint8_t KEY_SET_LETTERS = 1;  // single-letter movement keys

// ---- Key actions ---------------------------------------------------------------------------

// One bit per abstract key action; controls ask for actions, never for raw keys.
using key_action_t = uint32_t;
namespace key_action {
inline constexpr key_action_t NONE = 0;
inline constexpr key_action_t FOCUS_NEXT = 1u << 0;
inline constexpr key_action_t FOCUS_PREVIOUS = 1u << 1;
inline constexpr key_action_t MOVE_UP = 1u << 2;
inline constexpr key_action_t MOVE_DOWN = 1u << 3;
inline constexpr key_action_t MOVE_LEFT = 1u << 4;
inline constexpr key_action_t MOVE_RIGHT = 1u << 5;
inline constexpr key_action_t MOVE_FIRST = 1u << 6;
inline constexpr key_action_t MOVE_LAST = 1u << 7;
inline constexpr key_action_t PAGE_UP = 1u << 8;
inline constexpr key_action_t PAGE_DOWN = 1u << 9;
inline constexpr key_action_t ACTIVATE = 1u << 10;
inline constexpr key_action_t CANCEL = 1u << 11;
inline constexpr key_action_t RENAME = 1u << 12;
inline constexpr key_action_t MENU = 1u << 13;
inline constexpr key_action_t COMPLETE = 1u << 14;
inline constexpr key_action_t DELETE_BACKWARD = 1u << 15;
inline constexpr key_action_t DELETE_FORWARD = 1u << 16;
inline constexpr key_action_t SELECT_ALL = 1u << 17;
inline constexpr key_action_t COPY = 1u << 18;
inline constexpr key_action_t CUT = 1u << 19;
inline constexpr key_action_t PASTE = 1u << 20;
inline constexpr key_action_t UNDO = 1u << 21;
inline constexpr key_action_t REDO = 1u << 22;
}  // namespace key_action

// An action's index is its bit number.
inline constexpr int64_t KEY_ACTION_COUNT = 23;

// The lower-case names of the actions, by index, as clash messages print them.
inline constexpr std::array<std::string_view, KEY_ACTION_COUNT> KEY_ACTION_NAMES = {
    "focus_next",      "focus_previous", "move_up",    "move_down", "move_left",
    "move_right",      "move_first",     "move_last",  "page_up",   "page_down",
    "activate",        "cancel",         "rename",     "menu",      "complete",
    "delete_backward", "delete_forward", "select_all", "copy",      "cut",
    "paste",           "undo",           "redo"};

// One built-in default binding of an action.
struct key_default_t {
    key_action_t action;
    uint8_t set;
    std::string_view keys;
};

// The built-in defaults: the 23 actions of the main set in bit order (FOCUS_NEXT and COMPLETE
// both on Tab: each control asks for the one it means), then the six letter keys.
// clang-format off
//   action                       set              keys
inline constexpr std::array<key_default_t, 29> KEY_DEFAULTS = {{
    {key_action::FOCUS_NEXT,      KEY_SET_MAIN,    "Tab"},
    {key_action::FOCUS_PREVIOUS,  KEY_SET_MAIN,    "shift Tab"},
    {key_action::MOVE_UP,         KEY_SET_MAIN,    "Up"},
    {key_action::MOVE_DOWN,       KEY_SET_MAIN,    "Down"},
    {key_action::MOVE_LEFT,       KEY_SET_MAIN,    "Left"},
    {key_action::MOVE_RIGHT,      KEY_SET_MAIN,    "Right"},
    {key_action::MOVE_FIRST,      KEY_SET_MAIN,    "Home"},
    {key_action::MOVE_LAST,       KEY_SET_MAIN,    "End"},
    {key_action::PAGE_UP,         KEY_SET_MAIN,    "PageUp"},
    {key_action::PAGE_DOWN,       KEY_SET_MAIN,    "PageDown"},
    {key_action::ACTIVATE,        KEY_SET_MAIN,    "Enter or Space"},
    {key_action::CANCEL,          KEY_SET_MAIN,    "Escape"},
    {key_action::RENAME,          KEY_SET_MAIN,    "F2"},
    {key_action::MENU,            KEY_SET_MAIN,    "shift F10"},
    {key_action::COMPLETE,        KEY_SET_MAIN,    "Tab"},
    {key_action::DELETE_BACKWARD, KEY_SET_MAIN,    "Backspace"},
    {key_action::DELETE_FORWARD,  KEY_SET_MAIN,    "Delete"},
    {key_action::SELECT_ALL,      KEY_SET_MAIN,    "cmd A or ctrl A"},
    {key_action::COPY,            KEY_SET_MAIN,    "cmd C or ctrl C"},
    {key_action::CUT,             KEY_SET_MAIN,    "cmd X or ctrl X"},
    {key_action::PASTE,           KEY_SET_MAIN,    "cmd V or ctrl V"},
    {key_action::UNDO,            KEY_SET_MAIN,    "cmd Z or ctrl Z"},
    {key_action::REDO,            KEY_SET_MAIN,    "shift cmd Z or shift ctrl Z"},
    {key_action::MOVE_UP,         KEY_SET_LETTERS, "k"},
    {key_action::MOVE_DOWN,       KEY_SET_LETTERS, "j"},
    {key_action::MOVE_LEFT,       KEY_SET_LETTERS, "h"},
    {key_action::MOVE_RIGHT,      KEY_SET_LETTERS, "l"},
    {key_action::MOVE_FIRST,      KEY_SET_LETTERS, "g g"},
    {key_action::MOVE_LAST,       KEY_SET_LETTERS, "G"},
}};
// clang-format on

// ---- Reading and writing key strings -------------------------------------------------------

struct keys_parse_t {
    key_sequences_t sequences;  // empty when not ok
    bool ok = false;
};

// Reads a whole key string: its alternatives joined by " or ". Any grammar error gives ok false
// and no sequences; an empty text is valid and gives none.
keys_parse_t keys_parse(std::string_view text);

struct key_parse_one_t {
    key_sequence_t sequence;
    std::string_view rest;  // the text after the following " or "; empty at the end
    bool ok = false;
};

// Reads one alternative from the start of a key string.
key_parse_one_t p_key_parse(std::string_view text);

struct keys_string_t {
    std::string text;  // empty when not ok
    bool ok = false;
};

// Writes sequences as a key string; ok false when a stroke has no key-string form (meta, a
// character outside 33..126, a printable key without ctrl or alt, a code without a name).
// What was read writes back to equal sequences, with "ctrl" and "^" written as "cmd".
keys_string_t keys_string(std::span<const key_sequence_t> sequences);

// The display text of a sequence for menus and command rows: "Ctrl+Shift+Z", "g g".
std::string key_text(const key_sequence_t& sequence);

// The display name of a key code ("Esc", "PgUp", "F5", "K"); "?" for codes without one.
std::string key_name(uint32_t code);

struct key_code_t {
    uint32_t key = 0;
    bool ok = false;
};

// The code of a key name ("Space", "pageup", case ignored) or an F-key word ("F1".."F24").
key_code_t p_key_from_name(std::string_view word);

struct key_modifier_t {
    uint8_t bit = 0;
    bool ok = false;
};

// A modifier word's bit before "cmd" is mapped: shift 1, ctrl 2, alt 4, cmd 8 (case ignored).
key_modifier_t p_key_modifier_from_name(std::string_view word);

// The code of the key that types a character on a US layout: letters give their upper case,
// shifted punctuation its unshifted key ("!" gives "1", "=" gives 43); others keep their code.
uint32_t p_key_from_character(uint32_t character);

// ---- Comparing ---------------------------------------------------------------------------

// Equal counts and equal strokes (characters compared when either stroke has one).
bool p_key_sequence_same(const key_sequence_t& a, const key_sequence_t& b);
// a is shorter than b and starts it; an empty a starts any non-empty b.
bool p_key_starts(const key_sequence_t& a, const key_sequence_t& b);
// Equal lengths and equal pair by pair.
bool p_key_sequences_same(std::span<const key_sequence_t> a, std::span<const key_sequence_t> b);

// ---- Strokes of events -------------------------------------------------------------------

struct key_event_stroke_t {
    key_stroke_t stroke;
    bool key_press = false;  // the event pressed a key (a first press or a repeat)
    bool usable = false;     // stroke holds a stroke the key table can match
};

// The stroke of a platform event: typed characters from text-input events, keys with ctrl, alt
// or meta from key presses (a bare printable key press makes no stroke: its character follows).
key_event_stroke_t p_key_stroke(const platform_event_t& event, bool alt_held);

// Whether the platform's key-state table marks the key as held now; a code beyond the table is
// a programmer error.
bool p_key_held(uint32_t code);

// ---- Mnemonic letters --------------------------------------------------------------------

struct alt_letter_t {
    char letter = 0;     // lower case; 0 when the label has no mnemonic
    int32_t index = -1;  // among the shown characters
};

// The mnemonic of a label: the first "&" before an ASCII letter or digit ("&&" is a literal).
alt_letter_t p_alt_letter(std::string_view label);

// The label as shown: "&&" becomes "&", every other "&" goes.
std::string label_shown(std::string_view label);

}  // namespace vuzar
