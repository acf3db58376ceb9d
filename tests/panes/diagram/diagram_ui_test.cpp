// The diagram in real frames on the offscreen target: the rental schema with an edit (a table
// added with a two-column reference to film_actor, one dropped, one renamed, columns added,
// dropped, renamed and retyped, and a table of eleven two-column unique keys for all ten key
// symbols), in the filled and classic looks, light and dark; the routed arrows with their rings,
// heads, hops, the folds of the two-column reference, the dashed reference the rename dropped and
// the highlight of a hovered box's arrows; dragging a header through the kit's real mouse input;
// and the frame key: an unchanged frame is skipped, while a hover move, a drag step or a
// measurement is drawn. DIAGRAM_PNG_DIR names a folder for the pictures.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/tabs.h"
#include "panes/diagram/canvas.h"
#include "panes/diagram/draw_arrows.h"
#include "panes/diagram/geometry.h"
#include "panes/frame_counts.h"
#include "panes/pane_frames.h"
#include "support/diagram_corpus.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/input/script_run.h"
#include "vuzar/theme/theme_mode.h"
#include "zevod/schema_text.h"

namespace diagram_ui_test {

using namespace vornel;
using pane_test::counts;
using pane_test::counts_t;

// The rental schema edited: film_text dropped; category renamed to genre; actor gains a column;
// address loses address2, renames phone and retypes postal_code; cast_note added with a reference
// over both columns of film_actor; keys has eleven two-column unique keys.
std::string edited_text(const std::string& saved) {
    std::string text = saved;
    auto replace = [&](std::string_view from, std::string_view to) {
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("\nfilm_text\n", "\nfilm_gone\n");
    size_t gone = text.find("\nfilm_gone\n");
    size_t next = text.find("\n", gone + 1);
    while (next != std::string::npos && next + 1 < text.size() && text[next + 1] == ' ')
        next = text.find("\n", next + 1);
    text.erase(gone, (next == std::string::npos ? text.size() : next) - gone);
    replace("\ncategory\n", "\ngenre\n");
    replace("  first_name vc(45)", "  nickname vc(30) null\n  first_name vc(45)");
    replace("  address2 vc(50) null\n", "");
    replace("  phone vc(20)", "  telephone vc(20)");
    replace("  postal_code vc(10) null", "  postal_code int null");
    text +=
        "\ncast_note\n  id int pk\n  actor_id -> film_actor.actor_id\n  film_id -> film_actor.film_id\n  note text\n";
    text += "\nkeys\n";
    for (int i = 0; i < 12; i++) text += "  k" + std::to_string(i) + " int\n";
    for (int i = 0; i < 11; i++) text += "  unique (k" + std::to_string(i) + ", k" + std::to_string(i + 1) + ")\n";
    return text;
}

class Diagram : public pane_test::frames_fixture_t {
  protected:
    void SetUp() override {
        frames_fixture_t::SetUp();
        window_size(800, 600);  // the offscreen target's size
        tab.id = "d1";
        tab.name = "rental";
        tab.document.kind = tab_kind_t::DEFINITION;
        tab.document.origin_engine = zevod::engine_t::SQLITE;
        saved = test::rental_schema();
        std::string saved_text = zevod::schema_text(saved);
        model = zevod::parse_schema(edited_text(saved_text), test::DIAGRAM_CORPUS_CASE);
        zevod::add_schema_rename(renames, "", "category", "genre");
        zevod::add_schema_rename(renames, "address", "phone", "telephone");
        // Places on a plain grid until automatic placement exists.
        diagram_state_t& state = diagram_state(tab);
        int64_t i = 0;
        for (const zevod::schema_table_t& t : model.tables) {
            set_table_position(state, t.name, float(i % 6) * 340, float(i / 6) * 480, false, "", false);
            i++;
        }
        set_table_position(state, "film_text", float(i % 6) * 340, float(i / 6) * 480, false, "", true);
        k.update = [this] {
            update_diagram(ui, tab, model);
            update_diagram_geometry(ui, tab, model, saved, renames, version, 1);
        };
        k.body = [this] {
            column([this] {
                diagram_canvas_begin(ui, tab, model, version, saved);
                diagram_canvas_end(ui);
            });
        };
    }
    void TearDown() override {
        forget_diagram_state(tab.id);
        vuzar::theme_set_mode_choice(vuzar::MODE_DARK);
    }

    void frame(double seconds = 1.0 / 60) {
        vuzar::theme_copy_for_frame();  // the mode and look chosen by the test
        k.frame(seconds);
        vuzar::frame_draw(ui);
    }
    void settle(int n = 6) {
        for (int i = 0; i < n; i++) frame();
    }
    diagram_state_t& state() { return diagram_state(tab); }
    // The window point of a diagram point.
    std::pair<float, float> at(float x, float y) {
        const diagram_state_t& s = state();
        float scale = vuzar::ui_scale() * s.zoom;
        return {s.area.x + s.pan_x + x * scale, s.area.y + s.pan_y + y * scale};
    }
    const diagram_box_t& box(std::string_view name) {
        for (const diagram_box_t& b : state().boxes)
            if (b.name == name) return b;
        ADD_FAILURE() << "no box " << name;
        return state().boxes[0];
    }
    void picture(const std::string& name) {
        const char* dir = std::getenv("DIAGRAM_PNG_DIR");
        if (dir == nullptr) return;
        const int w = (int)k.width, h = (int)k.height;
        std::vector<uint8_t> pixels((size_t)w * h * 4), flipped(pixels.size());
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (int y = 0; y < h; y++)
            std::copy_n(&pixels[(size_t)(h - 1 - y) * w * 4], (size_t)w * 4, &flipped[(size_t)y * w * 4]);
        vuzar::script_write_png(std::string(dir) + "/" + name + ".png", flipped.data(), w, h);
    }

    // Zoomed to 1.25 with diagram point (x, y) at the window point (wx, wy).
    void look_at(float x, float y, float wx = 400, float wy = 300) {
        state().zoom = 1.25f;
        state().pan_x = wx - state().area.x - x * 1.25f * vuzar::ui_scale();
        state().pan_y = wy - state().area.y - y * 1.25f * vuzar::ui_scale();
        settle(2);
    }
    // The drawn colour at a window point.
    vuzar::color_t pixel_at(float x, float y) {
        uint8_t rgba[4] = {0, 0, 0, 0};
        glReadPixels(int(x), int(k.height) - 1 - int(y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
    }
    int64_t box_index(std::string_view name) {
        for (size_t i = 0; i < state().boxes.size(); i++)
            if (state().boxes[i].name == name) return int64_t(i);
        ADD_FAILURE() << "no box " << name;
        return 0;
    }

    tab_t tab;
    zevod::schema_t saved, model;
    std::vector<zevod::schema_rename_t> renames;
    int64_t version = 1;
};

TEST_F(Diagram, ShowsEveryTableAndTheDroppedOneFittedInBothLooks) {
    for (uint8_t mode : {vuzar::MODE_LIGHT, vuzar::MODE_DARK}) {
        for (bool filled : {true, false}) {
            vuzar::theme_set_mode_choice(mode);
            settings.diagram_filled = filled;
            settle();
            ASSERT_EQ(state().boxes.size(), model.tables.size() + 1);
            EXPECT_TRUE(state().fitted);
            EXPECT_EQ(box("film_text").change, schema_change_t::REMOVED);
            EXPECT_EQ(box("genre").change, schema_change_t::RENAMED);
            EXPECT_EQ(box("cast_note").change, schema_change_t::ADDED);
            EXPECT_EQ(box("keys").keys.size(), 11u);
            std::string name = std::string("diagram-fitted-") + (mode == vuzar::MODE_LIGHT ? "light" : "dark") + "-" +
                               (filled ? "filled" : "classic");
            picture(name);
        }
    }
}

TEST_F(Diagram, ZoomedInShowsDotsKeySymbolsAndTheFadedDroppedTable) {
    vuzar::theme_set_mode_choice(vuzar::MODE_LIGHT);
    settle();
    // Zoom in on the keys table and the dropped one beside it.
    const diagram_box_t& keys = box("keys");
    state().zoom = 1.25f;
    state().pan_x = 40 - keys.x * 1.25f;
    state().pan_y = 90 - keys.y * 1.25f;
    settle(3);
    picture("diagram-zoomed-keys");
    const diagram_box_t& address = box("address");
    state().pan_x = 40 - address.x * 1.25f;
    state().pan_y = 90 - address.y * 1.25f;
    settle(3);
    picture("diagram-zoomed-address");
    // A hovered row, then a hovered footer line of the keys table.
    const diagram_box_t& k2 = box("keys");
    state().pan_x = 40 - k2.x * 1.25f;
    state().pan_y = 90 - k2.y * 1.25f;
    settle(2);
    auto [rx, ry] = at(k2.x + 60, k2.y + 44 + 30 * 2 + 15);
    k.move(rx, ry);
    vuzar::frame_draw(ui);
    settle(2);
    EXPECT_EQ(state().boxes[size_t(state().hovered_box)].name, "keys");
    picture("diagram-hover-row");
    // Scrolled down to the footer: its fifth line, unique (k4, k5), and the rows it covers.
    state().pan_y = 60 - (k2.y + 330) * 1.25f;
    settle(2);
    float footer = 44 + 30 * 12 + 6 + 3 + 22 * 4 + 11;
    auto [fx, fy] = at(k2.x + 100, k2.y + footer);
    k.move(fx, fy);
    vuzar::frame_draw(ui);
    settle(2);
    picture("diagram-hover-footer");
    EXPECT_EQ(state().boxes[size_t(state().hovered_box)].name, "keys");
}

bool near_color(vuzar::color_t a, vuzar::color_t b) {
    return std::fabs(a.r - b.r) < 0.02f && std::fabs(a.g - b.g) < 0.02f && std::fabs(a.b - b.b) < 0.02f;
}

TEST_F(Diagram, ArrowsShowRingsHeadsFoldsDashesAndAHoveredBoxsHighlight) {
    for (uint8_t mode : {vuzar::MODE_LIGHT, vuzar::MODE_DARK}) {
        vuzar::theme_set_mode_choice(mode);
        const std::string look = mode == vuzar::MODE_LIGHT ? "light" : "dark";
        k.move(0, 0);  // no box hovered
        state().zoom = 1;
        state().fitted = false;  // fitted again at the next update
        settle();
        picture("arrows-fitted-" + look);

        // The reference over both columns of film_actor: one arrow folding at both ends.
        const int64_t cast = box_index("cast_note");
        const diagram_arrow_t* folded = nullptr;
        const diagram_arrow_t* dropped = nullptr;
        for (const diagram_arrow_t& a : state().edges) {
            if (a.from_box == cast && a.from_rows.size() == 2) folded = &a;
            if (a.removed) dropped = &a;
        }
        ASSERT_NE(folded, nullptr);
        ASSERT_NE(dropped, nullptr) << "the rename drops film_category's reference to category";
        ASSERT_GE(folded->points.size(), 2u);
        const diagram_point_t from = folded->points.front(), to = folded->points.back();
        look_at(from.x, from.y, 250);
        picture("arrows-fold-source-" + look);
        look_at(to.x, to.y, 550);
        picture("arrows-fold-target-" + look);
        // Its dashes along its longest segment, and its head.
        size_t longest = 0;
        auto length = [&](size_t i) {
            const std::vector<diagram_point_t>& p = dropped->points;
            return std::fabs(p[i + 1].x - p[i].x) + std::fabs(p[i + 1].y - p[i].y);
        };
        for (size_t i = 1; i + 1 < dropped->points.size(); i++)
            if (length(i) > length(longest)) longest = i;
        const diagram_point_t a = dropped->points[longest], b = dropped->points[longest + 1];
        look_at((a.x + b.x) / 2, (a.y + b.y) / 2);
        picture("arrows-dropped-" + look);
        look_at(dropped->points.back().x, dropped->points.back().y, 550);
        picture("arrows-dropped-head-" + look);

        // Hovering cast_note's header draws its arrow over everything in the accent colour: here
        // at the fold point, where the rows' short paths meet the main path.
        const diagram_box_t& note = state().boxes[size_t(cast)];
        const diagram_point_t fold = arrow_fold(*folded, state().boxes, 0).point;
        look_at((note.x + 40 + fold.x) / 2, (note.y + 20 + fold.y) / 2);
        auto [fx, fy] = at(fold.x, fold.y);
        const vuzar::color_t accent = vuzar::frame_colors().accent;
        EXPECT_FALSE(near_color(pixel_at(fx, fy), accent)) << look;
        auto [hx, hy] = at(note.x + 40, note.y + 20);
        k.move(hx, hy);
        vuzar::frame_draw(ui);
        settle(2);
        ASSERT_EQ(state().hovered_box, cast) << look;
        EXPECT_TRUE(near_color(pixel_at(fx, fy), accent)) << look;
        picture("arrows-hover-box-" + look);

        // Under the mouse, an arrow is drawn in the accent colour as well: here the middle of the
        // dropped reference's longest segment, away from every box.
        look_at((a.x + b.x) / 2, (a.y + b.y) / 2);
        k.move(0, 0);
        settle(2);
        EXPECT_FALSE(near_color(pixel_at(400, 300), accent)) << look;
        k.move(400, 300);
        vuzar::frame_draw(ui);
        settle(2);
        ASSERT_GE(state().hovered_arrow, 0) << look;
        EXPECT_TRUE(state().edges[size_t(state().hovered_arrow)].removed) << look;
        EXPECT_TRUE(near_color(pixel_at(400, 300), accent)) << look;
        picture("arrows-hover-arrow-" + look);
    }
}

TEST_F(Diagram, HeadersDragOnTheGridAndUnchangedFramesAreSkipped) {
    settle();
    counts_t before = counts();
    frame();
    counts_t after = counts();
    EXPECT_EQ(after.skips - before.skips, 1u) << "an unchanged frame is skipped";

    // A hover move over a box is drawn.
    const diagram_box_t& actor = box("actor");
    float actor_x = actor.x, actor_y = actor.y;
    auto [hx, hy] = at(actor_x + 50, actor_y + 20);
    before = counts();
    k.move(hx, hy);
    vuzar::frame_draw(ui);
    after = counts();
    EXPECT_EQ(after.skips - before.skips, 0u) << "a hover move is drawn";
    settle(2);

    // A drag step on the header is drawn; the place lands on the grid.
    k.button(true, hx, hy);
    frame();
    float s = vuzar::ui_scale() * state().zoom;
    before = counts();
    k.move(hx + 100 * s, hy + 47 * s);
    vuzar::frame_draw(ui);
    after = counts();
    EXPECT_EQ(after.skips - before.skips, 0u) << "a drag step is drawn";
    k.button(false, hx + 100 * s, hy + 47 * s);
    frame();
    settle(2);
    const table_position_t& place = state().positions[0];
    ASSERT_EQ(place.name, "actor");
    EXPECT_EQ(place.x, actor_x + 90);
    EXPECT_EQ(place.y, actor_y + 60);

    // A measurement (the schema changed) is drawn.
    settle(2);
    before = counts();
    version = 2;
    frame();
    frame();
    after = counts();
    EXPECT_LT(after.skips - before.skips, 2u) << "a new measurement is drawn";
}

}  // namespace diagram_ui_test
