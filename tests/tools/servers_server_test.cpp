// The test servers themselves: each fixture server answers its own client over TCP, with
// and without TLS, and PostgreSQL through pgbouncer, for every login kind it was given; MariaDB
// keeps its temporary files in the run's own folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/servers.h"

TEST(Servers, PostgresLoginsWithAndWithoutTls) {
    struct {
        test::server_login_t login;
        bool tls;
    } cases[] = {
        {test::postgres_login(), false},           {test::postgres_login(), true},
        {test::postgres_md5_login(), false},       {test::postgres_md5_login(), true},
        {test::postgres_cleartext_login(), false}, {test::postgres_cleartext_login(), true},
    };
    for (auto& c : cases) {
        auto r = test::psql(c.login, "SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid();", c.tls);
        ASSERT_TRUE(r.ok) << c.login.user << ": " << r.error;
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_EQ(r.rows[0][0], c.tls ? "t" : "f") << c.login.user;
    }
    auto r = test::psql(test::postgres_login(), "SHOW max_prepared_transactions;");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_GT(std::stoi(r.rows.at(0).at(0)), 0);
}

TEST(Servers, PostgresRefusesAWrongPassword) {
    auto login = test::postgres_login();
    login.password = "wrong";
    auto r = test::psql(login, "SELECT 1;");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("password authentication failed"), std::string::npos) << r.error;
}

TEST(Servers, PgbouncerPassesQueriesThrough) {
    auto r = test::psql(test::pgbouncer_login(), "SELECT 40 + 2;");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.rows.at(0).at(0), "42");
}

TEST(Servers, MariadbWithAndWithoutTls) {
    for (bool tls : {false, true}) {
        auto r = test::mariadb(test::mariadb_login(), "SHOW SESSION STATUS LIKE 'Ssl_cipher';", tls);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_EQ(r.rows[0].size() > 1 && !r.rows[0][1].empty(), tls);
    }
    auto r = test::mariadb(test::mariadb_login(),
                           "SELECT plugin FROM mysql.user WHERE CONCAT(user, '@', host) = CURRENT_USER();");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.rows.at(0).at(0), "mysql_native_password");
}

// Nothing outside the run's folder holds MariaDB's temporary files (its internal temporary
// tables among them): its temporary folder lies inside the run's folder. PostgreSQL keeps its
// own in its data folder there.
TEST(Servers, MariadbTemporaryFilesStayInTheRunsFolder) {
    const char* socket_dir = std::getenv("VORNEL_TEST_PG_SOCKET_DIR");
    ASSERT_NE(socket_dir, nullptr);
    const std::string folder = std::string(socket_dir) + "/";
    auto r = test::mariadb(test::mariadb_login(), "SELECT @@tmpdir;");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.rows.at(0).at(0).rfind(folder, 0), 0u) << r.rows.at(0).at(0);
}
