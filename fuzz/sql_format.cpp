// Fuzz target of the SQL formatter: any bytes under any engine's rules. Besides not crashing,
// formatting must keep the code tokens (words compared ignoring ASCII case) and formatting a
// formatted text must change nothing; a violation aborts.
#include "zevod/sql_format.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zevod/sql_text.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "formatter invariant broken: %s\n", what);
    std::abort();
}

bool same_code(std::string_view a, std::string_view b, const zevod::sql_rules_t& rules) {
    using namespace zevod;
    sql_code_tokens_t x = sql_code_tokens(a, rules);
    sql_code_tokens_t y = sql_code_tokens(b, rules);
    if (x.texts.size() != y.texts.size()) return false;
    for (size_t i = 0; i < x.texts.size(); i++) {
        if (x.kinds[i] != y.kinds[i]) return false;
        bool same = x.kinds[i] == sql_token_kind_t::WORD ? p_equal_ignore_case(x.texts[i], y.texts[i])
                                                         : x.texts[i] == y.texts[i];
        if (!same) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zevod;
    if (size < 1) return 0;
    const sql_rules_t& rules = ENGINES[(engine_t)(data[0] % ENGINE_COUNT)].rules;
    std::string_view text((const char*)data + 1, size - 1);
    std::string once = format_sql(text, rules);
    check(same_code(text, once, rules), "formatting keeps the code tokens");
    check(format_sql(once, rules) == once, "formatting a formatted text changes nothing");
    (void)follows_join_word(text, (int64_t)(data[0]) - 8);
    return 0;
}
