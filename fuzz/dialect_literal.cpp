// Fuzz target for names and literals as SQL. For any byte string x:
//   - the literal append_sql_literal writes for x, lexed and read back under each engine's rules
//     (and both escape modes of MariaDB, MySQL and PostgreSQL), stands for exactly x;
//   - a 0x form of x read back from the engine's X'..' literal is x again;
//   - quote_name(x) lexes as one quoted name standing for x (nothing can step out of the quotes);
//   - read_name_text(name_text(x)) is x, and table names and column references split back into
//     the parts they were written from;
//   - sql_string_bytes of any text does not misbehave.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/sql_literal_value.h"
#include "zevod/dialect.h"
#include "zevod/sql_text.h"

using namespace zevod;

static void check(bool condition) {
    if (!condition) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view x((const char*)data, size);

    for (const engine_info_t& row : ENGINES) {
        engine_t engine = (engine_t)(&row - ENGINES.begin());
        std::string literal = quote_string(engine, x);
        for (int mode = 0; mode < 2; mode++) {
            sql_rules_t rules = row.rules;
            if (mode == 1) {
                if (!row.rules.string_escape_setting && !row.rules.backslash_escapes) continue;
                rules.backslash_escapes =
                    !rules.backslash_escapes;  // NO_BACKSLASH_ESCAPES, standard_conforming_strings
            }
            literal_check::value_t back = literal_check::literal_value(literal, rules);
            check(back.ok && back.bytes == x);
            (void)sql_string_bytes(x, rules);
        }

        if (row.binary_literal_form == 2) {
            std::string hex = "0x";
            for (char c : x) {
                hex += "0123456789ABCDEF"[(uint8_t)c >> 4];
                hex += "0123456789abcdef"[(uint8_t)c & 15];
            }
            std::string binary;
            append_sql_literal(binary, engine, hex, value_kind_t::BINARY);
            literal_check::value_t back = literal_check::literal_value(binary, row.rules);
            check(back.ok && back.bytes == x);
        }

        std::string quoted = quote_name(engine, x);
        sql_code_tokens_t tokens = sql_code_tokens(quoted, row.rules);
        check(tokens.texts.size() == 1 && tokens.kinds[0] == sql_token_kind_t::NAME && tokens.texts[0] == quoted);
        check(unquote_sql_name(tokens.texts[0], tokens.kinds[0]) == x);
    }

    if (!x.empty()) {
        std::string text = name_text(x);
        name_read_t back = read_name_text(text, 0);
        check(back.ok && back.name == x && back.end == (int64_t)text.size());
    }

    size_t cut = size ? data[0] % (size + 1) : 0;
    std::string_view schema = x.substr(0, cut), table = x.substr(cut);
    if (!table.empty()) {
        table_name_t split = split_table_name(table_name_text(schema, table));
        check(split.ok && split.schema == schema && split.table == table);
        if (!schema.empty()) {
            std::string table_text = table_name_text("", schema);
            reference_split_t reference = split_reference_text(reference_text(table_text, table));
            check(reference.ok && reference.table_text == table_text && reference.column == table);
        }
    }
    return 0;
}
