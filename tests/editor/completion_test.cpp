// Completion: the word and its context as a table, what shows, accepting, headings and the
// list's life cycle in the update.
#include "editor/completion.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/syntax.h"
#include "editor_fixture.h"
#include "vuzar/input/input.h"
#include "vuzar/ui.h"
#include "zevod/engine.h"

namespace completion_test {

using editor_test::editor_fixture_t;
using vornel::editor_t;
using vornel::suggestion_kind_t;
using vornel::suggestion_t;

struct host_t {
    int calls = 0;
    bool ready = true;
    std::string before, qualifier, word;
    bool after_dot = false, forced = false;
    std::vector<suggestion_t> entries = {
        {"SELECT", "", suggestion_kind_t::KEYWORD, ""},
        {"SET", "", suggestion_kind_t::KEYWORD, ""},
        {"orders", "12 rows", suggestion_kind_t::TABLE, ""},
        {"order items", "", suggestion_kind_t::TABLE, "`order items`"},
    };
};

bool suggest(void* data, const vornel::suggest_context_t& context, std::string_view word, bool forced,
             std::vector<suggestion_t>& entries) {
    host_t& h = *(host_t*)data;
    h.calls++;
    h.before.assign(context.before);
    h.qualifier = context.qualifier;
    h.after_dot = context.after_dot;
    h.word.assign(word);
    h.forced = forced;
    entries = h.entries;
    return h.ready;
}

struct completion_fixture_t : editor_fixture_t {
    host_t host;
    vornel::editor_options_t options;
    explicit completion_fixture_t(zevod::engine_t engine = zevod::engine_t::MARIADB)
        : editor_fixture_t("completion/editor") {
        options.suggest = suggest;
        options.suggest_data = &host;
        options.rules = zevod::ENGINES[engine].rules;
        options.font = editor_test::test_font();
    }
    // The text with the caret at "|".
    void set(std::string_view marked) {
        std::string text(marked);
        const size_t at = text.find('|');
        text.erase(at, 1);
        vornel::set_editor_text(id, text);
        vornel::highlight_editor(e(), vornel::editor_language_t::SQL, options.rules, {});
        e().cursor = e().anchor = (int64_t)at;
        e().lex_bytes_left = 524288;
    }
};

TEST(EditorCompletion, WordsAndContextsAsATable) {
    const std::string wide = "SELECT " + [] {
        std::string s;
        while (s.size() < 20000) s += "col, ";
        return s;
    }() + "x FROM t WHERE z|";
    struct row_t {
        zevod::engine_t engine;
        std::string text;
        std::string word, before;
        bool after_dot;
        std::string qualifier;
    } rows[] = {
        {zevod::engine_t::MARIADB, "SELECT a.|", "", "SELECT a.", true, "a"},
        {zevod::engine_t::MARIADB, "SELECT A.b|", "b", "SELECT A.", true, "A"},
        {zevod::engine_t::POSTGRES, "SELECT A.b|", "b", "SELECT A.", true, "a"},
        {zevod::engine_t::MARIADB, "x\nSELECT `my t`.|", "", "SELECT `my t`.", true, "my t"},
        {zevod::engine_t::POSTGRES, "SELECT \"A\"\"b\".c|", "c", "SELECT \"A\"\"b\".", true, "A\"b"},
        {zevod::engine_t::POSTGRES, "SELECT COUNT.|", "", "SELECT COUNT.", true, "count"},
        {zevod::engine_t::MARIADB, "SELECT 'a'.|", "", "SELECT 'a'.", true, ""},
        {zevod::engine_t::POSTGRES, "SELECT \"ab|", "ab", "SELECT ", false, ""},
        {zevod::engine_t::MARIADB, "SELECT \"ab|", "ab", "SELECT \"", false, ""},  // a string there
        {zevod::engine_t::MARIADB, "SELECT `ab|", "ab", "SELECT ", false, ""},
        {zevod::engine_t::MARIADB, "SELECT `a`, `ab|", "ab", "SELECT `a`, ", false, ""},
        {zevod::engine_t::MARIADB, "SELECT a$b.|", "", "SELECT a$b.", true, "a$b"},
        {zevod::engine_t::MARIADB, "SELECT s\xc3\xa9l|", "s\xc3\xa9l", "SELECT ", false, ""},
        {zevod::engine_t::MARIADB, wide, "z", " x FROM t WHERE ", false, ""},
    };
    for (const row_t& r : rows) {
        completion_fixture_t f(r.engine);
        f.set(r.text);
        const vornel::editor_suggestions_t got = vornel::editor_suggestions(f.e(), f.options);
        ASSERT_TRUE(got.ready) << r.text;
        EXPECT_EQ(got.word, r.word) << r.text;
        EXPECT_EQ(got.word_start, f.e().cursor - (int64_t)r.word.size()) << r.text;
        EXPECT_EQ(f.host.word, r.word) << r.text;
        EXPECT_EQ(f.host.before, r.before) << r.text;
        EXPECT_EQ(f.host.after_dot, r.after_dot) << r.text;
        EXPECT_EQ(f.host.qualifier, r.qualifier) << r.text;
    }
    // A word longer than the look-back is never completed.
    completion_fixture_t f;
    f.set("SELECT " + std::string(300, 'w') + "|");
    const vornel::editor_suggestions_t got = vornel::editor_suggestions(f.e(), f.options);
    EXPECT_TRUE(got.ready && got.shown.empty());
    EXPECT_EQ(f.host.calls, 0);
    // No budget: not ready, another frame.
    f.set("SELECT a|");
    f.e().lex_bytes_left = 0;
    vuzar::frame_requests_reset();
    EXPECT_FALSE(vornel::editor_suggestions(f.e(), f.options).ready);
    EXPECT_TRUE(vuzar::p_redraw_requested());
}

TEST(EditorCompletion, WhatShowsAndAccepting) {
    struct shows_t {
        std::string_view label, word;
        bool shows;
    } shows[] = {{"SELECT", "sel", true},
                 {"SET", "sel", false},
                 {"SELECT", "select", false},
                 {"SELECT", "", true},
                 {"SEL", "SELECT", false}};
    for (const shows_t& s : shows) EXPECT_EQ(vornel::p_suggestion_shows(s.label, s.word), s.shows) << s.word;
    completion_fixture_t f;
    f.set("x sel|");
    vornel::editor_suggestions_t got = vornel::editor_suggestions(f.e(), f.options);
    ASSERT_EQ(got.shown.size(), 1u);
    EXPECT_EQ(got.shown[0].label, "SELECT");
    f.e().completion_word_start = got.word_start;
    f.e().completion_open = true;
    vornel::accept_editor_suggestion(f.e(), got.shown[0]);
    EXPECT_EQ(f.e().text, "x SELECT ");
    EXPECT_EQ(f.e().cursor, 9);
    EXPECT_FALSE(f.e().completion_open);
    // A typed quote is replaced, not doubled.
    f.set("SELECT * FROM `ord|");
    got = vornel::editor_suggestions(f.e(), f.options);
    ASSERT_EQ(got.shown.size(), 2u);
    f.e().completion_word_start = got.word_start;
    vornel::accept_editor_suggestion(f.e(), got.shown[1]);
    EXPECT_EQ(f.e().text, "SELECT * FROM `order items`");
    // A forced request with nothing typed passes an empty word and shows the first entries.
    f.host.entries.resize(12, {"t", "", suggestion_kind_t::TABLE, ""});
    f.set("SELECT |");
    auto ui = std::make_unique<vuzar::ui_t>();
    vornel::request_editor_suggestions(*ui, f.id);
    got = vornel::editor_suggestions(f.e(), f.options);
    EXPECT_TRUE(f.host.forced);
    EXPECT_EQ(f.host.word, "");
    EXPECT_EQ((int64_t)got.shown.size(), vornel::SUGGESTIONS_SHOWN);
}

TEST(EditorCompletion, HeadingsFollowTheKinds) {
    const std::vector<suggestion_t> entries = {{"a", "", suggestion_kind_t::TABLE, ""},
                                               {"b", "", suggestion_kind_t::TABLE, ""},
                                               {"c", "", suggestion_kind_t::KEYWORD, ""},
                                               {"d", "", suggestion_kind_t::TABLE, ""}};
    std::vector<std::pair<int64_t, std::string_view>> got;
    for (const vornel::suggestion_heading_t& h : vornel::suggestion_headings(entries))
        got.push_back({h.before, h.text});
    EXPECT_EQ(got, (std::vector<std::pair<int64_t, std::string_view>>{{0, "Tables"}, {2, "Keywords"}, {3, "Tables"}}));
    EXPECT_EQ(vornel::p_suggestion_heading(suggestion_kind_t::COLUMN), "Columns");
}

TEST(EditorCompletion, TheListsLifeCycle) {
    completion_fixture_t f;
    auto ui = std::make_unique<vuzar::ui_t>();
    f.set("SELECT * FROM or|");
    editor_t& e = f.e();
    e.completion_open = true;
    vornel::update_editor_completion(*ui, e, f.options, f.id, false);
    EXPECT_TRUE(e.completion_open);
    ASSERT_EQ(e.completion_shown.size(), 2u);
    EXPECT_EQ(e.completion_word_start, 14);
    EXPECT_EQ(e.completion_shown_for.version, e.version);
    // The host not ready: the list stays, unless the text box was pressed.
    f.host.ready = false;
    vornel::update_editor_completion(*ui, e, f.options, f.id, false);
    EXPECT_TRUE(e.completion_open);
    vornel::update_editor_completion(*ui, e, f.options, f.id, true);
    EXPECT_FALSE(e.completion_open);
    // Nothing matches: it closes.
    f.host.ready = true;
    f.set("SELECT * FROM zz|");
    e.completion_open = true;
    vornel::update_editor_completion(*ui, e, f.options, f.id, false);
    EXPECT_FALSE(e.completion_open);
    // A pick reported by the list takes that entry; an index past the entries is ignored.
    const vuzar::id_t list = vornel::p_editor_part_id(f.id, 103);
    for (int64_t index : {7, 1}) {
        f.set("SELECT * FROM or|");
        e.completion_open = true;
        ui->input.reports.clear();
        ui->input.in_passes = true;
        vuzar::report_t pick;
        pick.id = list;
        pick.code = vuzar::report_code::PICKED;
        pick.value = index;
        vuzar::report(*ui, pick, false);
        vornel::update_editor_completion(*ui, e, f.options, f.id, false);
        EXPECT_EQ(e.text, index == 1 ? "SELECT * FROM `order items`" : "SELECT * FROM or") << index;
        EXPECT_EQ(e.completion_open, index != 1) << index;
    }
}

}  // namespace
