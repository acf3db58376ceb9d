// What the key and command tests share: a stand-in for the input layer's key target, events
// to feed the lookup, a counter of command runs, and a fatal sentence as a regular expression.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/fatal_sentence.h"
#include "vuzar/input/commands.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/input/key_table.h"
#include "vuzar/input/menus.h"
#include "vuzar/ui.h"

namespace key_test {

// The input layer as the key lookup sees it: the focus sits in a chain of controls (innermost
// first), so a control's depth below an owner is its distance along the chain.
struct fake_input_t : vuzar::key_input_t {
    vuzar::key_target_t target;
    std::vector<vuzar::id_t> focus_chain;  // the focused control, then its ancestors
    bool is_repeat = false;
    uint8_t held = 0;
    int64_t changes = 0;

    vuzar::key_target_t key_target() const override { return target; }
    int64_t depth_within(vuzar::id_t control, vuzar::id_t owner) const override {
        if (focus_chain.empty() || focus_chain.front() != control) return -1;
        for (size_t i = 0; i < focus_chain.size(); i++) {
            if (focus_chain[i] == owner) return static_cast<int64_t>(i);
        }
        return -1;
    }
    bool repeat() const override { return is_repeat; }
    uint8_t modifiers() const override { return held; }
    int64_t layer_changes() const override { return changes; }
};

inline vuzar::platform_event_t press(uint32_t code, uint8_t modifiers = 0) {
    vuzar::platform_event_t e;
    e.kind = vuzar::platform_event_kind_t::KEYBOARD;
    e.key_pressed = true;
    e.key = code;
    e.shift = modifiers & vuzar::MOD_SHIFT;
    e.ctrl = modifiers & vuzar::MOD_CTRL;
    e.alt = modifiers & vuzar::MOD_ALT;
    e.meta = modifiers & vuzar::MOD_META;
    return e;
}

inline vuzar::platform_event_t typed(uint32_t character) {
    vuzar::platform_event_t e;
    e.kind = vuzar::platform_event_kind_t::TEXT;
    e.character = character;
    return e;
}

// Every run operation of the tests appends "name:data" here.
inline std::vector<std::string>& runs() {
    static std::vector<std::string> list;
    return list;
}

inline void note_run(const vuzar::command_args_t& args) {
    // The name of a command is not in its args: the tests give each command its own data.
    runs().push_back(std::to_string(args.data));
}

// A UI context of its own for each test, torn down with it.
struct ui_fixture_t {
    std::unique_ptr<vuzar::ui_t> ui = std::make_unique<vuzar::ui_t>();
    ui_fixture_t() { runs().clear(); }
    ~ui_fixture_t() { vuzar::ui_destroy(*ui); }
    // Registers a command that notes its data when it runs.
    void add(std::string_view name, std::string_view keys, int64_t data, vuzar::id_t owner = 0) {
        vuzar::command(*ui, {.name = name, .label = name, .keys = keys, .owner = owner, .data = data, .run = note_run});
    }
};

// A fatal sentence as a regular expression that matches only itself.
using test_support::literal;

}  // namespace key_test
