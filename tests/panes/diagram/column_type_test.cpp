// The diagram's wording of column types: the "vc" shorthand written out, everything else as written.
#include "panes/diagram/column_type.h"

#include <gtest/gtest.h>

using vornel::diagram_column_type;

TEST(diagram_column_type, writes_the_vc_shorthand_out) {
    struct case_t {
        std::string_view type, shown;
    } cases[] = {
        {"vc", "varchar(128)"},
        {"vc(40)", "varchar(40)"},
        {"vc(40) null", "varchar(40) null"},
        {"vc(4x)", "vc(4x)"},  // not a length
        {"vc(40", "vc(40"},    // no closing parenthesis
        {"vc()", "varchar()"},
        {"vcx", "vcx"},
        {"Vc", "Vc"},  // case matters
        {"vc extra", "varchar(128) extra"},
        {"varchar(20)", "varchar(20)"},
        {"int", "int"},
        {"", ""},
        {"v", "v"},
    };
    for (const case_t& c : cases) EXPECT_EQ(diagram_column_type(c.type), c.shown) << c.type;
}
