// Fixtures of the DDL parser tests: a parser state over a text with its switches and starting
// tables, and compact views of problems and tables to compare against.
#pragma once

#include <string>
#include <vector>

#include "zevod/ddl_parse_internal.h"

namespace ddl_test {

using namespace zevod;

// A parser state for one text; `add_table` gives it tables to start from.
struct parser_t {
    definition_parser_t p;
    std::string text;

    explicit parser_t(engine_t engine, std::string body = {}, name_case_t name_case = {},
                      const sql_rules_t* session_rules = nullptr)
        : text(std::move(body)) {
        p.engine = engine;
        p.name_case = name_case;
        start_definition_text(p, text, session_rules);
    }

    table_t& add_table(const std::string& name, std::vector<std::string> columns = {}) {
        table_t t;
        t.name = name;
        for (std::string& c : columns) {
            column_t column;
            column.name = std::move(c);
            column.nullable = true;
            t.columns.push_back(std::move(column));
        }
        p.tables.push_back(std::move(t));
        p.key_lines.push_back(0);
        p.created_here.push_back(false);
        index_parsed_tables(p);
        return p.tables.back();
    }

    void read(std::string body) {
        text = std::move(body);
        p.position = 0;
        if (p.key_lines.size() != p.tables.size()) {
            p.key_lines.assign(p.tables.size(), 0);
            p.created_here.assign(p.tables.size(), false);
        }
        index_parsed_tables(p);
        read_schema_sql(p, text);
    }
};

// "line w message" or "line e message".
inline std::vector<std::string> problem_lines(const std::vector<schema_problem_t>& problems) {
    std::vector<std::string> out;
    for (const schema_problem_t& problem : problems)
        out.push_back(std::to_string(problem.line) + (problem.is_warning ? " w " : " e ") + problem.message);
    return out;
}

inline std::vector<std::string> table_names(const std::vector<table_t>& tables) {
    std::vector<std::string> out;
    for (const table_t& t : tables) out.push_back(t.name);
    return out;
}

inline const table_t* find_table(const std::vector<table_t>& tables, std::string_view name) {
    for (const table_t& t : tables)
        if (t.name == name) return &t;
    return nullptr;
}

inline const column_t* find_column(const table_t& table, std::string_view name) {
    for (const column_t& c : table.columns)
        if (c.name == name) return &c;
    return nullptr;
}

// "name type [pk N] [null] [unique] [ai] [-> ref]" per column, for whole-table comparisons.
inline std::string column_line(const column_t& c) {
    std::string out = c.name + " " + c.type_name;
    if (c.primary_key) out += " pk" + std::to_string(c.key_place);
    if (c.nullable) out += " null";
    if (c.unique) out += " unique";
    if (c.auto_increment) out += " ai";
    if (!c.references.empty()) out += " -> " + c.references;
    return out;
}

inline std::vector<std::string> column_lines(const table_t& table) {
    std::vector<std::string> out;
    for (const column_t& c : table.columns) out.push_back(column_line(c));
    return out;
}

}  // namespace ddl_test
