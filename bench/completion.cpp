// Completion and the find bar, each beside a reference measured in the same run:
//   - suggest_sql_names over a database of 50,000 tables: the first call, which builds the typed
//     names, and a later keystroke; the words "S" and "SE" at the start of a statement. Reference:
//     making 50,000 table suggestions with copies of their names and nothing else;
//   - one character typed in the middle of a 10 MB INSERT, then the table references of the
//     statement at the caret (frames until they are complete, bytes scanned per keystroke).
//     Reference: one sql_table_references pass over the whole statement;
//   - Replace All "a" -> "bb" over 10 MB with 500,000 matches, then the frames until the count of
//     the find text is final. Reference: sed 's/a/bb/gI' with LC_ALL=C over the same bytes in a
//     file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/cache.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "editor/matches.h"
#include "editor/module.h"
#include "editor/syntax.h"
#include "panes/shared/editing.h"
#include "panes/shared/find.h"
#include "zevod/sql_tables.h"

extern char** environ;

using namespace vornel;

namespace {

constexpr int64_t TABLES = 50000;
constexpr int64_t BIG = 10 * 1000 * 1000;
constexpr int64_t FRAME_LEX_BYTES = 524288;

// One PostgreSQL connection "c-1" with a database "shop" of 50,000 tables (a tenth of them in a
// second schema that the search path reaches first), and the active query tab on it.
connection_database_t& big_catalog() {
    static connection_database_t* database = nullptr;
    if (database) return *database;
    connection_session_t& c =
        add_connection("Shop", zevod::engine_t::POSTGRES, "h", 1, "u", "", false, false, false, "c-1");
    connection_database_t d;
    d.name = "shop";
    d.tables_read = true;
    d.tables_version = ++tables_version_counter;
    d.name_case = zevod::engine_name_case(zevod::engine_t::POSTGRES);
    d.bare_schemas = {"sales", "public"};
    for (int64_t i = 0; i < TABLES; i++) {
        zevod::table_t t;
        t.name = (i % 10 == 0 ? "sales.t" : "t") + std::to_string(i / 2);
        t.row_count = i;
        for (const char* column : {"id", "name", "total"}) {
            zevod::column_t col;
            col.name = column + std::to_string(i % 7);
            col.type_name = "integer";
            t.columns.push_back(col);
        }
        d.tables.push_back(std::move(t));
    }
    c.catalog.push_back(std::move(d));
    tab_t tab;
    tab.id = "q-1";
    tab.document.kind = tab_kind_t::QUERY;
    tab.source = "c-1";
    tab.database = "shop";
    open_tabs.push_back(tab);
    active_tab = 0;
    database = &c.catalog.back();
    return *database;
}

// The tab's editor holding the text with the caret at its end, lexed as SQL.
void editor_with(std::string_view text) {
    const std::string id = tab_editor_id(open_tabs[0]);
    set_editor_text(id, text);
    editor_t& e = editor_state(id);
    highlight_editor(e, editor_language_t::SQL, tab_sql_rules(&open_tabs[0]), {});
    e.cursor = e.anchor = (int64_t)text.size();
}

suggest_source_t source_of(connection_database_t& d) {
    suggest_source_t s;
    s.database = &d;
    s.engine = zevod::engine_t::POSTGRES;
    s.name_case = d.name_case;
    return s;
}

void ask(suggest_source_t& source, std::string_view before, std::string_view word, std::vector<suggestion_t>& list) {
    suggest_context_t context;
    context.before = before;
    list.clear();
    editor_state(tab_editor_id(open_tabs[0])).lex_bytes_left = FRAME_LEX_BYTES;
    suggest_sql_names(&source, context, word, false, list);
}

// After FROM: every table. The first call of a table list builds its typed names.
void suggest_tables_first_call(benchmark::State& state) {
    connection_database_t& d = big_catalog();
    editor_with("SELECT * FROM t");
    suggest_source_t source = source_of(d);
    std::vector<suggestion_t> list;
    for (auto _ : state) {
        d.tables_version = ++tables_version_counter;
        ask(source, "SELECT * FROM ", "t", list);
    }
    state.counters["suggestions"] = (double)list.size();
}
BENCHMARK(suggest_tables_first_call)->Unit(benchmark::kMillisecond);

void suggest_tables_keystroke(benchmark::State& state) {
    connection_database_t& d = big_catalog();
    editor_with("SELECT * FROM t");
    suggest_source_t source = source_of(d);
    std::vector<suggestion_t> list;
    ask(source, "SELECT * FROM ", "t", list);
    for (auto _ : state) ask(source, "SELECT * FROM ", "t", list);
    state.counters["suggestions"] = (double)list.size();
}
BENCHMARK(suggest_tables_keystroke)->Unit(benchmark::kMillisecond);

// A statement's first word: fewer than 8 keywords match "S" and "SE", so columns and tables follow.
void suggest_first_word(benchmark::State& state, std::string_view word) {
    connection_database_t& d = big_catalog();
    editor_with(word);
    suggest_source_t source = source_of(d);
    std::vector<suggestion_t> list;
    ask(source, "", word, list);
    for (auto _ : state) ask(source, "", word, list);
    state.counters["suggestions"] = (double)list.size();
}
BENCHMARK_CAPTURE(suggest_first_word, S, std::string_view("S"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(suggest_first_word, SE, std::string_view("SE"))->Unit(benchmark::kMillisecond);

void reference_table_suggestions(benchmark::State& state) {
    connection_database_t& d = big_catalog();
    std::vector<suggestion_t> list;
    for (auto _ : state) {
        list.clear();
        for (const zevod::table_t& t : d.tables) {
            suggestion_t s;
            s.label = t.name;
            list.push_back(std::move(s));
        }
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(reference_table_suggestions)->Unit(benchmark::kMillisecond);

// ---- Typing in a 10 MB INSERT --------------------------------------------------------------------

std::string big_insert() {
    std::string s = "INSERT INTO shop.items i (a, b) VALUES ";
    for (int64_t i = 0; (int64_t)s.size() < BIG; i++) s += "(" + std::to_string(i % 1000) + ", 'xxxxxxxxxx'), ";
    s += "(0, 'end');";
    return s;
}

void typing_in_a_long_insert(benchmark::State& state) {
    big_catalog();
    const std::string text = big_insert();
    editor_with(text);
    const std::string id = tab_editor_id(open_tabs[0]);
    editor_t& e = editor_state(id);
    e.cursor = e.anchor = (int64_t)text.size() / 2;
    // The first complete answer lexes the whole statement once; keystrokes are what is measured.
    int64_t frames = 0;
    do {
        e.lex_bytes_left = FRAME_LEX_BYTES;
        frames++;
    } while (!query_table_aliases(&open_tabs[0]).complete && frames < 10000);
    state.counters["first_frames"] = (double)frames;
    int64_t scanned = 0, keystrokes = 0, keystroke_frames = 0;
    for (auto _ : state) {
        insert_editor_text(id, "7");
        table_aliases_t a;
        do {
            e.lex_bytes_left = FRAME_LEX_BYTES;
            a = query_table_aliases(&open_tabs[0]);
            scanned += alias_bytes_scanned;
            keystroke_frames++;
        } while (!a.complete);
        keystrokes++;
        benchmark::DoNotOptimize(a.references.data());
    }
    state.counters["bytes_scanned_per_key"] = (double)scanned / (double)keystrokes;
    state.counters["frames_per_key"] = (double)keystroke_frames / (double)keystrokes;
}
BENCHMARK(typing_in_a_long_insert)->Unit(benchmark::kMillisecond);

void reference_one_full_scan(benchmark::State& state) {
    const std::string text = big_insert();
    const zevod::sql_rules_t rules = zevod::ENGINES[zevod::engine_t::POSTGRES].rules;
    for (auto _ : state) benchmark::DoNotOptimize(zevod::sql_table_references(text, rules).size());
    state.counters["bytes_scanned"] = (double)text.size();
}
BENCHMARK(reference_one_full_scan)->Unit(benchmark::kMillisecond);

// ---- Replace All over 10 MB ---------------------------------------------------------------------

// 500,000 lines of 20 bytes, one "a" in each.
std::string big_text() {
    std::string s;
    s.reserve(BIG);
    while ((int64_t)s.size() < BIG) s += "xyzAbcdefghijklmnop\n";
    return s;
}

void replace_all_10mb(benchmark::State& state) {
    big_catalog();
    const std::string text = big_text();
    const std::string id = tab_editor_id(open_tabs[0]);
    int64_t replaced = 0, frames = 0, runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        set_editor_text(id, text);
        vuzar::edit_set_text(find_text, "a");
        vuzar::edit_set_text(replace_text, "bb");
        state.ResumeTiming();
        replaced = replace_all_matches(id);
        // The count of the find text after the replacement, a slice a frame, until it is final.
        match_answer_t count;
        do {
            count = editor_match_count(id, find_text.bytes);
            frames++;
        } while (!count.complete);
        runs++;
    }
    state.counters["replaced"] = (double)replaced;
    state.counters["frames_to_final_count"] = (double)frames / (double)runs;
}
BENCHMARK(replace_all_10mb)->Unit(benchmark::kMillisecond)->Iterations(5);

void reference_sed(benchmark::State& state) {
    const std::string path = "/tmp/bench_completion_sed.txt";
    std::ofstream(path, std::ios::binary) << big_text();
    char* argv[] = {(char*)"sed", (char*)"s/a/bb/gI", (char*)path.c_str(), nullptr};
    char lc[] = "LC_ALL=C";
    char* env[] = {lc, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "sed", &actions, nullptr, argv, env) != 0) return state.SkipWithError("no sed");
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::remove(path.c_str());
}
BENCHMARK(reference_sed)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
