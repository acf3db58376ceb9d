// The diagram's kept places and view: the one writer of places, the table of states, and the
// session.cfg lines written and read back as the workspace hands them over.
#include "panes/diagram/state.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "app/schema_tab.h"
#include "app/tabs_fixture.h"
#include "panes/diagram/diagram.h"
#include "support/decimal_comma.h"

using namespace vornel;

namespace state_test {

// Reads a tab section's lines the way the workspace does: key and value split at the first
// colon and trimmed, the diagram keys handed over with the position of the next line.
bool load_lines(diagram_state_t& state, std::string_view text, float u = 1) {
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(position, end - position);
        position = std::min(end + 1, text.size());
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        auto trim = [](std::string_view s) {
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
            return s;
        };
        std::string_view key = trim(line.substr(0, colon)), value = trim(line.substr(colon + 1));
        if (key != "box" && key != "dropped_box" && key != "view") continue;
        if (!load_diagram_line(state, key, value, text, position, u)) return false;
    }
    return true;
}

std::string saved(const diagram_state_t& state, float u = 1) {
    std::string b;
    save_diagram_lines(b, state, u);
    return b;
}

diagram_state_t sample_state() {
    diagram_state_t state;
    set_table_position(state, "users", 30, 60, false, "", false);
    set_table_position(state, "order items", -120.5f, 0.1f, true, ">users.id,<notes.order items", false);
    set_table_position(state, "a:b c", 1e6f, -3.75f, false, "", false);
    set_table_position(state, "users", 90, 120, false, "", true);  // the dropped one of that name
    set_table_position(state, "", 0, 0, true, "", false);
    state.fitted = true;
    state.zoom = 0.8333333f;
    state.pan_x = 123.456f;
    state.pan_y = -7.1f;
    return state;
}

TEST(diagram_places, are_written_by_one_writer_that_counts_every_call) {
    diagram_state_t state;
    set_table_position(state, "t", 1, 2, true, "sig", false);
    set_table_position(state, "t", 3, 4, false, "", true);
    set_table_position(state, "t", 3, 4, false, "", true);  // unchanged, still counted
    ASSERT_EQ(state.positions.size(), 2u);
    EXPECT_EQ(state.positions_version, 3);
    const table_position_t& live = state.positions[0];
    EXPECT_FALSE(live.dropped);
    EXPECT_EQ(live.x, 1);
    EXPECT_TRUE(live.auto_placed);
    EXPECT_EQ(live.links_signature, "sig");
    EXPECT_TRUE(state.positions[1].dropped);
    EXPECT_EQ(state.positions[1].y, 4);
}

TEST(diagram_states, live_by_tab_id_until_forgotten) {
    int64_t before = diagram_state_count();
    diagram_state_t& a = diagram_state("tab-a");
    a.zoom = 2;
    EXPECT_EQ(&diagram_state("tab-a"), &a);
    EXPECT_EQ(diagram_state("tab-b").zoom, 1);  // a new one has the defaults
    EXPECT_EQ(diagram_state("tab-b").tab_id, "tab-b");
    EXPECT_EQ(diagram_state_count(), before + 2);
    forget_diagram_state("tab-a");
    forget_diagram_state("never-seen");  // nothing happens
    EXPECT_EQ(find_diagram_state("tab-a"), nullptr);
    EXPECT_EQ(diagram_state("tab-a").zoom, 1);
    forget_diagram_state("tab-a");
    forget_diagram_state("tab-b");
    EXPECT_EQ(diagram_state_count(), before);
}

TEST(diagram_session_lines, save_load_save_is_byte_identical) {
    diagram_state_t state = sample_state();
    std::string first = saved(state);
    EXPECT_NE(first.find("box: 30 60 0 5 0\nusers\n\n"), std::string::npos) << first;
    EXPECT_NE(first.find("dropped_box: 90 120 5\nusers\n"), std::string::npos) << first;
    diagram_state_t loaded;
    ASSERT_TRUE(load_lines(loaded, first));
    EXPECT_EQ(saved(loaded), first);
    ASSERT_EQ(loaded.positions.size(), 5u);
    EXPECT_EQ(loaded.positions[1].name, "order items");
    EXPECT_EQ(loaded.positions[1].x, -120.5f);
    EXPECT_EQ(loaded.positions[1].y, 0.1f);
    EXPECT_TRUE(loaded.positions[1].auto_placed);
    EXPECT_EQ(loaded.positions[2].name, "a:b c");
    EXPECT_EQ(loaded.zoom, 0.8333333f);
    EXPECT_TRUE(loaded.fitted);

    diagram_state_t unfitted;
    set_table_position(unfitted, "t", 0, 0, false, "", false);
    EXPECT_EQ(saved(unfitted).find("view"), std::string::npos);  // only a fitted view is kept
}

TEST(diagram_session_lines, do_not_follow_the_locale) {
    test::decimal_comma_t comma;
    ASSERT_TRUE(comma.active) << test::decimal_comma_t::MISSING;
    diagram_state_t state = sample_state();
    std::string first = saved(state);
    EXPECT_EQ(first.find(','), first.find(",<"));  // the only comma is the signature's
    diagram_state_t loaded;
    EXPECT_TRUE(load_lines(loaded, first));
    EXPECT_EQ(saved(loaded), first);
    EXPECT_EQ(loaded.positions[1].x, -120.5f);
}

TEST(diagram_session_lines, pans_are_kept_in_unscaled_pixels) {
    diagram_state_t state;
    state.fitted = true;
    state.pan_x = 100;
    state.pan_y = -40;
    EXPECT_EQ(saved(state, 2), "view: 1 50 -20\n");
    diagram_state_t loaded;
    ASSERT_TRUE(load_lines(loaded, saved(state, 2), 1));
    EXPECT_EQ(loaded.pan_x, 50);
    EXPECT_EQ(loaded.pan_y, -20);
}

TEST(diagram_session_lines, read_bad_lines_as_the_file_format_says) {
    struct case_t {
        const char* what;
        std::string text;
        bool ok;
        size_t places;
        float x;
        bool auto_placed;
        bool fitted;
        float zoom;
    } cases[] = {
        {"plain", "box: 1 2 0 1 0\nt\n\n", true, 1, 1, false, false, 1},
        {"flag 1", "box: 1 2 1 1 0\nt\n\n", true, 1, 1, true, false, 1},
        {"flag yes", "box: 1 2 yes 1 0\nt\n\n", true, 1, 1, false, false, 1},
        {"flag 01", "box: 1 2 01 1 0\nt\n\n", true, 1, 1, false, false, 1},
        {"flag true", "box: 1 2 true 1 0\nt\n\n", true, 1, 1, false, false, 1},
        {"name beyond the file", "box: 1 2 0 40 0\nt\n\n", false, 0, 0, false, false, 1},
        {"negative count", "box: 1 2 0 -1 0\nt\n\n", false, 0, 0, false, false, 1},
        {"blob not ended by a line feed", "box: 1 2 0 1 0\ntx\n\n", false, 0, 0, false, false, 1},
        {"signature beyond the file", "box: 1 2 0 1 9\nt\nab\n", false, 0, 0, false, false, 1},
        {"name at the end of the text", "dropped_box: 4 5 1\nt", true, 1, 4, false, false, 1},
        {"bad x skips, blobs consumed", "box: x 2 0 1 0\nt\n\nbox: 7 8 0 1 0\nu\n\n", true, 1, 7, false, false, 1},
        {"1e999 does not read", "box: 1e999 2 0 1 0\nt\n\n", true, 0, 0, false, false, 1},
        {"nan does not read", "box: nan 2 0 1 0\nt\n\n", true, 0, 0, false, false, 1},
        {"beyond float32", "box: 1e39 2 0 1 0\nt\n\n", true, 0, 0, false, false, 1},
        {"four fields: line ignored", "box: 1 2 0 1\nbox: 3 4 0 1 0\nt\n\n", true, 1, 3, false, false, 1},
        {"two blanks make an empty field", "box: 1  2 0 1 0\nt\n\n", true, 0, 0, false, false, 1},
        {"count without digits is 0", "box: 1 2 0 x 0\n\n\n", true, 1, 1, false, false, 1},
        {"same place twice keeps one", "box: 1 2 0 1 0\nt\n\nbox: 5 6 0 1 0\nt\n\n", true, 1, 5, false, false, 1},
        {"view", "view: 1.5 10 20\n", true, 0, 0, false, true, 1.5f},
        {"view zoom 9", "view: 9 0 0\n", true, 0, 0, false, true, 2.5f},
        {"view zoom 0.1", "view: 0.1 0 0\n", true, 0, 0, false, true, 0.25f},
        {"view with two fields", "view: 1.5 10\n", true, 0, 0, false, false, 1},
        {"view with nan", "view: nan 10 20\n", true, 0, 0, false, false, 1},
        {"view with 1e999", "view: 1 1e999 20\n", true, 0, 0, false, false, 1},
    };
    for (const case_t& c : cases) {
        diagram_state_t state;
        EXPECT_EQ(load_lines(state, c.text), c.ok) << c.what;
        if (!c.ok) continue;
        EXPECT_EQ(state.positions.size(), c.places) << c.what;
        if (!state.positions.empty()) {
            EXPECT_EQ(state.positions.back().x, c.x) << c.what;
            EXPECT_EQ(state.positions.back().auto_placed, c.auto_placed) << c.what;
        }
        EXPECT_EQ(state.fitted, c.fitted) << c.what;
        EXPECT_EQ(state.zoom, c.zoom) << c.what;
    }
}

class diagram_workspace_test : public vornel_test::tabs_data_test {
  protected:
    void SetUp() override {
        tabs_data_test::SetUp();
        use_schema_tab_hooks();
        use_diagram();
    }
    void TearDown() override {
        for (tab_t& t : open_tabs) forget_schema_tab(t.id);
        schema_diagram_hooks = schema_diagram_hooks_t{};
        tabs_data_test::TearDown();
    }
};

TEST_F(diagram_workspace_test, places_and_the_view_survive_a_restart) {
    tab_t tab;
    tab.id = new_id("s");
    tab.document.kind = tab_kind_t::SCHEMA;
    tab.name = "shop";
    std::string baseline = "users\n  id int pk\norders\n  id int pk\n";
    set_document_baseline(tab.document, baseline, file_stamp_t{});
    open_tabs.push_back(tab);
    active_tab = 0;
    restore_schema(open_tabs.back(), baseline);
    diagram_state(tab.id) = sample_state();
    diagram_state(tab.id).tab_id = tab.id;
    std::string lines = saved(diagram_state(tab.id));

    ASSERT_TRUE(save_open_tabs().ok);
    forget_schema_tab(tab.id);  // forgets the diagram too
    EXPECT_EQ(find_diagram_state(tab.id), nullptr);
    open_tabs.clear();
    workspace_load_t loaded = load_open_tabs();
    ASSERT_EQ(loaded.message, "");
    ASSERT_EQ(open_tabs.size(), 1u);
    const diagram_state_t* state = find_diagram_state(open_tabs[0].id);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(saved(*state), lines);
    EXPECT_EQ(schema_tab_state(open_tabs[0].id).schema.tables.size(), 2u);  // the lines after them still read
}

}  // namespace state_test
