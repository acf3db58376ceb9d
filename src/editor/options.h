// What a host passes to its editor every frame (editor_options_t), built afresh by the host
// (the query pane, the definition tab, the schema tab) and never kept by the editor beyond
// `read_only` and the highlighting set-up.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/theme/color.h"
#include "zevod/engine.h"

namespace vuzar {
struct font_t;
}

namespace vornel {

enum class editor_language_t : uint8_t { PLAIN = 0, SQL = 1 };

// A problem a host marks on a line (the schema tab's checks).
struct editor_problem_t {
    int64_t line = 0;  // from 1
    std::string message;
    bool warning = false;
};

// One entry a host's completion procedure offers.
enum class suggestion_kind_t : uint8_t { TABLE = 0, COLUMN = 1, KEYWORD = 2 };
struct suggestion_t {
    std::string label;   // shown and matched against the word
    std::string detail;  // a dim text at the row's end; may be empty
    suggestion_kind_t kind = suggestion_kind_t::TABLE;
    std::string insert;  // put into the text; empty: the label
};

// What the editor tells the host about the text before the word being completed.
struct suggest_context_t {
    std::string_view before;  // from the context start to the word start (a view of the text)
    bool after_dot = false;   // the word directly follows a "."
    std::string qualifier;    // after a dot: the name before it, unquoted, folded as the rules fold
};

// Fills entries (in the order to show them) and answers whether the host could answer now.
using editor_suggest_t = bool (*)(void* data, const suggest_context_t& context, std::string_view word, bool forced,
                                  std::vector<suggestion_t>& entries);

struct editor_options_t {
    editor_language_t language = editor_language_t::SQL;
    std::array<vuzar::color_t, 9> inks{};  // per token kind, PLAIN to PUNCT
    vuzar::color_t number_ink;
    std::array<vuzar::color_t, 2> number_problem_inks{};  // error, warning
    vuzar::color_t selection_ink;
    vuzar::color_t caret_ink;
    std::array<vuzar::color_t, 2> underline_inks{};  // error, warning
    vuzar::color_t outline_ink;
    std::array<vuzar::color_t, 3> kind_inks{};  // completion badges: table, column, keyword
    vuzar::font_t* font = nullptr;              // the code font
    vuzar::font_t* small_font = nullptr;        // line numbers and badges
    float line_height = 20;
    bool read_only = false;
    std::span<const std::string_view> tables;  // coloured as table names
    zevod::sql_rules_t rules;
    std::span<const editor_problem_t> problems;
    editor_suggest_t suggest = nullptr;  // none: no completion
    void* suggest_data = nullptr;
    bool word_wrap = false;
    std::string_view script_name = "editor";
    int64_t outline_from = -1;  // -1, -1: no outline
    int64_t outline_to = -1;
};

}  // namespace vornel
