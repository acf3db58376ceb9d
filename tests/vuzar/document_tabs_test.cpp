// Document tab rows without a display: the misuse sentences, a tab's widths from the UI font
// (whose advances vary), fitting and overflowing rows with the slot width, the arrows' steps,
// following the open tab, a far focused tab kept, measures kept by id, and 10 000 tabs built a
// few view widths at a time with the strip spanning the last edge.
#include "vuzar/widgets/document_tabs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kit_fixture.h"
#include "vuzar/edit/edit.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/text/font.h"
#include "vuzar/text/shorten.h"
#include "vuzar/text/text_run.h"
#include "vuzar/widgets/basic.h"

using namespace vuzar;

namespace document_tabs_test {

// N of a tab in the UI font, pixels at scale 1.
float chrome() {
    return font_ui(false)->line_height * 0.6f / 0.55f + 26;
}

float caption(std::string_view title) {
    return text_measure(font_ui(false), title, {}, 0, 0, BOXEL_LARGEST);
}

// A row of tabs named "t0", "t1", ... in a box `width` wide; the body builds what the row asks.
struct row_host_t : kit_test::kit_fixture_t {
    const id_t row = p_id("row");
    std::vector<id_t> ids;
    std::vector<std::string> titles;
    int64_t open = -1;
    float row_width = 600;
    std::vector<int64_t> built;  // the indexes of the last frame
    std::function<void(doc_tab_decl_t&, int64_t)> adjust = [](doc_tab_decl_t&, int64_t) {};

    void tabs(int64_t n, const std::function<std::string(int64_t)>& title) {
        ids.clear();
        titles.clear();
        for (int64_t i = 0; i < n; ++i) {
            ids.push_back(p_id("tab", i));
            titles.push_back(title(i));
        }
    }
    void SetUp() override {
        kit_fixture_t::SetUp();
        k.body = [this] {
            box_decl_t holder;
            holder.width = boxel_fixed(row_width);
            box_begin(ui, p_id("holder"), holder);
            std::span<const int64_t> wanted = doc_tabs_begin(ui, row, ids, open, boxel_fit(), "tabs");
            built.assign(wanted.begin(), wanted.end());
            for (int64_t i : wanted) {
                doc_tab_decl_t d;
                d.title = titles[static_cast<size_t>(i)];
                d.open = i == open;
                d.script_name = titles[static_cast<size_t>(i)];
                adjust(d, i);
                doc_tab(ui, ids[static_cast<size_t>(i)], d);
            }
            doc_tabs_end(ui);
            box_end(ui);
        };
    }
    doc_tabs_memory_t& memory() { return *static_cast<doc_tabs_memory_t*>(p_widget_memory(ui, DOC_TABS_KIND, row)); }
    // Builds until the row stops asking for frames (at most 20).
    void settle() {
        for (int i = 0; i < 20; ++i) {
            frame_requests_reset();
            k.frame();
            if (!p_redraw_requested()) return;
        }
    }
    rect_t tab_rect(int64_t i) { return rect_of(ids[static_cast<size_t>(i)]); }
    id_t strip() const { return p_part_id(row, doc_tabs_part::STRIP); }
};

using DocTabs = row_host_t;

// ---- Misuse ------------------------------------------------------------------------------------

TEST(DocTabsMisuse, StopsWithItsSentence) {
    struct misuse_t {
        std::string sentence;
        std::function<void(ui_t&)> run;
    };
    static const id_t ids[] = {p_id("a"), p_id("b")};
    auto begin = [](ui_t& ui, int64_t open) { return doc_tabs_begin(ui, p_id("row"), ids, open, boxel_fit(), ""); };
    auto tab = [](ui_t& ui, id_t id, bool open) {
        doc_tab_decl_t d;
        d.title = "t";
        d.open = open;
        doc_tab(ui, id, d);
    };
    const misuse_t misuses[] = {
        {"A row's open tab is one of its tabs, or -1", [&](ui_t& ui) { begin(ui, 2); }},
        {"A row's open tab is one of its tabs, or -1", [&](ui_t& ui) { begin(ui, -2); }},
        {"Document tab rows cannot nest",
         [&](ui_t& ui) {
             begin(ui, 0);
             doc_tabs_begin(ui, p_id("inner"), {}, -1, boxel_fit(), "");
         }},
        {"A row builds every tab its doc_tabs_begin returned",
         [&](ui_t& ui) {
             begin(ui, -1);
             tab(ui, ids[0], false);
             doc_tabs_end(ui);
         }},
        {"A renamable document tab needs its row (doc_tabs_begin)",
         [&](ui_t& ui) {
             doc_tab_decl_t d;
             d.renamable = true;
             doc_tab(ui, p_id("alone"), d);
         }},
        {"A row builds only the tabs its doc_tabs_begin returned",
         [&](ui_t& ui) {
             begin(ui, -1);
             tab(ui, ids[0], false);
             tab(ui, ids[1], false);
             tab(ui, ids[1], false);
         }},
        {"A row's tab is built under the id its doc_tabs_begin was given for it",
         [&](ui_t& ui) {
             begin(ui, -1);
             tab(ui, ids[1], false);
         }},
        {"A row's open tab is the one its doc_tabs_begin was given",
         [&](ui_t& ui) {
             begin(ui, 1);
             tab(ui, ids[0], true);
         }},
    };
    for (const misuse_t& m : misuses) {
        SCOPED_TRACE(m.sentence);
        EXPECT_DEATH(
            {
                kit_test::kit_frames_t k;
                build_begin(k.ui, 640, 480);
                m.run(k.ui);
            },
            "^fatal: " + key_test::literal(m.sentence) + "\n$");
    }
}

TEST(DocTabsMisuse, AnUnsavedTabWithoutItsEndSpotStops) {
    // The dot is drawn at the end spot; a build that lost it is a broken invariant.
    EXPECT_DEATH(
        {
            text_fonts::set_up();
            kit_test::kit_frames_t k;
            k.body = [&] {
                doc_tab_decl_t d;
                d.title = "unsaved";
                d.has_changes = true;
                doc_tab(k.ui, p_id("t"), d);
            };
            k.build();
            widget_record_t* tab = p_widget(k.ui, p_id("t"));
            tab->id = p_id("not the tab");  // its end spot is then not found
            doc_tab_fill_seen(k.ui, *tab, {});
        },
        "^fatal: an unsaved tab without its end spot\n$");
}

// ---- Widths ------------------------------------------------------------------------------------

TEST_F(DocTabs, ATabAtRestIsItsCaptionPlusItsChromeWithinItsLimits) {
    struct width_case_t {
        const char* title;
        float min_width;
        float max_width;
        float fixed;
    };
    const width_case_t cases[] = {
        {"iiii", 0, 0, 0},      {"WWWW", 0, 0, 0},  // same letter count, much wider
        {"query 7", 160, 0, 0}, {"A long title that runs on past the cap", 0, 300, 0},
        {"fixed", 0, 0, 90},
    };
    tabs(static_cast<int64_t>(std::size(cases)), [&](int64_t i) { return cases[i].title; });
    adjust = [&](doc_tab_decl_t& d, int64_t i) {
        d.min_width = cases[i].min_width;
        d.max_width = cases[i].max_width;
        d.width = cases[i].fixed;
    };
    row_width = 1600;
    k.width = 1700;
    settle();
    EXPECT_FALSE(memory().overflow);
    EXPECT_EQ(memory().target, 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].title);
        float expected = caption(cases[i].title) + chrome();
        if (cases[i].min_width > 0) expected = std::max(expected, cases[i].min_width);
        if (cases[i].max_width > 0) expected = std::min(expected, cases[i].max_width);
        if (cases[i].fixed > 0) expected = cases[i].fixed;
        EXPECT_NEAR(tab_rect(static_cast<int64_t>(i)).w, expected, 0.01f);
        EXPECT_NEAR(memory().measures[i].full, expected, 0.01f);
    }
    EXPECT_LT(caption("iiii"), caption("WWWW"));
    // The least width: the shortest caption plus the chrome, never above the full width.
    const float shortest = shorten_text_min_width(font_ui(false), cases[3].title, {}, 0) + chrome();
    EXPECT_NEAR(memory().measures[3].least, shortest, 0.01f);
    EXPECT_NEAR(doc_tab_min_width(nullptr, cases[3].title, 0, {}), shortest, 0.01f);
    EXPECT_NEAR(doc_tab_min_width(nullptr, cases[3].title, 14, {}), shortest + 20, 0.01f);
    EXPECT_FLOAT_EQ(memory().measures[3].max, 300);
    EXPECT_FLOAT_EQ(memory().measures[4].max, 0);  // a fixed width has no cap
}

TEST_F(DocTabs, TabsThatFitShareTheRoomBetweenLeastAndFull) {
    tabs(4, [](int64_t i) { return "A tab title " + std::to_string(i); });
    const float full = caption("A tab title 0") + chrome();
    row_width = std::floor(4 * full - 40);
    settle();
    const doc_tabs_memory_t& m = memory();
    EXPECT_FALSE(m.overflow);
    EXPECT_EQ(built.size(), 4u);
    EXPECT_FLOAT_EQ(rect_of(p_part_id(row, doc_tabs_part::LEFT_BOX)).w, 0);
    float sum = 0;
    for (int64_t i = 0; i < 4; ++i) {
        EXPECT_LE(tab_rect(i).w, m.measures[static_cast<size_t>(i)].full + 0.01f);
        EXPECT_GE(tab_rect(i).w, m.measures[static_cast<size_t>(i)].least - 0.01f);
        sum += tab_rect(i).w;
    }
    EXPECT_NEAR(sum, row_width, 0.5f);
}

TEST_F(DocTabs, OverflowingTabsTakeTheSlotWidthBetweenTwoArrows) {
    tabs(40, [](int64_t i) { return "Result " + std::to_string(i); });
    open = 30;
    settle();
    const doc_tabs_memory_t& m = memory();
    ASSERT_TRUE(m.overflow);
    EXPECT_FLOAT_EQ(rect_of(p_part_id(row, doc_tabs_part::LEFT_BOX)).w, 24);
    EXPECT_FLOAT_EQ(rect_of(p_part_id(row, doc_tabs_part::RIGHT_BOX)).w, 24);
    const float room = row_width - 48;
    const float n = std::floor(room / m.max_least + 0.001f);
    EXPECT_NEAR(m.target, room / n, 0.001f);
    for (int64_t i : built) EXPECT_NEAR(tab_rect(i).w, m.target, 0.01f);
    // The open tab was brought into view.
    const rect_t strip_rect = rect_of(strip());
    EXPECT_GE(tab_rect(30).x, strip_rect.x - 0.5f);
    EXPECT_LE(tab_rect(30).x + tab_rect(30).w, strip_rect.x + strip_rect.w + 0.5f);
    // The strip spans every tab, built or not.
    EXPECT_NEAR(box(strip())->content_size[0], m.edges.back(), 0.5f);
    EXPECT_NEAR(m.edges.back(), 40 * m.target, 0.5f);
}

TEST_F(DocTabs, ArrowsStepTabByTabAndStopAtTheEnds) {
    tabs(12, [](int64_t i) { return "Tab " + std::to_string(i); });
    row_width = 400;
    open = 0;
    settle();
    doc_tabs_memory_t& m = memory();
    ASSERT_TRUE(m.overflow);
    const id_t left = p_part_id(row, doc_tabs_part::LEFT);
    const id_t right = p_part_id(row, doc_tabs_part::RIGHT);
    const rect_t strip_rect = rect_of(strip());
    auto click = [&](id_t arrow) {
        const rect_t r = rect_of(arrow);
        k.click(r.x + r.w / 2, r.y + r.h / 2);
        settle();
    };
    EXPECT_FLOAT_EQ(m.scroll.position[0], 0);
    click(left);  // at the start: nothing
    EXPECT_FLOAT_EQ(m.scroll.position[0], 0);
    click(right);
    // The first tab cut by the view's right edge now ends there.
    const float offset = -m.scroll.position[0];
    EXPECT_GT(offset, 0);
    bool meets = false;
    for (size_t i = 1; i < m.edges.size(); ++i) meets = meets || std::fabs(m.edges[i] - (offset + strip_rect.w)) < 1;
    EXPECT_TRUE(meets);
    click(left);  // the previous tab's left edge meets the view's
    EXPECT_FLOAT_EQ(m.scroll.position[0], 0);
    for (int i = 0; i < 20; ++i) click(right);
    const float largest = p_scroll_max(m.scroll, 0);
    EXPECT_FLOAT_EQ(-m.scroll.position[0], largest);
    click(right);  // at the end: nothing
    EXPECT_FLOAT_EQ(-m.scroll.position[0], largest);
}

TEST_F(DocTabs, TheOpenTabIsFollowedOnceAndAFarFocusedTabStaysBuilt) {
    tabs(200, [](int64_t i) { return "Query " + std::to_string(i); });
    open = 150;
    settle();
    doc_tabs_memory_t& m = memory();
    ASSERT_TRUE(m.overflow);
    const float followed = m.scroll.position[0];
    EXPECT_LT(followed, 0);
    EXPECT_EQ(m.followed_id, ids[150]);
    // Focused, then scrolled away by hand: the scroll is not undone while the open tab stays, and
    // the far focused tab stays built with its neighbours.
    focus(ui, ids[150], true);
    settle();
    m.scroll.position[0] = 0;
    settle();
    EXPECT_FLOAT_EQ(m.scroll.position[0], 0);
    EXPECT_EQ(ui.input.focus_id, ids[150]);
    for (int64_t i : {149, 150, 151}) EXPECT_NE(std::find(built.begin(), built.end(), i), built.end()) << i;
    EXPECT_EQ(std::find(built.begin(), built.end(), 100), built.end());
    // The kept tabs come in index order around the visible run.
    EXPECT_TRUE(std::is_sorted(built.begin(), built.end()));
}

// A window made narrower: the open tab, followed while everything fitted, is brought back into
// view once the row overflows, and again when the room shrinks further.
TEST_F(DocTabs, TheOpenTabStaysInViewWhenTheRowNarrows) {
    tabs(12, [](int64_t i) { return "Tab " + std::to_string(i); });
    open = 9;
    row_width = 3000;
    settle();
    ASSERT_FALSE(memory().overflow);
    for (float width : {500.0f, 300.0f}) {
        row_width = width;
        settle();
        ASSERT_TRUE(memory().overflow) << width;
        const rect_t strip_rect = rect_of(strip());
        EXPECT_GE(tab_rect(9).x, strip_rect.x - 0.5f) << width;
        EXPECT_LE(tab_rect(9).x + tab_rect(9).w, strip_rect.x + strip_rect.w + 0.5f) << width;
    }
}

TEST_F(DocTabs, MeasuresFollowTheIdsWhenTheListChanges) {
    tabs(3, [](int64_t i) { return std::string(static_cast<size_t>(i + 1) * 4, 'm'); });
    settle();
    std::vector<doc_tab_measure_t> before = memory().measures;
    // Appended: the old measures stay, the new tab is unmeasured until built.
    ids.push_back(p_id("tab", 3));
    titles.push_back("new");
    doc_tabs_follow(memory(), ids);
    EXPECT_EQ(memory().unmeasured, 1);
    EXPECT_FLOAT_EQ(memory().measures[2].full, before[2].full);
    settle();
    // Reordered and one removed: measures move with their ids.
    std::swap(ids[0], ids[2]);
    std::swap(titles[0], titles[2]);
    ids.erase(ids.begin() + 1);
    titles.erase(titles.begin() + 1);
    doc_tabs_follow(memory(), ids);
    EXPECT_EQ(memory().unmeasured, 0);
    EXPECT_FLOAT_EQ(memory().measures[0].full, before[2].full);
    EXPECT_FLOAT_EQ(memory().measures[1].full, before[0].full);
}

TEST_F(DocTabs, AnEmptyRowBuildsCollapsedArrowsAndAnEmptyStrip) {
    settle();
    EXPECT_TRUE(built.empty());
    EXPECT_FLOAT_EQ(rect_of(p_part_id(row, doc_tabs_part::LEFT_BOX)).w, 0);
    EXPECT_FLOAT_EQ(rect_of(p_part_id(row, doc_tabs_part::RIGHT_BOX)).w, 0);
    EXPECT_FLOAT_EQ(box(strip())->content_size[0], 0);
}

TEST_F(DocTabs, TenThousandTabsBuildAFewViewWidthsPerFrame) {
    tabs(10000, [](int64_t i) { return "Tab number " + std::to_string(i); });
    open = 9000;
    int64_t most = 0;  // while overflowing
    for (int i = 0; i < 12; ++i) {
        frame_requests_reset();
        k.frame();
        if (i == 0) {
            // Nothing measured yet: a window's width of tabs at 26 px each, and one more.
            EXPECT_EQ(built.size(), static_cast<size_t>(std::floor(640 / 26.0) + 2));
        } else if (memory().overflow_at_begin) {
            most = std::max<int64_t>(most, static_cast<int64_t>(built.size()));
        }
    }
    doc_tabs_memory_t& m = memory();
    ASSERT_TRUE(m.overflow);
    ASSERT_NE(box(strip()), nullptr);
    const float view = p_doc_tabs_view(m.scroll);
    // Three view widths of slots, and one more at each end cut by the edges.
    const int64_t limit = static_cast<int64_t>(std::ceil(3 * view / m.target)) + 2;
    EXPECT_LE(most, limit);
    EXPECT_NE(std::find(built.begin(), built.end(), 9000), built.end());
    EXPECT_NEAR(box(strip())->content_size[0], m.edges.back(), 1);
    EXPECT_GT(m.unmeasured, 9000);  // titles were never all measured
    // Scrolled to the end: the last tab is built and ends at the strip's end.
    m.scroll.position[0] = -1e9f;
    settle();
    ASSERT_NE(box(strip()), nullptr);
    ASSERT_NE(std::find(built.begin(), built.end(), 9999), built.end());
    const rect_t strip_rect = rect_of(strip());
    EXPECT_NEAR(tab_rect(9999).x + tab_rect(9999).w, strip_rect.x + strip_rect.w, 1);
}

// ---- Dragging ----------------------------------------------------------------------------------

// Six movable tabs that fit in the row; reports of a frame as "code who item value".
struct drag_host_t : row_host_t {
    void SetUp() override {
        row_host_t::SetUp();
        tabs(6, [](int64_t i) { return "Tab " + std::to_string(i); });
        adjust = [](doc_tab_decl_t& d, int64_t) { d.movable = true; };
        settle();
    }
    std::string who(id_t id) const {
        if (id == row) return "row";
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] == id) return titles[i];
        }
        return id == 0 ? "" : "?";
    }
    std::vector<std::string> reports() const {
        std::vector<std::string> out;
        for (const report_t& r : p_reports(ui.input)) {
            if (r.code == report_code::FOCUS_LOST) continue;
            out.push_back(std::to_string(r.code) + " " + who(r.id) + (r.item ? " " + who(r.item) : "") + " " +
                          std::to_string(r.value));
        }
        return out;
    }
    point_t at(int64_t tab, float fraction) {
        const rect_t r = tab_rect(tab);
        return {r.x + fraction * r.w, r.y + r.h / 2};
    }
    // Presses on tab `from`, moves past the threshold and on to p.
    void drag_to(int64_t from, point_t p) {
        const point_t start = at(from, 0.5f);
        k.button(true, start.x, start.y);
        k.frame();
        k.move(start.x + 10, start.y);
        k.move(p.x, p.y);
    }
    void release() {
        k.button(false, k.mouse.x, k.mouse.y);
        k.frame();
    }
};

using DocTabsDrag = drag_host_t;

TEST_F(DocTabsDrag, DropsReportTheIndexToMoveBeforeUnlessTheTabStays) {
    struct drop_case_t {
        const char* name;
        int64_t tab;
        float fraction;                    // across tab `tab`; 2 past the last
        std::vector<std::string> reports;  // of the drop's frame
    };
    const drop_case_t cases[] = {
        {"onto its own place", 2, 0.3f, {}},
        {"just after itself", 3, 0.3f, {}},
        {"before the first", 0, 0.2f, {"14 row Tab 2 0"}},
        {"before a later tab", 5, 0.2f, {"14 row Tab 2 5"}},
        {"right of every middle", 5, 0.9f, {"14 row Tab 2 6"}},
    };
    for (const drop_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        drag_to(2, at(c.tab, c.fraction));
        EXPECT_EQ(memory().drag, ids[2]);
        release();
        EXPECT_EQ(reports(), c.reports);
        EXPECT_EQ(memory().drag, 0u);
        settle();
    }
    const report_t* r = nullptr;
    drag_to(2, at(0, 0.2f));
    release();
    r = p_report(ui.input, row, report_code::DROPPED);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->lasting);
}

TEST_F(DocTabsDrag, FourPixelsIsAClickAndAFixedTabDoesNotDrag) {
    const point_t p = at(1, 0.5f);
    k.button(true, p.x, p.y);
    k.frame();
    EXPECT_EQ(reports(), std::vector<std::string>{"1 Tab 1 0"});
    k.move(p.x + 2, p.y + 2);
    release();
    EXPECT_EQ(memory().drag, 0u);
    EXPECT_TRUE(reports().empty());

    adjust = [](doc_tab_decl_t& d, int64_t i) { d.movable = i != 1; };
    settle();
    drag_to(1, at(4, 0.2f));
    EXPECT_EQ(memory().drag, 0u);
    EXPECT_EQ(memory().drop_index, -1);
    release();
    EXPECT_EQ(p_report(ui.input, row, report_code::DROPPED), nullptr);
}

TEST_F(DocTabsDrag, TheMarkerStaysInTheStrip) {
    const rect_t strip_rect = rect_of(strip());
    drag_to(2, at(0, 0.1f));
    const doc_tabs_memory_t& m = memory();
    ASSERT_EQ(m.drop_index, 0);
    EXPECT_FLOAT_EQ(m.drop_marker.x, strip_rect.x);
    EXPECT_FLOAT_EQ(m.drop_marker.w, 3);
    EXPECT_FLOAT_EQ(m.drop_marker.h, strip_rect.h);
    k.move(at(5, 0.9f).x, at(5, 0.9f).y);
    ASSERT_EQ(m.drop_index, 6);
    EXPECT_LE(m.drop_marker.x + m.drop_marker.w, strip_rect.x + strip_rect.w + 0.001f);
    release();
}

TEST_F(DocTabsDrag, ADialogOpeningClearsTheDrag) {
    drag_to(2, at(0, 0.2f));
    ASSERT_EQ(memory().drag, ids[2]);
    layer_open(ui, p_id("dialog"));
    k.frame();
    EXPECT_EQ(memory().drag, 0u);
    release();
    EXPECT_EQ(p_report(ui.input, row, report_code::DROPPED), nullptr);
}

TEST_F(DocTabsDrag, MiddleAndRightPressesAndDoubleClicks) {
    const point_t p = at(1, 0.5f);
    k.button(true, p.x, p.y, KEY_MOUSE_MIDDLE);
    k.frame();
    EXPECT_EQ(reports(), std::vector<std::string>{"6 Tab 1 0"});
    k.button(false, p.x, p.y, KEY_MOUSE_MIDDLE);
    k.frame();
    k.button(true, p.x, p.y, KEY_MOUSE_RIGHT);
    k.frame();
    EXPECT_EQ(p_report(ui.input, ids[1], report_code::MENU_REQUESTED), nullptr);  // 7 is the input layer's
    k.button(false, p.x, p.y, KEY_MOUSE_RIGHT);
    k.frame();
    // Not renamable: a double click activates twice.
    k.click(p.x, p.y);
    k.button(true, p.x, p.y);
    k.frame();
    EXPECT_EQ(reports(), std::vector<std::string>{"1 Tab 1 0"});
    k.button(false, p.x, p.y);
    k.frame();
    // Renamable: the second press asks for a rename instead.
    adjust = [](doc_tab_decl_t& d, int64_t) { d.renamable = true; };
    settle();
    k.now += 1;
    k.click(p.x, p.y);
    k.button(true, p.x, p.y);
    k.frame();
    EXPECT_EQ(reports(), std::vector<std::string>{"18 row Tab 1 0"});
    k.button(false, p.x, p.y);
    k.frame();
}

// ---- Renaming ----------------------------------------------------------------------------------

TEST_F(DocTabsDrag, ARenameFieldReportsHowItEnded) {
    enum class end_t { ESCAPE, ENTER, HELD_ENTER, TAB, CLICK_OTHER_TAB };
    struct rename_case_t {
        const char* name;
        end_t how;
        std::vector<std::string> reports;  // of the frame that ended it
        int64_t focus;                     // the tab focused afterwards; -1 the field lost it to another control
    };
    const rename_case_t cases[] = {
        {"Escape cancels and focuses the tab", end_t::ESCAPE, {"13 row Tab 1 0"}, 1},
        {"Enter accepts and focuses the tab", end_t::ENTER, {"11 row Tab 1 0"}, 1},
        {"a held Enter accepts once", end_t::HELD_ENTER, {"11 row Tab 1 0"}, 1},
        {"Tab leaves and the focus moves on", end_t::TAB, {"12 row Tab 1 0"}, -1},
        {"a click on another tab leaves and selects it", end_t::CLICK_OTHER_TAB, {"12 row Tab 1 0", "1 Tab 3 0"}, 3},
    };
    for (const rename_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        edit_t edit;
        edit_set_text(edit, "Tab 1");
        bool renaming = true;
        adjust = [&](doc_tab_decl_t& d, int64_t i) {
            d.renamable = true;
            for (int64_t code :
                 {report_code::RENAME_ACCEPTED, report_code::RENAME_LEFT, report_code::RENAME_CANCELLED}) {
                if (p_report(ui.input, row, code) != nullptr) renaming = false;
            }
            if (i == 1 && renaming) d.rename = &edit;
        };
        settle();
        const id_t field = p_part_id(ids[1], doc_tab_part::RENAME);
        ASSERT_NE(p_control(ui.input, field), nullptr);
        EXPECT_EQ(p_control(ui.input, field)->script_name, "Tab 1/rename");
        focus(ui, field, true);
        const point_t other = at(3, 0.5f);
        switch (c.how) {
            case end_t::ESCAPE:
                k.key(KEY_ESCAPE);
                break;
            case end_t::ENTER:
            case end_t::HELD_ENTER:
                k.key(KEY_ENTER);
                break;
            case end_t::TAB:
                k.key(KEY_TAB);
                break;
            case end_t::CLICK_OTHER_TAB:
                k.button(true, other.x, other.y);
                break;
        }
        k.frame();
        EXPECT_EQ(reports(), c.reports);
        if (c.focus >= 0) {
            EXPECT_EQ(ui.input.focus_id, ids[static_cast<size_t>(c.focus)]);
        } else {
            EXPECT_NE(ui.input.focus_id, field);
        }
        if (c.how == end_t::HELD_ENTER) {
            k.key(KEY_ENTER, 0, true);
            k.frame();
            EXPECT_TRUE(reports().empty());
        }
        if (c.how == end_t::CLICK_OTHER_TAB) {
            k.button(false, other.x, other.y);
        }
        k.frame();
        EXPECT_TRUE(reports().empty());
        EXPECT_FALSE(renaming);
        edit_destroy(edit);
        adjust = [](doc_tab_decl_t& d, int64_t) { d.movable = true; };
        settle();
    }
}

TEST_F(DocTabsDrag, AnOwnerThatKeepsPassingTheEditHearsTwelveEveryPass) {
    edit_t edit;
    edit_set_text(edit, "Tab 4");
    adjust = [&](doc_tab_decl_t& d, int64_t i) {
        d.renamable = true;
        if (i == 4) d.rename = &edit;
    };
    settle();
    focus(ui, p_part_id(ids[4], doc_tab_part::RENAME), true);
    k.frame();
    EXPECT_TRUE(reports().empty());
    focus(ui, ids[0], true);
    for (int pass = 0; pass < 3; ++pass) {
        k.frame();
        EXPECT_EQ(reports(), std::vector<std::string>{"12 row Tab 4 0"}) << pass;
    }
    // A renaming tab stays built and cannot be dragged.
    EXPECT_FALSE(memory().built[4].movable);
    edit_destroy(edit);
}

}  // namespace document_tabs_test
