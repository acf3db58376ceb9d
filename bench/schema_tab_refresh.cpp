// A schema tab's recompute after one edit: the pending statements, the engine's problems and the
// retype warnings of models of 50, 300 and 1000 generated tables, with the heap allocations per
// call, beside reading the edited text (parse and resolve) as a yardstick. And the tab taking an
// unchanged table list of 1000 tables of 20 columns again, which renders it and compares, and
// parses nothing. MariaDB rules, no server.
//
// And the frames a user sees while editing a database of 1000 tables of 20 columns in the ALTER
// view (the plan checked against those live tables): the frame of a change made in the table
// dialog, and the frame that reads SQL typed in the ALTER view, each followed by the frames that
// catch up until the tab shows the new plan (the pending statements and the ALTER text). The
// reported time is the longest of those frames, with the recompute kept inside the frame
// as it was (worker:0), or handed to the refresh worker (worker:1). Counters: edit_frame_ms (the
// frame of the change), longest_later_ms (the longest catch-up frame), shown_after_ms (from the
// change until the new plan is shown), frames (frames until then, at 60 a second), and shown (1
// when every measured change ended with the ALTER view showing its statement; a run that shows
// nothing new is an error, never a fast figure); longest_frame_cpu_ms and edit_frame_cpu_ms are
// the same frames in the UI thread's CPU time, which a machine busy with other work doesn't
// inflate. Run pinned to two cores (taskset -c 0,1).
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/schema_tab.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "editor/module.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/refresh.h"
#include "schema_gen.h"
#include "support/counting_new.h"
#include "zevod/catalog.h"
#include "zevod/schema_text.h"

using namespace vornel;
using namespace schema_gen;

namespace {

constexpr zevod::engine_t ENGINE = zevod::engine_t::MARIADB;

// One MariaDB connection and one schema tab of its database "shop"; gone at the end.
struct bench_tab_t {
    tab_t tab;
    connection_session_t* connection = nullptr;
    bench_tab_t() {
        tab.id = "s-bench";
        tab.document.kind = tab_kind_t::SCHEMA;
        tab.source = "c-bench";
        tab.database = "shop";
        auto c = std::make_unique<connection_session_t>();
        c->id = "c-bench";
        c->name = "bench";
        c->engine = ENGINE;
        connection = c.get();
        connection_sessions.push_back(std::move(c));
    }
    ~bench_tab_t() {
        forget_schema_tab(tab.id);
        forget_query(tab.id);
        connection_sessions.clear();
    }
};

struct edited_t {
    std::string saved_text, edited_text;
    std::vector<zevod::schema_rename_t> renames;
};

edited_t one_edit(int64_t tables) {
    edited_t e;
    std::vector<gen_table_t> generated = random_tables(23, tables);
    e.saved_text = schema_text_of(generated);
    edit_tables(generated, 1, 2301, e.renames);
    e.edited_text = schema_text_of(generated);
    return e;
}

void BM_RecomputeAfterOneEdit(benchmark::State& state) {
    bench_tab_t b;
    edited_t e = one_edit(state.range(0));
    zevod::name_case_t name_case = zevod::engine_name_case(ENGINE);
    schema_tab_t& tab_state = schema_tab_state(b.tab.id);
    tab_state.saved_schema = zevod::parse_schema(e.saved_text, name_case);
    tab_state.schema = zevod::parse_schema(e.edited_text, name_case);
    tab_state.renames = e.renames;
    int64_t calls = 0;
    counting_new::allocations = 0;
    for (auto _ : state) {
        tab_state.changes_need_refresh = true;
        counting_new::counting = true;
        refresh_schema_tab(tab_state, b.tab);
        counting_new::counting = false;
        calls++;
    }
    if (tab_state.pending_statements.empty()) state.SkipWithError("the edit made no statement");
    state.counters["statements"] = (double)tab_state.pending_statements.size();
    state.counters["allocs_per_call"] = (double)counting_new::allocations.load() / (double)std::max<int64_t>(calls, 1);
}

// The yardstick: reading the edited schema text into a resolved model.
void BM_ParseEditedText(benchmark::State& state) {
    edited_t e = one_edit(state.range(0));
    int64_t calls = 0;
    counting_new::allocations = 0;
    for (auto _ : state) {
        counting_new::counting = true;
        zevod::schema_t s = zevod::parse_schema(e.edited_text, zevod::engine_name_case(ENGINE));
        counting_new::counting = false;
        benchmark::DoNotOptimize(s.tables.data());
        calls++;
    }
    state.counters["allocs_per_call"] = (double)counting_new::allocations.load() / (double)std::max<int64_t>(calls, 1);
}

// 1000 tables of 20 columns: an id key, typed columns, every fifth a foreign key to an earlier table.
std::vector<zevod::table_t> thousand_tables() {
    const char* const types[] = {"int", "bigint", "varchar(40)", "varchar(200)", "text", "decimal(12,2)", "date"};
    std::vector<zevod::table_t> tables(1000);
    for (size_t i = 0; i < tables.size(); i++) {
        zevod::table_t& t = tables[i];
        t.name = "table_" + std::to_string(i + 1);
        zevod::column_t& id = t.columns.emplace_back();
        id.name = "id";
        id.type_name = "int";
        id.primary_key = true;
        id.auto_increment = true;
        id.key_place = 1;
        for (size_t c = 1; c < 20; c++) {
            zevod::column_t& col = t.columns.emplace_back();
            col.name = "col_" + std::to_string(c);
            col.nullable = c % 3 == 0;
            if (c % 5 == 0 && i > 0) {
                col.type_name = "int";
                col.foreign_key = true;
                col.references = "table_" + std::to_string((i * 7 + c) % i + 1) + ".id";
                col.foreign_key_name = "fk_" + std::to_string(i + 1) + "_" + std::to_string(c);
            } else {
                col.type_name = types[(i + c) % 7];
            }
        }
    }
    return tables;
}

void BM_UnchangedReread(benchmark::State& state) {
    bench_tab_t b;
    connection_database_t& database = b.connection->catalog.emplace_back();
    database.name = "shop";
    database.tables = thousand_tables();
    database.tables_read = true;
    database.name_case = zevod::engine_name_case(ENGINE);
    schema_tab_t& tab_state = schema_tab_state(b.tab.id);
    // The first list seeds the tab; every later one is the same list read again.
    database.tables_version = 1;
    take_schema_tables(tab_state, b.tab);
    int64_t version = tab_state.version;
    int64_t calls = 0;
    counting_new::allocations = 0;
    for (auto _ : state) {
        database.tables_version++;
        counting_new::counting = true;
        take_schema_tables(tab_state, b.tab);
        counting_new::counting = false;
        calls++;
    }
    if (!b.tab.seeded || tab_state.version != version) state.SkipWithError("the unchanged list changed the model");
    state.counters["allocs_per_call"] = (double)counting_new::allocations.load() / (double)std::max<int64_t>(calls, 1);
}

// ---- Frames while editing 1000 tables ---------------------------------------------------------

using frame_clock_t = std::chrono::steady_clock;

double ms_since(frame_clock_t::time_point start) {
    return std::chrono::duration<double, std::milli>(frame_clock_t::now() - start).count();
}

// The UI thread's own CPU time: on a machine shared with other work a frame's wall time also
// holds the time the thread waited for a core.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

// The schema tab's part of one frame in the ALTER view, in the frame's order: the bookkeeping
// (twice before input), the input's change to the model, the bookkeeping again and the ALTER
// view's text.
template <typename Input>
void schema_frame(tab_t& tab, Input&& input) {
    schema_tab_t& state = schema_tab_state(tab.id);
    refresh_schema_tab_in_frame(state, tab);
    refresh_schema_tab_in_frame(state, tab);
    input(state);
    refresh_schema_tab_in_frame(state, tab);
    refresh_schema_sql(tab, state);
}

enum class frame_edit_t { TABLE_DIALOG, TYPED_SQL };

void BM_EditingFrames(benchmark::State& bench, frame_edit_t edit) {
    const bool worker = bench.range(0) == 1;
    const int64_t inline_columns = schema_refresh_inline_columns;
    if (!worker) schema_refresh_inline_columns = std::numeric_limits<int64_t>::max();
    use_editor_hooks();  // the tab reads the ALTER view's text through them
    bench_tab_t b;
    connection_database_t& database = b.connection->catalog.emplace_back();
    database.name = "shop";
    database.tables = thousand_tables();
    database.tables_read = true;
    database.tables_version = 1;
    database.name_case = zevod::engine_name_case(ENGINE);
    b.connection->state = connection_state_t::CONNECTED;
    schema_tab_state(b.tab.id).view = schema_view_t::ALTER;
    // The tab seeded from the tables and its ALTER view shown, all caught up.
    auto idle = [](schema_tab_t&) {};
    schema_frame(b.tab, idle);
    settle_pending_change(schema_tab_state(b.tab.id), b.tab);
    refresh_schema_sql(b.tab, schema_tab_state(b.tab.id));
    const std::string editor = tab_sql_editor_id(b.tab);

    double longest = 0, edit_total = 0, later_longest = 0, shown_total = 0, longest_cpu = 0, edit_cpu_total = 0;
    int64_t frames_total = 0, changes = 0, shown = 0;
    for (auto _ : bench) {
        schema_tab_t& state = schema_tab_state(b.tab.id);
        // The change: a new column on one table, from the table dialog or typed after the text shown.
        std::string column = "added_" + std::to_string(changes);
        std::string table = "table_" + std::to_string(1 + (changes * 37) % 1000);
        auto change = [&](schema_tab_t& s) {
            if (edit == frame_edit_t::TABLE_DIALOG) {
                for (zevod::schema_table_t& t : s.schema.tables) {
                    if (t.name != table) continue;
                    zevod::schema_column_t& c = t.columns.emplace_back();
                    c.name = column;
                    c.written_type = "int";
                    c.nullable = true;
                }
                record_schema_change(b.tab, false);
            } else {
                std::string typed(editor_text(editor));
                typed += (typed.empty() ? "" : "\n\n") + ("ALTER TABLE " + table + " ADD " + column + " int;");
                set_editor_text(editor, typed);
                s.sql_edited_at = 0;
                read_typed_schema_sql(b.tab, s, true);
            }
        };
        const int64_t version = state.pending_version;
        frame_clock_t::time_point started = frame_clock_t::now();
        double cpu_start = thread_cpu_ms();
        schema_frame(b.tab, change);
        double edit_ms = ms_since(started);
        double edit_cpu = thread_cpu_ms() - cpu_start;
        double frame_longest = edit_ms, later = 0, frame_longest_cpu = edit_cpu;
        int64_t frames = 1;
        // Later frames, one each 1/60 s, until the plan of the change is shown (at most 10 s).
        while ((state.refresh_generation >= 0 || state.pending_version == version) && frames < 600) {
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
            frame_clock_t::time_point frame = frame_clock_t::now();
            double frame_cpu = thread_cpu_ms();
            schema_frame(b.tab, idle);
            double ms = ms_since(frame);
            frame_longest_cpu = std::max(frame_longest_cpu, thread_cpu_ms() - frame_cpu);
            later = std::max(later, ms);
            frame_longest = std::max(frame_longest, ms);
            frames++;
        }
        double shown_ms = ms_since(started);
        if (state.pending_sql.find(column) != std::string::npos &&
            std::string(editor_text(editor)).find(column) != std::string::npos)
            shown++;
        bench.SetIterationTime(frame_longest / 1000.0);
        longest = std::max(longest, frame_longest);
        edit_total += edit_ms;
        longest_cpu = std::max(longest_cpu, frame_longest_cpu);
        edit_cpu_total += edit_cpu;
        later_longest = std::max(later_longest, later);
        shown_total += shown_ms;
        frames_total += frames;
        changes++;
    }
    schema_refresh_inline_columns = inline_columns;
    if (shown != changes) bench.SkipWithError("a change was never shown in the ALTER view");
    double n = (double)std::max<int64_t>(changes, 1);
    bench.counters["longest_frame_ms"] = longest;
    bench.counters["edit_frame_ms"] = edit_total / n;
    bench.counters["longest_frame_cpu_ms"] = longest_cpu;
    bench.counters["edit_frame_cpu_ms"] = edit_cpu_total / n;
    bench.counters["longest_later_ms"] = later_longest;
    bench.counters["shown_after_ms"] = shown_total / n;
    bench.counters["frames"] = (double)frames_total / n;
    bench.counters["shown"] = (double)shown / n;
}

}  // namespace

// In the frame as before (worker:0) and on the refresh worker (worker:1).
void editing_frames_args(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(1)->ArgName("worker")->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_EditingFrames, table_dialog, frame_edit_t::TABLE_DIALOG)->Apply(editing_frames_args);
BENCHMARK_CAPTURE(BM_EditingFrames, typed_sql, frame_edit_t::TYPED_SQL)->Apply(editing_frames_args);
BENCHMARK(BM_RecomputeAfterOneEdit)->Arg(50)->Arg(300)->Arg(1000)->ArgName("tables")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseEditedText)->Arg(50)->Arg(300)->Arg(1000)->ArgName("tables")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnchangedReread)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
