// Fuzz target of statement classification and password detection: any bytes under any engine's
// rules. Besides not crashing (deep nesting, unclosed quotes, stray parentheses), answers that
// must hold for every text are checked, and a violation aborts.
#include "zevod/sql_classify.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "zevod/engines/mariadb/mariadb_text.h"
#include "zevod/engines/postgres/postgres_text.h"
#include "zevod/sql_password.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "classification invariant broken: %s\n", what);
    std::abort();
}

bool inside(std::string_view part, std::string_view text) {
    return part.empty() || (part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zevod;
    if (size < 1) return 0;
    engine_t engine = (engine_t)(data[0] % ENGINE_COUNT);
    const sql_rules_t& rules = ENGINES[engine].rules;
    std::string_view text((const char*)data + 1, size - 1);

    std::string_view code = skip_sql_comments(text, rules);
    check(code.empty() || code.data() + code.size() == text.data() + text.size(), "skip_sql_comments gives a suffix");
    check(inside(first_sql_word(text, rules), text), "first_sql_word is a view of the text");
    if (is_read_query(text, rules)) check(!first_sql_word(text, rules).empty(), "a read query has a first word");
    (void)schema_change(engine, text, rules);
    check(reads_the_same(text, rules, rules), "a text reads the same under the same rules");
    if (!text.empty()) check(same_statement(text, text, rules), "a text is the same statement as itself");
    std::string_view keyword = transaction_statement(text, rules);
    check(inside(keyword, text), "transaction_statement gives a word of the text");
    (void)may_commit(engine, text, rules);
    (void)contains_password(text, rules);
    (void)mariadb_commits_implicitly(engine, text, rules, data[0] & 1);
    (void)mariadb_xa_statement(text, rules);
    (void)postgres_xa_statement(text, rules);
    return 0;
}
