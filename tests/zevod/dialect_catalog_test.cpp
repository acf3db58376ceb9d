// The catalog batch per engine, without a server: which arguments shape which texts, and that the
// names put into the texts can't break out of their literals. The servers judge the texts
// themselves in dialect_catalog_server_test.
#include "zevod/dialect_catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zevod;
using enum engine_t;

namespace dialect_catalog_test {

std::vector<std::string> texts_of(const catalog_batch_t& b) {
    return {b.tables_sql,    b.columns_sql,   b.keys_sql,    b.foreign_keys_sql,
            b.name_case_sql, b.functions_sql, b.indexes_sql, b.definitions_sql};
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// A placeholder left unfilled: "%" before a digit.
bool has_placeholder(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); i++)
        if (text[i] == '%' && text[i + 1] >= '0' && text[i + 1] <= '9') return true;
    return false;
}

TEST(CatalogQueries, SchemasAndVersionShapeOnlyMariadbAndSqlite) {
    const std::vector<std::string> one = {"a"}, two = {"a", "b"};
    EXPECT_EQ(texts_of(catalog_queries(POSTGRES, one, {10, 0, 0})), texts_of(catalog_queries(POSTGRES, two, {})));
    EXPECT_EQ(texts_of(catalog_queries(MSSQL, one, {10, 0, 0})), texts_of(catalog_queries(MSSQL, two, {})));
    EXPECT_NE(catalog_queries(MARIADB, one, {}).tables_sql, catalog_queries(MARIADB, two, {}).tables_sql);
    EXPECT_NE(catalog_queries(SQLITE, one, {}).tables_sql, catalog_queries(SQLITE, two, {}).tables_sql);

    // The version decides whether hidden indexes are left out; the engine picks its expressions.
    EXPECT_FALSE(contains(catalog_queries(MARIADB, one, {10, 5, 9}).indexes_sql, "IGNORED"));
    EXPECT_TRUE(contains(catalog_queries(MARIADB, one, {10, 6, 0}).indexes_sql, "IGNORED = 'YES'"));
    EXPECT_TRUE(contains(catalog_queries(MYSQL, one, {8, 0, 0}).indexes_sql, "IS_VISIBLE = 'NO'"));
    EXPECT_TRUE(contains(catalog_queries(MYSQL, one, {8, 0, 0}).columns_sql, "DEFAULT_GENERATED"));
    EXPECT_TRUE(contains(catalog_queries(MARIADB, one, {}).foreign_keys_sql, "c.TABLE_NAME = t.TABLE_NAME"));
    EXPECT_FALSE(contains(catalog_queries(MYSQL, one, {}).foreign_keys_sql, "c.TABLE_NAME = t.TABLE_NAME"));
}

TEST(CatalogQueries, EveryEngineGivesItsTexts) {
    const std::vector<std::string> schemas = {"main"};
    for (engine_t e : {MARIADB, MYSQL, POSTGRES, MSSQL, SQLITE}) {
        const auto texts = texts_of(catalog_queries(e, schemas, {10, 11, 0}));
        for (size_t i = 0; i < 7; i++) {
            EXPECT_FALSE(texts[i].empty()) << ENGINES[e].key << " text " << i;
            EXPECT_NE(texts[i].back(), ';') << ENGINES[e].key << " text " << i;
            EXPECT_FALSE(has_placeholder(texts[i])) << ENGINES[e].key << " text " << i << ": " << texts[i];
        }
        EXPECT_EQ(texts[7].empty(), e != SQLITE) << ENGINES[e].key;
    }
    EXPECT_EQ(catalog_queries(POSTGRES, schemas, {}).name_case_sql, "SELECT 1, 1");
    EXPECT_EQ(catalog_queries(SQLITE, schemas, {}).name_case_sql, "SELECT 0, 0");
    EXPECT_EQ(catalog_queries(POSTGRES, schemas, {}).functions_sql, "SELECT ''::text, ''::text WHERE false");
    EXPECT_EQ(catalog_queries(MSSQL, schemas, {}).functions_sql, "SELECT '', '' WHERE 1 = 0");
    EXPECT_EQ(catalog_queries(SQLITE, schemas, {}).functions_sql, "SELECT '', '' WHERE 0");
}

TEST(CatalogQueries, SchemaNamesStayLiterals) {
    const std::vector<std::string> odd = {"x') OR 1=1 -- ", "100%"};
    const auto my = catalog_queries(MARIADB, odd, {});
    EXPECT_TRUE(contains(my.tables_sql, "IN ('x'') OR 1=1 -- ', '100%')")) << my.tables_sql;
    const auto lite = catalog_queries(SQLITE, odd, {});
    EXPECT_TRUE(contains(lite.tables_sql, "'x'') OR 1=1 -- ' AS c0")) << lite.tables_sql;
    EXPECT_TRUE(contains(lite.tables_sql, "FROM \"100%\".sqlite_schema")) << lite.tables_sql;

    // No schemas: texts that run and give no rows.
    EXPECT_TRUE(contains(catalog_queries(MARIADB, {}, {}).tables_sql, "IN (NULL)"));
    EXPECT_EQ(catalog_queries(SQLITE, {}, {}).tables_sql, "SELECT NULL, NULL, NULL WHERE 0");
}

}  // namespace dialect_catalog_test
