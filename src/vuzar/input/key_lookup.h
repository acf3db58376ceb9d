// Key lookup and matching: before any control sees a platform event, keys_lookup finds which key
// actions it matches, which command its keys name and whether it continues a multi-stroke
// sequence ("g g", pending for at most a second); controls then ask for actions with p_key and
// its kin; after the controls had the event, keys_settle queues the chosen command, keeps an
// unfinished sequence, or leaves the command to a typing box that reads its own keys.
//
// Callers: the frame input calls keys_lookup and keys_settle for every event; controls of every
// layer above ask p_key, p_key_first_of, key_unless_bound. UI thread only. What the lookup needs
// of the input layer (focus, layers, typing boxes, held modifiers) comes through key_input_t,
// which the input layer implements.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "vuzar/boxel/ids.h"
#include "vuzar/input/keys.h"
#include "vuzar/platform/platform.h"

namespace vuzar {

struct ui_t;

// What the current event matched. Extra modifiers: a single-key binding also matches while
// more modifiers than its own are held; bit m of extras[action index] says the action matched
// with extra-modifier set m (shift 1, ctrl 2, alt 4, meta 8).
struct key_match_t {
    key_action_t actions = 0;
    std::array<uint16_t, KEY_ACTION_COUNT> extras{};
};

// Allowed extra-modifier sets: exactly the binding, or anything.
inline constexpr uint8_t KEY_EXTRAS_NONE = 0;
inline constexpr uint8_t KEY_EXTRAS_ANY = 15;

// One recorded key event of the frame (keyboard and text-input events).
struct key_event_t {
    id_t focus = 0;
    id_t layer = 0;
    bool typing = false;
    bool ran = false;  // a control took it, or a command ran or was kept for it
    id_t target = 0;
    std::string_view command;  // the registry's name of a command a typing box is to run
    platform_event_t event;
    key_match_t matches;
    key_stroke_t stroke;
    bool repeat = false;
    // Set by a taker that settles something for the focused control's owner (a floating list's
    // pick: code 2 with the row, or 19 when it closed).
    int64_t outcome_code = 0;
    int64_t outcome_value = 0;
};

// Where the keys go now, as the input layer's key target query answers.
struct key_target_t {
    id_t focus = 0;           // the focused control, 0 when none
    id_t layer = 0;           // the top layer, 0 when none
    bool typing = false;      // the focused control is a typing box
    bool typing_box = false;  // that typing box leaves command keys to the application
};

// What the lookup reads of the input layer.
class key_input_t {
  public:
    virtual ~key_input_t() = default;
    virtual key_target_t key_target() const = 0;
    // The depth of a control below an owner (0 when it is the owner), negative when not inside.
    virtual int64_t depth_within(id_t control, id_t owner) const = 0;
    virtual bool repeat() const = 0;            // the current event is a key repeat
    virtual uint8_t modifiers() const = 0;      // modifier bits held now
    virtual int64_t layer_changes() const = 0;  // count of layer openings and closings
};

// Fills the key table's per-event fields and ui.key_match for one event.
void keys_lookup(ui_t& ui, const key_input_t& input, const platform_event_t& event, double now);

// After controls had the event: queues the chosen command or keeps a pending sequence. Says
// whether the key was used.
bool keys_settle(ui_t& ui, const key_input_t& input, bool control_took, double now);

// Whether the action matched with some extra-modifier set inside allowed.
bool p_key_in(const key_match_t& match, key_action_t action, uint8_t allowed);
bool p_key(const ui_t& ui, key_action_t action, uint8_t allowed);
bool p_key(const key_event_t& event, key_action_t action, uint8_t allowed);

// The first action of a set, in bit order, that matched within allowed; 0 when none.
key_action_t p_key_first_of(const ui_t& ui, key_action_t actions, uint8_t allowed);

// The extra-modifier set with the fewest bits (the lowest on a tie) with which the action
// matched; 0 when it did not.
uint8_t p_key_extra_modifiers_in(const key_match_t& match, key_action_t action);
uint8_t p_key_extra_modifiers(const ui_t& ui, key_action_t action);
uint8_t p_key_extra_modifiers(const key_event_t& event, key_action_t action);

// The bit number of one action; a set of several is fatal.
int64_t p_key_action_index(key_action_t action);

struct key_extra_t {
    bool matched = false;
    uint8_t extras = 0;
};

// Whether a binding's keys match typed keys, with the extra modifiers of two single key strokes.
key_extra_t p_key_extra(const key_sequence_t& binding, const key_sequence_t& typed);

// Whether the current keys belong to a command that may run now, or continue a sequence.
bool key_bound(ui_t& ui);
// The action matched within allowed, or with any extras while no command owns the keys.
bool key_unless_bound(ui_t& ui, key_action_t action, uint8_t allowed);

}  // namespace vuzar
