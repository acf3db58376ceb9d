// PostgreSQL's Unicode escapes in U&'…' strings and U&"…" names, read as the server reads them.
// Used by the statement reading (read_sql_words) and the PostgreSQL statement readers. A pure
// function: callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zevod {

// The body of a U&'…' string or a U&"…" name (its quotes already undone) with its Unicode
// escapes ("\XXXX", "\+XXXXXX", `escape` in place of the backslash) read: a UTF-16 surrogate
// pair makes one code point, and `escape` twice stands for itself. Empty for a body the server
// refuses.
std::optional<std::string> sql_unicode_escapes(std::string_view body, char escape);

}  // namespace zevod
