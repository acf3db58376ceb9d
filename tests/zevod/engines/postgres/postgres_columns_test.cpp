// The short type texts the PostgreSQL engine makes from information_schema's column rows.
#include "zevod/engines/postgres/postgres_columns.h"

#include <gtest/gtest.h>

namespace postgres_columns_test {

TEST(PostgresColumnTypeName, FromInformationSchema) {
    struct {
        const char *data_type, *length, *precision, *scale, *underlying, *expected;
    } cases[] = {
        {"character varying", "20", "", "", "varchar", "varchar(20)"},
        {"character varying", "", "", "", "varchar", "varchar"},
        {"character", "", "", "", "bpchar", "bpchar"},  // unlimited, not char(1)
        {"character", "3", "", "", "bpchar", "char(3)"},
        {"numeric", "", "10", "2", "numeric", "decimal(10,2)"},
        {"numeric", "", "", "", "numeric", "decimal"},
        {"bit varying", "8", "", "", "varbit", "varbit(8)"},
        {"ARRAY", "", "", "", "_int4", "int4[]"},
        {"USER-DEFINED", "", "", "", "mood", "mood"},
        {"timestamp with time zone", "", "", "", "timestamptz", "timestamptz"},
        {"time without time zone", "", "", "", "time", "time"},
        {"timestamp without time zone", "", "0", "", "timestamp", "timestamp(0)"},
        {"time with time zone", "", "3", "", "timetz", "timetz(3)"},
        {"integer", "", "32", "0", "int4", "integer"},
        {"double precision", "", "53", "", "float8", "double precision"},
        // The server's own types keep their names in arrays, keywords and type words as they are.
        {"ARRAY", "", "", "", "_varchar", "varchar[]"},
        {"ARRAY", "", "", "", "_timestamp", "timestamp[]"},
        {"ARRAY", "", "", "", "_bool", "bool[]"},
        // A user's type is quoted where the bare word reads as something else, in an array too.
        {"USER-DEFINED", "", "", "", "order", "\"order\""},
        {"USER-DEFINED", "", "", "", "my \"mood\"", "\"my \"\"mood\"\"\""},
        {"USER-DEFINED", "", "", "", "int", "\"int\""},
        {"USER-DEFINED", "", "", "", "varchar", "\"varchar\""},
        {"USER-DEFINED", "", "", "", "pk", "\"pk\""},
        {"ARRAY", "", "", "", "_pk", "\"pk\"[]"},
        {"ARRAY", "", "", "", "_int", "\"int\"[]"},
        {"ARRAY", "", "", "", "_Mood", "\"Mood\"[]"},
        {"ARRAY", "", "", "", "_mood", "mood[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(zevod::postgres_column_type_name(c.data_type, c.length, c.precision, c.scale, c.underlying),
                  c.expected);
    }
}

}  // namespace postgres_columns_test
