#include "panes/diagram_layout/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace vornel;

namespace sort_test {

template <typename T>
view_t<T> view_of(std::vector<T>& v) {
    return {int64_t(v.size()), v.data()};
}

bool same_mark(base::arena_mark_t a, base::arena_mark_t b) {
    return a.chunk == b.chunk && a.used == b.used;
}

std::vector<keyed_t> keyed_at(std::initializer_list<std::pair<int64_t, int64_t>> pairs) {
    std::vector<keyed_t> out;
    for (auto [k, i] : pairs) out.push_back({k, i});
    return out;
}

// ---------------------------------------------------------------------------------------------
// stable_sort: sizes around the run length, allocation and stability
// ---------------------------------------------------------------------------------------------

TEST(StableSort, AllocatesOnlyPastEightAndGivesItBack) {
    base::arena_t& arena = base::frame_arena();
    base::arena_scope_t outer(arena);
    struct {
        int64_t n;
        bool allocates;
    } cases[] = {{0, false}, {1, false}, {2, false}, {8, false}, {9, true}, {17, true}, {100, true}};
    for (auto c : cases) {
        std::vector<int64_t> v;
        for (int64_t i = 0; i < c.n; ++i) v.push_back(c.n - i);  // reverse order
        base::arena_mark_t before = base::arena_mark(arena);
        bool saw_scratch = false;
        int64_t calls = 0;
        stable_sort(view_of(v), [&](int64_t a, int64_t b) {
            ++calls;
            if (!same_mark(base::arena_mark(arena), before)) saw_scratch = true;
            return a < b;
        });
        EXPECT_EQ(saw_scratch, c.allocates) << c.n;
        EXPECT_TRUE(same_mark(base::arena_mark(arena), before)) << c.n;
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << c.n;
        if (c.n <= 1) {
            EXPECT_EQ(calls, 0);
        }
    }
}

TEST(StableSort, KeyedPairsKeepInputOrderAcrossRunBorders) {
    std::vector<keyed_t> four = keyed_at({{1, 10}, {0, 11}, {1, 12}, {0, 13}});
    stable_sort(view_of(four), keyed_before);
    std::vector<int64_t> items;
    for (const keyed_t& k : four) items.push_back(k.item);
    EXPECT_EQ(items, (std::vector<int64_t>{11, 13, 10, 12}));

    for (int64_t n : {20, 9, 17, 33}) {
        std::vector<keyed_t> v;
        for (int64_t i = 0; i < n; ++i) v.push_back({(i * 7) % 3 == 0 ? 5 : 2, i});
        stable_sort(view_of(v), keyed_before);
        for (size_t i = 1; i < v.size(); ++i) {
            ASSERT_LE(v[i - 1].key, v[i].key);
            if (v[i - 1].key == v[i].key) {
                ASSERT_LT(v[i - 1].item, v[i].item) << n;
            }
        }
    }
    std::vector<keyed_t> equal;
    for (int64_t i = 0; i < 20; ++i) equal.push_back({4, i});
    stable_sort(view_of(equal), keyed_before);
    for (int64_t i = 0; i < 20; ++i) EXPECT_EQ(equal[i].item, i);
}

TEST(StableSort, OrderingsOfTheTable) {
    struct name_item_t {
        std::string_view name;
        int64_t box;
    };
    std::vector<name_item_t> names = {{"b", 0}, {"B", 1}, {"ab", 2}, {"a", 3}};
    stable_sort(view_of(names), [](const name_item_t& a, const name_item_t& b) { return name_before(a.name, b.name); });
    std::string got;
    for (auto& n : names) got += std::string(n.name) + " ";
    EXPECT_EQ(got, "B a ab b ");
    EXPECT_TRUE(name_before("\x7f", "\x80"));  // bytes compare unsigned
    EXPECT_FALSE(name_before("a", "a"));

    struct barycentre_t {
        int64_t sum, count, tie, node;
    };
    auto by_barycentre = [](const barycentre_t& a, const barycentre_t& b) {
        int64_t l = a.sum * b.count, r = b.sum * a.count;
        return l != r ? l < r : a.tie < b.tie;
    };
    std::vector<barycentre_t> bary = {{6, 4, 1, 7}, {3, 2, 0, 5}};
    stable_sort(view_of(bary), by_barycentre);
    EXPECT_EQ(bary[0].node, 5);

    struct link_t {
        int64_t from_table, to_table, from_row_y, to_row_y;
    };
    std::vector<link_t> links = {{0, 1, 60, 0}, {0, 5, 30, 0}};
    stable_sort(view_of(links), [](const link_t& a, const link_t& b) {
        if (a.from_table != b.from_table) return a.from_table < b.from_table;
        if (a.from_row_y != b.from_row_y) return a.from_row_y < b.from_row_y;
        if (a.to_table != b.to_table) return a.to_table < b.to_table;
        return a.to_row_y < b.to_row_y;
    });
    EXPECT_EQ(links[0].to_table, 5);

    struct depth_event_t {
        int64_t y, change;
    };
    std::vector<depth_event_t> events = {{40, +1}, {40, -1}};
    stable_sort(view_of(events), [](const depth_event_t& a, const depth_event_t& b) {
        return a.y != b.y ? a.y < b.y : a.change < b.change;
    });
    EXPECT_EQ(events[0].change, -1);
}

// Every ordering the layout and routing sort with, against std::stable_sort on random inputs with
// many ties. Each record carries a serial number, so a reordering of equal elements shows.

template <typename T, typename Make, typename Before>
void check_against_std(const char* what, Make make, Before before) {
    std::mt19937_64 random(42);
    base::arena_t& arena = base::frame_arena();
    for (int64_t n : {0, 1, 2, 5, 8, 9, 15, 16, 17, 31, 64, 65, 200, 1000, 1531}) {
        for (int round = 0; round < 3; ++round) {
            std::vector<T> v;
            for (int64_t i = 0; i < n; ++i) v.push_back(make(random, i));
            std::vector<T> expected = v;
            std::stable_sort(expected.begin(), expected.end(), before);
            base::arena_mark_t mark = base::arena_mark(arena);
            stable_sort(view_of(v), before);
            ASSERT_TRUE(same_mark(base::arena_mark(arena), mark)) << what << " " << n;
            for (int64_t i = 0; i < n; ++i) ASSERT_TRUE(v[i] == expected[i]) << what << " n=" << n << " at " << i;
        }
    }
}

int64_t small(std::mt19937_64& r, int64_t range) {
    return int64_t(r() % uint64_t(range)) - range / 2;
}

const char* const NAMES[] = {"a", "ab", "B", "b", "\xc3\xa4", "a\x01", ""};

std::string_view some_name(std::mt19937_64& r) {
    return NAMES[r() % 7];
}

TEST(StableSort, MatchesStdStableSortForEveryOrdering) {
    struct s64_t {
        int64_t v, serial;
        bool operator==(const s64_t&) const = default;
    };
    check_against_std<s64_t>(
        "s64",
        [](auto& r, int64_t i) {
            return s64_t{small(r, 9), i};
        },
        [](const s64_t& a, const s64_t& b) { return a.v < b.v; });

    struct keyed_serial_t {
        keyed_t k;
        bool operator==(const keyed_serial_t& o) const { return k.key == o.k.key && k.item == o.k.item; }
    };
    check_against_std<keyed_serial_t>(
        "keyed",
        [](auto& r, int64_t i) {
            return keyed_serial_t{{small(r, 6), i}};
        },
        [](const keyed_serial_t& a, const keyed_serial_t& b) { return keyed_before(a.k, b.k); });

    struct link_t {
        int64_t from_table, to_table, from_row_y, to_row_y, serial;
        bool operator==(const link_t&) const = default;
    };
    check_against_std<link_t>(
        "links",
        [](auto& r, int64_t i) {
            return link_t{small(r, 3), small(r, 3), small(r, 3), small(r, 3), i};
        },
        [](const link_t& a, const link_t& b) {
            if (a.from_table != b.from_table) return a.from_table < b.from_table;
            if (a.from_row_y != b.from_row_y) return a.from_row_y < b.from_row_y;
            if (a.to_table != b.to_table) return a.to_table < b.to_table;
            return a.to_row_y < b.to_row_y;
        });

    struct name_item_t {
        std::string_view name;
        int64_t box;
        bool operator==(const name_item_t&) const = default;
    };
    check_against_std<name_item_t>(
        "names",
        [](auto& r, int64_t i) {
            return name_item_t{some_name(r), i};
        },
        [](const name_item_t& a, const name_item_t& b) { return name_before(a.name, b.name); });

    struct place_t {
        int64_t x, y, box;
        bool operator==(const place_t&) const = default;
    };
    check_against_std<place_t>(
        "box places",
        [](auto& r, int64_t i) {
            return place_t{small(r, 4), small(r, 4), i};
        },
        [](const place_t& a, const place_t& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });

    struct merge_t {
        int64_t left, left_at, right, right_at, index;
        bool operator==(const merge_t&) const = default;
    };
    check_against_std<merge_t>(
        "merge records",
        [](auto& r, int64_t i) {
            return merge_t{small(r, 3), small(r, 2), small(r, 3), small(r, 2), i};
        },
        [](const merge_t& a, const merge_t& b) {
            return std::tie(a.left, a.left_at, a.right, a.right_at) < std::tie(b.left, b.left_at, b.right, b.right_at);
        });

    struct bary_t {
        int64_t sum, count, tie, node;
        bool operator==(const bary_t&) const = default;
    };
    check_against_std<bary_t>(
        "barycentres",
        [](auto& r, int64_t i) {
            return bary_t{small(r, 12), 1 + int64_t(r() % 4), small(r, 2), i};
        },
        [](const bary_t& a, const bary_t& b) {
            int64_t l = a.sum * b.count, q = b.sum * a.count;
            return l != q ? l < q : a.tie < b.tie;
        });

    struct span_t {
        int64_t lane, y1, y2;
        bool operator==(const span_t&) const = default;
    };
    check_against_std<span_t>(
        "lane spans",
        [](auto& r, int64_t i) {
            return span_t{small(r, 5), i, small(r, 100)};
        },
        [](const span_t& a, const span_t& b) { return a.lane < b.lane; });

    struct event_t {
        int64_t y, change, serial;
        bool operator==(const event_t&) const = default;
    };
    check_against_std<event_t>(
        "depth events",
        [](auto& r, int64_t i) {
            return event_t{small(r, 5), r() % 2 ? 1 : -1, i};
        },
        [](const event_t& a, const event_t& b) { return a.y != b.y ? a.y < b.y : a.change < b.change; });

    struct end_t {
        int64_t rank, offset, index;
        bool operator==(const end_t&) const = default;
    };
    check_against_std<end_t>(
        "end records",
        [](auto& r, int64_t i) {
            return end_t{small(r, 4), small(r, 3), i};
        },
        [](const end_t& a, const end_t& b) { return a.rank != b.rank ? a.rank < b.rank : a.offset < b.offset; });

    struct block_t {
        int64_t lo, hi, column;
        bool operator==(const block_t&) const = default;
    };
    check_against_std<block_t>(
        "intervals and column blocks",
        [](auto& r, int64_t i) {
            return block_t{small(r, 7), i, small(r, 3)};
        },
        [](const block_t& a, const block_t& b) { return a.lo < b.lo; });

    struct route_order_t {
        int64_t distance, from_x, from_y, to_x, to_y;
        std::string_view from_name;
        int64_t route;
        bool operator==(const route_order_t&) const = default;
    };
    check_against_std<route_order_t>(
        "route order records",
        [](auto& r, int64_t i) {
            return route_order_t{small(r, 2), small(r, 2), small(r, 2), small(r, 2), small(r, 2), some_name(r), i};
        },
        [](const route_order_t& a, const route_order_t& b) {
            auto ka = std::tie(a.distance, a.from_x, a.from_y, a.to_x, a.to_y);
            auto kb = std::tie(b.distance, b.from_x, b.from_y, b.to_x, b.to_y);
            if (ka != kb) return ka < kb;
            return name_before(a.from_name, b.from_name);
        });

    struct trunk_t {
        int64_t owner, kind, lo, piece;
        bool operator==(const trunk_t&) const = default;
    };
    check_against_std<trunk_t>(
        "trunk records",
        [](auto& r, int64_t i) {
            return trunk_t{small(r, 3), small(r, 2), small(r, 3), i};
        },
        [](const trunk_t& a, const trunk_t& b) {
            return std::tie(a.owner, a.kind, a.lo) < std::tie(b.owner, b.kind, b.lo);
        });

    struct trunk_order_t {
        int64_t tier, length, sum_y1, count, y_min, y_max, owner, trunk;
        bool operator==(const trunk_order_t&) const = default;
    };
    check_against_std<trunk_order_t>(
        "trunk order records",
        [](auto& r, int64_t i) {
            return trunk_order_t{int64_t(r() % 5), small(r, 3), small(r, 8), 1 + int64_t(r() % 3),
                                 small(r, 2),      small(r, 2), small(r, 2), i};
        },
        [](const trunk_order_t& a, const trunk_order_t& b) {
            if (a.tier != b.tier) return a.tier < b.tier;
            int64_t l = a.sum_y1 * b.count, q = b.sum_y1 * a.count;
            if (a.tier == 0 && a.length != b.length) return a.length < b.length;
            if (a.tier == 1 && l != q) return l < q;
            if (a.tier == 2 && l != q) return q < l;
            if (a.tier > 2 && a.length != b.length) return a.length > b.length;
            return std::tie(a.y_min, a.y_max, a.owner) < std::tie(b.y_min, b.y_max, b.owner);
        });

    struct piece_t {
        int64_t to_box;
        float to_row_y, x, y_min, y_max;
        bool operator==(const piece_t&) const = default;
    };
    check_against_std<piece_t>(
        "vertical pieces",
        [](auto& r, int64_t i) {
            return piece_t{i, 0, float(small(r, 5)) * 0.5f, 0, 1};
        },
        [](const piece_t& a, const piece_t& b) { return a.x < b.x; });

    struct segment_t {
        bool horizontal;
        float line, lo, hi, hue;
        bool operator==(const segment_t&) const = default;
    };
    check_against_std<segment_t>(
        "arrow segments",
        [](auto& r, int64_t i) {
            return segment_t{r() % 2 == 0, float(small(r, 3)), float(small(r, 3)), 0, float(i)};
        },
        [](const segment_t& a, const segment_t& b) {
            if (a.horizontal != b.horizontal) return !a.horizontal;
            if (a.line != b.line) return a.line < b.line;
            return a.lo < b.lo;
        });

    struct point_t {
        float x, y;
        int64_t serial;
        bool operator==(const point_t&) const = default;
    };
    check_against_std<point_t>(
        "points",
        [](auto& r, int64_t i) {
            return point_t{float(small(r, 3)), float(small(r, 3)), i};
        },
        [](const point_t& a, const point_t& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });

    struct overlap_t {
        float position;
        int64_t change;
        bool operator==(const overlap_t&) const = default;
    };
    check_against_std<overlap_t>(
        "overlap events",
        [](auto& r, int64_t i) {
            return overlap_t{float(small(r, 4)), i};
        },
        [](const overlap_t& a, const overlap_t& b) { return a.position < b.position; });

    struct request_t {
        int64_t klass, distance;
        std::string_view from_name;
        int64_t from_y, route;
        bool operator==(const request_t&) const = default;
    };
    check_against_std<request_t>(
        "search requests",
        [](auto& r, int64_t i) {
            return request_t{int64_t(r() % 2), small(r, 2), some_name(r), small(r, 2), i};
        },
        [](const request_t& a, const request_t& b) {
            if (a.klass != b.klass) return a.klass < b.klass;
            if (a.distance != b.distance) return a.distance < b.distance;
            if (a.from_name != b.from_name) return name_before(a.from_name, b.from_name);
            return a.from_y < b.from_y;
        });
}

// ---------------------------------------------------------------------------------------------
// make_lists and list_of
// ---------------------------------------------------------------------------------------------

TEST(MakeLists, GroupsByKeyKeepingInputOrder) {
    base::arena_scope_t scope(base::frame_arena());
    std::vector<int64_t> keys = {2, 0, 2};
    std::vector<char> values = {'a', 'b', 'c'};
    lists_t<char> lists = make_lists(3, view_of(keys), view_of(values));
    EXPECT_EQ(std::vector<int64_t>(lists.offsets.begin(), lists.offsets.end()), (std::vector<int64_t>{0, 1, 1, 3}));
    EXPECT_EQ(std::string(lists.items.begin(), lists.items.end()), "bac");
    EXPECT_EQ(list_of(lists, 1).count, 0);
    EXPECT_EQ(std::string(list_of(lists, 2).begin(), list_of(lists, 2).end()), "ac");

    std::vector<int64_t> none;
    std::vector<char> no_values;
    lists_t<char> empty = make_lists(0, view_of(none), view_of(no_values));
    EXPECT_EQ(empty.offsets.count, 1);
    EXPECT_EQ(empty.offsets[0], 0);
    EXPECT_EQ(empty.items.count, 0);
}

TEST(MakeLists, MatchesVectorOfVectors) {
    std::mt19937_64 random(7);
    for (int round = 0; round < 50; ++round) {
        base::arena_scope_t scope(base::frame_arena());
        int64_t n = 1 + int64_t(random() % 20);
        int64_t count = int64_t(random() % 100);
        std::vector<int64_t> keys, values;
        std::vector<std::vector<int64_t>> model(static_cast<size_t>(n));
        for (int64_t i = 0; i < count; ++i) {
            keys.push_back(int64_t(random() % uint64_t(n)));
            values.push_back(int64_t(random() % 1000));
            model[size_t(keys.back())].push_back(values.back());
        }
        lists_t<int64_t> lists = make_lists(n, view_of(keys), view_of(values));
        for (int64_t j = 0; j < n; ++j) {
            view_t<int64_t> l = list_of(lists, j);
            EXPECT_EQ(std::vector<int64_t>(l.begin(), l.end()), model[size_t(j)]);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------

TEST(LayoutHelpers, BinarySearches) {
    std::vector<int64_t> down = {9, 7, 7, 3};
    struct {
        int64_t a, expected;
    } at_most[] = {{7, 1}, {8, 1}, {10, 0}, {2, 3}, {3, 3}};
    for (auto c : at_most) EXPECT_EQ(first_at_most(view_of(down), c.a), c.expected) << c.a;

    std::vector<int64_t> up = {2, 4, 4, 8};
    struct {
        int64_t a, at_least, lower, upper;
    } ascending[] = {{4, 1, 1, 3}, {9, 3, 4, 4}, {1, 0, 0, 0}, {8, 3, 3, 4}, {5, 3, 3, 3}};
    for (auto c : ascending) {
        EXPECT_EQ(index_at_least(view_of(up), c.a), c.at_least) << c.a;
        EXPECT_EQ(lower_bound(view_of(up), c.a), c.lower) << c.a;
        EXPECT_EQ(upper_bound(view_of(up), c.a), c.upper) << c.a;
    }
    std::vector<int64_t> nothing;
    EXPECT_EQ(first_at_most(view_of(nothing), 5), 0);
    EXPECT_EQ(index_at_least(view_of(nothing), 5), 0);
    EXPECT_EQ(lower_bound(view_of(nothing), 5), 0);
    EXPECT_EQ(upper_bound(view_of(nothing), 5), 0);
}

TEST(LayoutHelpers, KeysCellsAndColumns) {
    // A table, two lane nodes of lane 0, one of lane 1, a table (tables are nodes 0 and 1).
    std::vector<int64_t> order = {0, 2, 3, 4, 1};
    std::vector<int64_t> starts = {0, 5};
    std::vector<int64_t> lane = {-1, -1, 0, 0, 1};
    std::vector<int64_t> position(5, -9);
    number_column(view_of(order), view_of(starts), 2, view_of(lane), 0, view_of(position));
    EXPECT_EQ(position, (std::vector<int64_t>{0, 3, 1, 1, 2}));

    std::vector<int32_t> cells = {0};
    std::vector<int32_t> seen;
    for (int32_t owner : {5, 5, 7, 5}) {
        mark_owner(view_of(cells), 0, owner);
        seen.push_back(cells[0]);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{5, 5, -1, -1}));

    EXPECT_EQ(level_key(1, -5), (int64_t(1) << 32) + (int64_t(1) << 31) - 5);
    EXPECT_LT(level_key(0, (int64_t(1) << 31) - 1), level_key(1, -(int64_t(1) << 31)));

    struct end_t {
        int64_t node, part;
    };
    std::vector<int64_t> pos = {3, 0};
    EXPECT_EQ(attach_key(view_of(pos), end_t{0, 4095}), 3 * 4096 + 4095);

    std::vector<int64_t> values = {1, 5, 3, 5, 9};
    EXPECT_EQ(count_between(view_of(values), 1, 9), 3);
    EXPECT_EQ(count_between(view_of(values), 3, 5), 0);

    std::vector<int64_t> parents = {0, 0, 1, 3};
    EXPECT_EQ(root_of(view_of(parents), 2), 0);
    EXPECT_EQ(root_of(view_of(parents), 3), 3);

    struct {
        int64_t a, b, q;
    } divisions[] = {{7, 2, 3}, {-7, 2, -4}, {-6, 2, -3}, {0, 30, 0}, {-1, 30, -1}, {29, 30, 0}};
    for (auto d : divisions) EXPECT_EQ(floor_div(d.a, d.b), d.q) << d.a << "/" << d.b;
}

TEST(LayoutHelpersDeathTest, IndexErrorsAreFatal) {
    std::vector<int64_t> v = {1, 2};
    EXPECT_DEATH(view_of(v)[2], "A layout array was indexed outside its bounds.");
    EXPECT_DEATH(view_of(v)[-1], "A layout array was indexed outside its bounds.");
    std::vector<int64_t> keys = {3};
    EXPECT_DEATH(make_lists(3, view_of(keys), view_of(v)), "A layout array was indexed outside its bounds.");
    EXPECT_DEATH(
        {
            std::vector<int64_t> k = {0};
            lists_t<int64_t> l = make_lists(1, view_of(k), view_of(v));
            list_of(l, 1);
        },
        "A layout array was indexed outside its bounds.");
}

TEST(LayoutViews, MeetStdSpans) {
    base::arena_scope_t scope(base::frame_arena());
    std::vector<int64_t> v = {3, 1, 2, 1};
    std::span<int64_t> s(v);
    stable_sort(s, s64_before);
    EXPECT_EQ(v, (std::vector<int64_t>{1, 1, 2, 3}));
    std::vector<int64_t> keys = {1, 0, 1, 0};
    lists_t<int64_t> lists = make_lists(2, std::span<const int64_t>(keys), s);
    std::span<int64_t> second = list_of(lists, 1);
    EXPECT_EQ(std::vector<int64_t>(second.begin(), second.end()), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(first_at_most(std::span<const int64_t>(v), 2), 0);  // a view of an ascending array
}

}  // namespace sort_test
