// The diagram's change marks: a table of saved/edited schema pairs, each diff written out as one
// line so a case reads as what the diagram would mark.
#include "app/schema_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zevod/schema_text.h"

namespace vornel {
namespace schema_diff_test {

constexpr zevod::name_case_t LOOSE = {false, false};

const char* mark(schema_change_t c) {
    switch (c) {
        case schema_change_t::SAME:
            return "S";
        case schema_change_t::ADDED:
            return "A";
        case schema_change_t::REMOVED:
            return "X";
        case schema_change_t::CHANGED:
            return "C";
        case schema_change_t::RENAMED:
            return "R";
    }
    return "?";
}

std::string list(const std::vector<int64_t>& v) {
    std::string out;
    for (int64_t x : v) out += (out.empty() ? "" : ",") + std::to_string(x);
    return out;
}

// "t:S a:S b:C(type,flags) @2 -c[1] fk[S] -fk[0]" per table, "; " between tables, then "-t[...]".
std::string describe(const schema_diff_t& diff, const zevod::schema_t& model) {
    std::string out;
    for (size_t t = 0; t < diff.tables.size(); t++) {
        const table_diff_t& d = diff.tables[t];
        if (t) out += "; ";
        out += model.tables[t].name + ":" + mark(d.change);
        if (!d.old_name.empty()) out += "<" + std::string(d.old_name);
        for (size_t c = 0; c < d.columns.size(); c++) {
            const column_diff_t& cd = d.columns[c];
            out += " " + model.tables[t].columns[c].name + ":" + mark(cd.change);
            if (!cd.old_name.empty()) out += "<" + std::string(cd.old_name);
            std::string flags;
            if (cd.type_changed) flags += ",type";
            if (cd.flags_changed) flags += ",flags";
            if (cd.key_changed) flags += ",key";
            if (cd.reference_changed) flags += ",ref";
            if (!flags.empty()) out += "(" + flags.substr(1) + ")";
            if (cd.saved_index >= 0 && cd.saved_index != (int64_t)c) out += "@" + std::to_string(cd.saved_index);
        }
        if (!d.removed_columns.empty()) out += " -c[" + list(d.removed_columns) + "]";
        if (!d.foreign_key_changes.empty()) {
            out += " fk[";
            for (size_t k = 0; k < d.foreign_key_changes.size(); k++)
                out += (k ? "," : "") + std::string(mark(d.foreign_key_changes[k]));
            out += "]";
        }
        if (!d.removed_foreign_keys.empty()) out += " -fk[" + list(d.removed_foreign_keys) + "]";
    }
    if (!diff.removed_tables.empty()) out += " -t[" + list(diff.removed_tables) + "]";
    return out;
}

struct rename_t {
    const char* table;
    const char* old_name;
    const char* new_name;
};

struct diff_case_t {
    const char* name;
    const char* saved;
    const char* model;
    std::vector<rename_t> renames;
    bool indexes;
    const char* expected;
};

TEST(SchemaDiff, MarksAgainstTheSavedSchema) {
    const char* shop = "u\n  id\n  name text unique\nt\n  a -> u.id\n  b int\n";
    const diff_case_t cases[] = {
        {"equal schemas", shop, shop, {}, true, "u:S id:S name:S; t:S a:S b:S fk[S]"},
        {"recorded table rename keeps column partners",
         "u\n  id\n  x int\n",
         "v\n  id\n  x int\n",
         {{"", "u", "v"}},
         false,
         "v:R<u id:S x:S"},
        {"drop and create under one name pairs by name",
         "t\n  a int\n  b int\n",
         "t\n  a text\n  c int\n",
         {},
         false,
         "t:S a:C(type) c:A -c[1]"},
        {"type forms the engine treats alike", "t\n  a int\n", "t\n  a INT\n", {}, false, "t:S a:S"},
        {"one-column index with indexes hidden", "t\n  a\n", "t\n  a index\n", {}, false, "t:S a:S"},
        {"one-column index with indexes shown", "t\n  a\n", "t\n  a index\n", {}, true, "t:S a:C(flags)"},
        {"two-column index marks no column", "t\n  a\n  b\n", "t\n  a\n  b\n  index (a, b)\n", {}, true, "t:S a:S b:S"},
        {"renamed and retyped", "t\n  a int\n", "t\n  b text\n", {{"t", "a", "b"}}, false, "t:S b:R<a(type)"},
        {"second of three removed", "t\n  a\n  b\n  c\n", "t\n  a\n  c\n", {}, false, "t:S a:S c:S@2 -c[1]"},
        {"nullability", "t\n  a\n", "t\n  a null\n", {}, false, "t:S a:C(flags)"},
        {"unique flag", "t\n  a\n", "t\n  a unique\n", {}, false, "t:S a:C(flags)"},
        {"primary key membership", "t\n  a\n  b\n", "t\n  a pk\n  b\n", {}, false, "t:S a:C(key) b:S"},
        {"reference dropped",
         "u\n  id\nt\n  a int -> u.id\n",
         "u\n  id\nt\n  a int\n",
         {},
         false,
         "u:S id:S; t:S a:C(ref) -fk[0]"},
        {"reference dropped takes the column's own type",
         "u\n  id\nt\n  a -> u.id\n",
         "u\n  id\nt\n  a\n",
         {},
         false,
         "u:S id:S; t:S a:C(type,ref) -fk[0]"},
        {"reference added",
         "u\n  id\nt\n  a int\n",
         "u\n  id\nt\n  a int -> u.id\n",
         {},
         false,
         "u:S id:S; t:S a:C(ref) fk[A]"},
        {"reference action changed",
         "u\n  id\nt\n  a -> u.id\n",
         "u\n  id\nt\n  a -> u.id on delete cascade\n",
         {},
         false,
         "u:S id:S; t:S a:C(ref) fk[A] -fk[0]"},
        {"unresolved references alike", "t\n  a -> x.y\n", "t\n  a -> x.y\n", {}, false, "t:S a:S"},
        {"unresolved references differ", "t\n  a -> x.y\n", "t\n  a -> x.z\n", {}, false, "t:S a:C(ref)"},
        {"reference resolved on one side only",
         "t\n  a -> u.id\n",
         "u\n  id\nt\n  a -> u.id\n",
         {},
         false,
         "u:A id:A; t:S a:C(ref) fk[A]"},
        {"removed and added tables",
         "a\n  x\nb\n  y\nc\n  z\n",
         "b\n  y\nd\n  w\n",
         {},
         false,
         "b:S y:S; d:A w:A -t[0,2]"},
        {"composite foreign key kept",
         "p\n  a\n  b\n  pk (a, b)\nc\n  x -> p.a\n  y -> p.b\n",
         "p\n  a\n  b\n  pk (a, b)\nc\n  x -> p.a\n  y -> p.b\n  z\n",
         {},
         false,
         "p:S a:S b:S; c:S x:S y:S z:A fk[S]"},
    };
    for (const diff_case_t& c : cases) {
        zevod::schema_t saved = zevod::parse_schema(c.saved, LOOSE);
        zevod::schema_t model = zevod::parse_schema(c.model, LOOSE);
        std::vector<zevod::schema_rename_t> renames;
        for (const rename_t& r : c.renames) zevod::add_schema_rename(renames, r.table, r.old_name, r.new_name);
        schema_diff_t diff = schema_diff(saved, model, renames, zevod::engine_t::MARIADB, c.indexes);
        EXPECT_EQ(describe(diff, model), c.expected) << c.name;
    }
}

TEST(SchemaDiff, OldNamesViewTheSavedSchema) {
    zevod::schema_t saved = zevod::parse_schema("u\n  a\n", LOOSE);
    zevod::schema_t model = zevod::parse_schema("v\n  b\n", LOOSE);
    std::vector<zevod::schema_rename_t> renames;
    zevod::add_schema_rename(renames, "", "u", "v");
    zevod::add_schema_rename(renames, "v", "a", "b");
    schema_diff_t diff = schema_diff(saved, model, renames, zevod::engine_t::POSTGRES, false);
    EXPECT_EQ(diff.tables[0].old_name.data(), saved.tables[0].name.data());
    EXPECT_EQ(diff.tables[0].columns[0].old_name.data(), saved.tables[0].columns[0].name.data());
}

TEST(SchemaDiff, UnchangedDiffHasNoMarks) {
    zevod::schema_t model = zevod::parse_schema("u\n  id\nt\n  a -> u.id\n  b\n", LOOSE);
    schema_diff_t diff = unchanged_schema_diff(model);
    EXPECT_EQ(describe(diff, model), "u:S id:S; t:S a:S b:S fk[S]");
    for (const table_diff_t& t : diff.tables) {
        EXPECT_EQ(t.saved_index, -1);
        for (const column_diff_t& c : t.columns) EXPECT_EQ(c.saved_index, -1);
    }
}

}  // namespace
}  // namespace vornel
