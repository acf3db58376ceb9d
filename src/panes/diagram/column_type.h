// How the entity diagram words a column's type; the schema tab words its retype warnings the
// same way. Pure text functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace vornel {

// The "vc" shorthand written out as a varchar type ("vc" -> "varchar(128)", "vc(40)" ->
// "varchar(40)", a blank and more after "vc" kept after the type); anything else unchanged.
std::string diagram_column_type(std::string_view type);

}  // namespace vornel
