// Whether two lexical rule sets are the same, for callers that keep a copy and must notice a
// change (the script runner, the editor's highlighter). Apart from engine.h so that it costs
// its few users alone.
#pragma once

#include "zevod/engine.h"

namespace zevod {

// Two rule sets lex alike in every respect; the write word pairs compare by identity (the same
// list), which is how sessions and editors hand them on.
bool p_same_rules(const sql_rules_t& a, const sql_rules_t& b);

}  // namespace zevod
