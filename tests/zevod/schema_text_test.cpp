// The schema text: the reader's lines, words, key lines and arrows with their problems, the
// canonical form that schema_text writes, the catalog writer, and a round trip over random schemas.
#include "zevod/schema_text.h"

#include <gtest/gtest.h>

#include <random>

#include "schema_support.h"
#include "zevod/dialect.h"
#include "zevod/schema_resolve.h"

using namespace zevod;
using enum engine_t;

namespace schema_text_test {

constexpr name_case_t LOOSE = {false, false};
constexpr name_case_t EXACT = {true, true};

const schema_column_t& column(const schema_t& s, size_t t, std::string_view name) {
    for (const schema_column_t& c : s.tables.at(t).columns)
        if (c.name == name) return c;
    static schema_column_t none;
    ADD_FAILURE() << "no column " << name;
    return none;
}

TEST(schema_text, the_example_reads_resolves_and_writes_back) {
    const std::string text =
        "customers\n"
        "  id\n"
        "  name varchar(100)\n"
        "\n"
        "orders\n"
        "  id\n"
        "  customer_id -> customers on delete cascade\n"
        "  note null\n"
        "  index (customer_id, note)\n";
    schema_t s = parse_schema(text, LOOSE);
    EXPECT_TRUE(s.problems.empty()) << ::testing::PrintToString(schema_test::problem_lines(s));
    ASSERT_EQ(s.tables.size(), 2u);
    EXPECT_EQ(s.tables[0].primary_key_columns, std::vector<int64_t>{0});
    EXPECT_EQ(column(s, 0, "id").resolved_type, "int");
    EXPECT_TRUE(column(s, 0, "id").auto_increment);
    EXPECT_FALSE(column(s, 0, "name").nullable);
    EXPECT_EQ(column(s, 0, "name").resolved_type, "vc(100)");
    const schema_column_t& customer = column(s, 1, "customer_id");
    EXPECT_EQ(customer.referenced_table_index, 0);
    EXPECT_EQ(customer.referenced_column_index, 0);
    EXPECT_EQ(customer.resolved_type, "int");
    EXPECT_EQ(customer.on_delete, reference_action_t::CASCADE);
    ASSERT_EQ(s.tables[1].foreign_keys.size(), 1u);
    EXPECT_EQ(s.tables[1].foreign_keys[0].on_delete, reference_action_t::CASCADE);
    EXPECT_EQ(column(s, 1, "note").resolved_type, "vc");
    ASSERT_EQ(s.tables[1].indexes.size(), 1u);
    EXPECT_EQ(s.tables[1].indexes[0].columns, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(schema_text(s), text);
}

TEST(schema_text, canonical_form) {
    struct case_t {
        std::string_view text;
        std::string_view canonical;
    } cases[] = {
        {"", ""},
        {"# only a comment\n\n   \n", ""},
        {"t\n", "t\n"},
        {"t:\r\n  a\r\n", "t\n  a\n"},
        {"\"orders\"\n\tid   INT(11)  #  comment\n", "orders\n  id INT(11)\n"},
        {"t\n  \"a b\" null\n  \"x#y\"#comment\n", "t\n  \"a b\" null\n  \"x#y\"\n"},
        {"t\n  id:int\n  b: text\n  c:\n  \"q\":date\n", "t\n  id int\n  b text\n  c\n  q date\n"},
        {"t\n  a varchar (10) Unsigned\n", "t\n  a varchar (10) Unsigned\n"},
        {"t\n  index: (a, b)\n  pk:(x) pk\n", "t\n  index:(a, b)\n  pk:(x) pk\n"},
        {"t\n  a:(pk) int PK)\n  b (pk)\n", "t\n  a int pk\n"},
        {"t\n  a\n  index (a)\n", "t\n  a index\n"},
        {"t\n  a\n  b\n  index(a,b)\n  pk (a)\n", "t\n  a\n  b\n  pk (a)\n  index (a, b)\n"},
        {"t\n  a\n  email\n  unique (email)\n", "t\n  a\n  email unique\n"},
        {"t\n  pk int\n  index_no\n  unique\n  pk (pk)\n", "t\n  pk int\n  index_no\n  unique\n  pk (pk)\n"},
        {"s.t\n  a -> s.t(a) ON   DELETE  set null on update cascade\n",
         "s.t\n  a -> s.t.a on delete set null on update cascade\n"},
        {"u\n  id\nt\n  a -> u ( id )\n", "u\n  id\n\nt\n  a -> u.id\n"},
    };
    for (const case_t& c : cases) {
        schema_t s = parse_schema(c.text, LOOSE);
        EXPECT_EQ(schema_text(s), c.canonical) << c.text;
        EXPECT_EQ(schema_text(parse_schema(schema_text(s), LOOSE)), c.canonical) << c.text;
    }
}

TEST(schema_text, reader_problems) {
    struct case_t {
        std::string_view text;
        std::vector<std::string> problems;
    } cases[] = {
        {"  a\n  b\nt\n  c\n",
         {"1 E Column outside a table. Write a table name (without indentation) first.",
          "2 E Column outside a table. Write a table name (without indentation) first."}},
        {"a b\n  x\n  y\nt\n  c\n",
         {"1 E a b is not a valid table name: write a name of letters, digits and _, or one in double quotes, maybe "
          "after its schema and a dot"}},
        {"\"t\"\n  a\nt\n  b\n", {"3 E Table t is defined twice"}},
        {"t\n  a\n  pk (a\n", {"3 E Missing ) after the column names"}},
        {"t\n  a\n  unique (a,)\n", {"3 E Write unique (Column, Column) with the columns that together form the key"}},
        {"t\n  a\n  index (a) x\n", {"3 E Write index (Column, Column) with the columns that together form the index"}},
        {"t\n  a\n  b\n  pk (a)\n  pk (b)\n", {"5 E t already has a pk (…) line on line 4"}},
        {"t\n  a -> t.a -> t.a\n",
         {
             "1 W t has no columns",
         }},
        {"u\n  id\nt\n  a -> u on delete explode on update cascade\n",
         {"4 E After the arrow's table: on delete or on update, then cascade, restrict, set null, set default or no "
          "action"}},
        {"t\n  a ->   # nothing\n", {"2 E Missing table name after ->"}},
        {"t\n  a -> u v\n", {"2 E \"u v\" is not a valid table or Table.Column"}},
        {"t\n  a -> tab\ton delete cascade\n", {"2 E \"tab\ton delete cascade\" is not a valid table or Table.Column"}},
        {"t\n  -> u\n", {"2 E Missing column name", "1 W t has no columns"}},
        {"t\n  a.b int\n  1x\n",
         {"2 E a.b is not a valid column name: write a name of letters, digits and _, or one in double quotes",
          "3 E 1x is not a valid column name: write a name of letters, digits and _, or one in double quotes",
          "1 W t has no columns"}},
        {"t\n  a\n  A int\n", {"3 E Column A is defined twice in t"}},
    };
    for (const case_t& c : cases) {
        schema_t s = parse_schema(c.text, LOOSE);
        // "Only one ->" drops the line; the table is then empty.
        if (c.text == std::string_view("t\n  a -> t.a -> t.a\n")) {
            EXPECT_EQ(schema_test::problem_lines(s),
                      (std::vector<std::string>{"2 E Only one -> per column", "1 W t has no columns"}));
            continue;
        }
        EXPECT_EQ(schema_test::problem_lines(s), c.problems) << c.text;
    }
}

TEST(schema_text, name_case_decides_twice_defined_tables) {
    EXPECT_EQ(parse_schema("orders\n  a\nOrders\n  a\n", LOOSE).tables.size(), 1u);
    EXPECT_EQ(parse_schema("orders\n  a\nOrders\n  a\n", EXACT).tables.size(), 2u);
    EXPECT_EQ(parse_schema("t\n  a\n  A\n", EXACT).tables[0].columns.size(), 2u);
}

TEST(schema_text, words_flags_and_key_lines) {
    EXPECT_EQ(split_schema_words(" a  varchar (10)\t\"x y\"(pk) f(a b) "),
              (std::vector<std::string_view>{"a", "varchar (10)", "\"x y\"(pk)", "f(a b)"}));
    EXPECT_EQ(split_schema_words("\"open b"), (std::vector<std::string_view>{"\"open b"}));
    EXPECT_EQ(split_schema_words("a ) b"), (std::vector<std::string_view>{"a", ")", "b"}));
    EXPECT_EQ(p_schema_flag("(PK)"), "pk");
    EXPECT_EQ(p_schema_flag("Null)"), "null");
    EXPECT_EQ(p_schema_flag("((pk"), "");
    EXPECT_EQ(p_schema_flag("indexes"), "");

    key_line_read_t k = read_key_line("PK ( \"a,b\" , c )");
    EXPECT_EQ(k.kind, key_line_t::PRIMARY);
    EXPECT_EQ(k.names, (std::vector<std::string>{"a,b", "c"}));
    EXPECT_TRUE(k.problem.empty());
    EXPECT_EQ(read_key_line("pk int").kind, key_line_t::NONE);
    EXPECT_EQ(read_key_line("unique").kind, key_line_t::NONE);
    EXPECT_EQ(read_key_line("index_no (a)").kind, key_line_t::NONE);
    EXPECT_EQ(read_key_line("indexed").kind, key_line_t::NONE);
}

TEST(schema_text, arrows) {
    struct case_t {
        std::string_view text;
        std::string_view table, column;
        bool ok;
    } cases[] = {
        {"t", "t", "", true},
        {"t.c", "t", "c", true},
        {"s.t.c", "s.t", "c", true},
        {"t(c)", "t", "c", true},
        {"s.t ( \"c d\" )", "s.t", "c d", true},
        {"\"a b\".c", "\"a b\"", "c", true},
        {"a.b.c.d", "", "", false},
        {"s.t.c(d)", "", "", false},
        {"t(c) x", "", "", false},
        {"t(c", "", "", false},
    };
    for (const case_t& c : cases) {
        schema_reference_t r = split_reference(c.text);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        EXPECT_EQ(r.table, c.table) << c.text;
        EXPECT_EQ(r.column, c.column) << c.text;
    }
    reference_actions_t a = p_split_reference_actions("t on delete cascade On Update set null on delete restrict");
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.target, "t");
    EXPECT_EQ(a.on_delete, reference_action_t::RESTRICT);
    EXPECT_EQ(a.on_update, reference_action_t::SET_NULL);
    a = p_split_reference_actions("\"x on y\" on update no action on delete cascading");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.target, "\"x on y\"");
    EXPECT_EQ(a.on_update, reference_action_t::NO_ACTION);
    EXPECT_EQ(a.on_delete, reference_action_t::NO_ACTION);

    std::string out;
    append_reference_actions(out, reference_action_t::CASCADE, reference_action_t::SET_NULL);
    EXPECT_EQ(out, " on delete cascade on update set null");
}

TEST(schema_text, free_schema_leaves_a_schema_to_read_into) {
    schema_t s = parse_schema("t\n  a\n", EXACT);
    free_schema(s);
    EXPECT_TRUE(s.tables.empty() && s.problems.empty());
    EXPECT_FALSE(s.name_case.tables_exact);
    s = parse_schema("u\n  b\n", LOOSE);
    EXPECT_EQ(schema_text(s), "u\n  b\n");
}

// ---------------------------------------------------------------------------------------------
// Catalog tables to text
// ---------------------------------------------------------------------------------------------

column_t col(std::string name, std::string type, bool pk = false, int64_t place = 0) {
    column_t c;
    c.name = std::move(name);
    c.type_name = std::move(type);
    c.primary_key = pk;
    c.key_place = place;
    return c;
}

TEST(schema_text, from_tables) {
    table_t users;
    users.name = "users";
    users.columns = {col("ID", "int", true, 1), col("name", "varchar(128)"), col("email", "VARCHAR(40)")};
    users.columns[2].nullable = true;
    users.columns[2].unique = true;
    users.indexes = {{"ix1", {"name"}}, {"ix2", {"name"}}, {"ix3", {"name", "email"}}, {"ix4", {"name", "email"}}};
    users.unique_keys = {{"u1", {"name", "email"}}, {"u2", {"name", "email"}}};

    table_t codes;
    codes.name = "app.\"code list\"";
    codes.columns = {col("code", "char(3)", true, 1), col("user_id", "int"), col("owner", "bigint")};
    codes.columns[1].references = "users.ID";
    codes.columns[1].on_delete = reference_action_t::CASCADE;
    codes.columns[1].on_update = reference_action_t::SET_NULL;
    codes.columns[2].references = "users.name";

    table_t pair;
    pair.name = "pair";
    pair.columns = {col("b", "integer", true, 2), col("a", "int", true, 1), col("c", "bit", true, 0), col("r", "int")};
    pair.columns[3].references = "missing.x";

    std::vector<table_t> tables = {users, codes, pair};
    std::string text = schema_from_tables(tables, MARIADB, LOOSE);
    EXPECT_EQ(text,
              "users\n"
              "  ID\n"
              "  name index\n"
              "  email vc(40) null unique\n"
              "  unique (name, email)\n"
              "  unique (name, email)\n"
              "  index (name, email)\n"
              "\n"
              "app.\"code list\"\n"
              "  code char(3) pk\n"
              "  user_id -> users on delete cascade on update set null\n"
              "  owner bigint -> users.name\n"
              "\n"
              "pair\n"
              "  b int\n"
              "  a int\n"
              "  c bit\n"
              "  r -> missing.x\n"
              "  pk (a, b, c)\n");
    schema_t s = parse_schema(text, LOOSE);
    EXPECT_EQ(column(s, 2, "b").resolved_type, "int");
    EXPECT_EQ(column(s, 1, "user_id").resolved_type, "int");
    EXPECT_EQ(s.tables[2].primary_key_columns, (std::vector<int64_t>{1, 0, 2}));
}

// ---------------------------------------------------------------------------------------------
// Round trip over random schemas
// ---------------------------------------------------------------------------------------------

const std::string_view AWKWARD[] = {
    "a",      "id",  "ID",     "pk",   "index_no", "unique", "null", "x y",    "a.b",     "q\"uote", "h#sh",
    "ar->ow", "c:d", "tab\tx", "nl\n", "back\\s",  "ünï",    "$d",   "_u",     " lead",   "on",      "x on y",
    "(p)",    "1st", "e\x01",  "Id2",  "delete",   "sp ace", "-",    "pk (a)", "cascade",
};
const std::string_view TYPES[] = {"",     "int", "varchar(20)", "decimal(10, 2)", "INT UNSIGNED", "enum('A','b')",
                                  "text", "vc",  "datetime(6)", "\"own\" type"};

std::string pick_name(std::mt19937_64& rng, int n) {
    std::string name(AWKWARD[rng() % std::size(AWKWARD)]);
    if (rng() % 3 == 0) name += std::to_string(n);
    return name;
}

// A resolved model whose written part is what the text can say without folding or dropping.
schema_t random_schema(std::mt19937_64& rng) {
    schema_t s;
    s.name_case = rng() % 2 ? LOOSE : EXACT;
    int tables = (int)(rng() % 5);
    for (int t = 0; t < tables; t++) {
        schema_table_t table;
        std::string name = pick_name(rng, t);
        table.name = rng() % 3 == 0 ? table_name_text("s" + std::to_string(t), name) : table_name_text("", name);
        if (p_find_schema_table(s, table.name) >= 0) continue;
        int columns = (int)(rng() % 6);
        for (int k = 0; k < columns; k++) {
            schema_column_t c;
            c.name = pick_name(rng, k);
            if (p_find_schema_column(table, c.name, s.name_case) >= 0) continue;
            c.written_type = TYPES[rng() % std::size(TYPES)];
            c.explicit_primary_key = rng() % 6 == 0;
            c.nullable = rng() % 3 == 0;
            c.unique = rng() % 5 == 0;
            table.columns.push_back(std::move(c));
        }
        s.tables.push_back(std::move(table));
    }
    for (schema_table_t& table : s.tables) {
        int64_t n = (int64_t)table.columns.size();
        for (schema_column_t& c : table.columns) {
            if (rng() % 3 || s.tables.empty()) continue;
            const schema_table_t& target = s.tables[rng() % s.tables.size()];
            c.referenced_table = rng() % 8 == 0 ? "missing" : target.name;
            if (!target.columns.empty() && rng() % 2)
                c.referenced_column = target.columns[rng() % target.columns.size()].name;
            c.on_delete = (reference_action_t)(rng() % 5);
            c.on_update = (reference_action_t)(rng() % 5);
        }
        // Index flags first (in column order), then key lines over two distinct columns.
        for (int64_t k = 0; k < n; k++)
            if (rng() % 5 == 0) table.indexes.push_back({{table.columns[k].name}, 0, {}});
        if (n >= 2) {
            int64_t a = (int64_t)(rng() % n), b = (int64_t)((a + 1 + rng() % (n - 1)) % n);
            std::vector<std::string> names = {table.columns[a].name, table.columns[b].name};
            if (rng() % 2) table.unique_keys.push_back({names, 0, {}});
            if (rng() % 2) table.indexes.push_back({names, 0, {}});
            if (rng() % 3 == 0 && std::none_of(table.columns.begin(), table.columns.end(),
                                               [](const schema_column_t& c) { return c.explicit_primary_key; }))
                table.primary_key_names = names;
        }
    }
    resolve_schema(s);
    s.problems.clear();
    return s;
}

void expect_same_written_part(const schema_t& a, const schema_t& b, const std::string& text) {
    ASSERT_EQ(a.tables.size(), b.tables.size()) << text;
    for (size_t t = 0; t < a.tables.size(); t++) {
        const schema_table_t &x = a.tables[t], &y = b.tables[t];
        EXPECT_EQ(x.name, y.name) << text;
        ASSERT_EQ(x.columns.size(), y.columns.size()) << text;
        for (size_t k = 0; k < x.columns.size(); k++) {
            const schema_column_t &c = x.columns[k], &d = y.columns[k];
            EXPECT_EQ(c.name, d.name) << text;
            EXPECT_EQ(c.written_type, d.written_type) << text;
            EXPECT_EQ(c.explicit_primary_key, d.explicit_primary_key) << text;
            EXPECT_EQ(c.nullable, d.nullable) << text;
            EXPECT_EQ(c.unique, d.unique) << text;
            EXPECT_EQ(c.referenced_table, d.referenced_table) << text;
            EXPECT_EQ(c.referenced_column, d.referenced_column) << text;
            EXPECT_EQ(c.on_delete, d.on_delete) << text;
            EXPECT_EQ(c.on_update, d.on_update) << text;
            EXPECT_EQ(c.resolved_type, d.resolved_type) << text;
            EXPECT_EQ(c.foreign_key, d.foreign_key) << text;
        }
        EXPECT_EQ(x.primary_key_names, y.primary_key_names) << text;
        EXPECT_EQ(x.primary_key_columns, y.primary_key_columns) << text;
        ASSERT_EQ(x.unique_keys.size(), y.unique_keys.size()) << text;
        for (size_t i = 0; i < x.unique_keys.size(); i++) EXPECT_EQ(x.unique_keys[i].names, y.unique_keys[i].names);
        ASSERT_EQ(x.indexes.size(), y.indexes.size()) << text;
        for (size_t i = 0; i < x.indexes.size(); i++) EXPECT_EQ(x.indexes[i].names, y.indexes[i].names) << text;
    }
}

TEST(schema_text, round_trip_over_random_schemas) {
    std::mt19937_64 rng(20261214);
    for (int run = 0; run < 400; run++) {
        schema_t model = random_schema(rng);
        std::string text = schema_text(model);
        schema_t read = parse_schema(text, model.name_case);
        for (const schema_problem_t& p : read.problems)
            for (std::string_view reader : {"not a valid", "defined twice", "Missing", "(Column, Column)", "Only one",
                                            "After the arrow", "outside a table", "already has"})
                EXPECT_EQ(p.message.find(reader), std::string::npos) << p.message << "\n" << text;
        expect_same_written_part(model, read, text);
        EXPECT_EQ(schema_text(read), text);
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace schema_text_test
