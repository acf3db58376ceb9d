// Column placement, rename order with spare names, and reference order.
#include "zevod/schema_order.h"

#include <gtest/gtest.h>

#include "zevod/schema_text.h"

using namespace zevod;
using enum engine_t;

namespace schema_order_test {

constexpr name_case_t LOOSE = {false, false};
using texts = std::vector<std::string>;

std::vector<std::string> steps_text(const std::vector<rename_step_t>& steps) {
    std::vector<std::string> out;
    for (const rename_step_t& s : steps) out.push_back(std::to_string(s.index) + " " + s.from + ">" + s.to);
    return out;
}

TEST(schema_order, rename_steps) {
    const name_limit_t unlimited = {1000, false};
    struct case_t {
        const char* name;
        texts current, wanted;
        bool exact;
        texts steps;
        bool case_through_spare = false;  // tables on an engine whose names ignore case
    } cases[] = {
        {"a chain runs from its end", {"a", "b"}, {"b", "c"}, true, {"1 b>c", "0 a>b"}},
        {"a swap goes through a spare", {"a", "b"}, {"b", "a"}, true, {"0 a>a_old", "1 b>a", "0 a_old>b"}},
        {"a spare already taken",
         {"a", "b", "a_old"},
         {"b", "a", "a_old"},
         true,
         {"0 a>a_old2", "1 b>a", "0 a_old2>b"}},
        {"a case-only rename is no clash with itself", {"Name"}, {"name"}, false, {"0 Name>name"}},
        {"names alike ignoring case block each other",
         {"a", "B"},
         {"b", "A"},
         false,
         {"0 a>a_old", "1 B>A", "0 a_old>b"}},
        {"nothing to do", {"a"}, {"a"}, true, {}},
        {"case only, through a spare", {"items"}, {"Items"}, false, {"0 items>items_old", "0 items_old>Items"}, true},
        {"case only beside a taken spare",
         {"items", "items_old"},
         {"Items", "items_old"},
         false,
         {"0 items>items_old2", "0 items_old2>Items"},
         true},
        {"case and a new name",
         {"items", "a"},
         {"Items", "b"},
         false,
         {"0 items>items_old", "0 items_old>Items", "1 a>b"},
         true},
        {"case only where names keep case", {"items"}, {"Items"}, true, {"0 items>Items"}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(steps_text(rename_steps(c.current, c.wanted, c.exact, unlimited, false, c.case_through_spare)),
                  c.steps)
            << c.name;

    // Spares stay within the engine's limit, clipped before the suffix; qualified names keep their schema.
    std::string long_name(64, 'n');
    std::string spare = spare_name(long_name, texts{}, true, engine_name_limit(MARIADB), false, "_old");
    EXPECT_EQ(spare, std::string(60, 'n') + "_old");
    EXPECT_EQ(spare_name("s.\"t x\"", texts{"s.\"t x_old\""}, true, {1000, false}, true, "_old"), "s.\"t x_old2\"");
}

TEST(schema_order, place_column) {
    schema_t s = parse_schema("t\n  b int\n  c int\n  a int\n  d int null\n", LOOSE);
    const schema_table_t& t = s.tables[0];
    for (engine_t engine : {MARIADB, POSTGRES}) {
        SCOPED_TRACE(ENGINES[engine].key);
        std::vector<std::string> running = {"a", "b", "c"};
        column_place_t b = place_column(engine, running, t, 0, false);
        column_place_t c = place_column(engine, running, t, 1, false);
        column_place_t a = place_column(engine, running, t, 2, false);
        column_place_t d = place_column(engine, running, t, 3, true);
        EXPECT_TRUE(b.moved);
        EXPECT_TRUE(c.moved);
        EXPECT_FALSE(a.moved);
        EXPECT_FALSE(d.moved);  // added at the end
        EXPECT_EQ(b.clause, engine == MARIADB ? " FIRST" : "");
        EXPECT_EQ(c.clause, engine == MARIADB ? " AFTER b" : "");
        EXPECT_EQ(d.clause, "");
        EXPECT_EQ(running, (texts{"b", "c", "a", "d"}));
    }
}

TEST(schema_order, tables_by_references) {
    schema_t s = parse_schema(
        "a\n  id\n  x -> b\n\nb\n  id\n  y -> c\n\nc\n  id\n\nself\n  id\n  up null -> self\n\n"
        "p\n  id\n  q -> q\n\nq\n  id\n  p null -> p\n\nbehind\n  id\n  p -> p\n",
        LOOSE);
    EXPECT_EQ(order_tables_by_references(s), (std::vector<int64_t>{2, 3, 1, 0, 4, 5, 6}));
    std::vector<int64_t> removed(s.tables.size(), -1);
    EXPECT_TRUE(refers_back(s, 4, 5, removed));  // p reaches q
    EXPECT_TRUE(refers_back(s, 0, 2, removed));  // a reaches c through b
    EXPECT_TRUE(refers_back(s, 2, 2, removed));  // the start itself
    removed[1] = 0;                              // b stays: not followed
    EXPECT_FALSE(refers_back(s, 0, 2, removed));
}

}  // namespace schema_order_test
