// The connection form's test against the fixture's servers: a PostgreSQL certificate signed by a
// CA the system does not trust fails with its fingerprint, and trusting it pins exactly that
// certificate for that host and port; a MariaDB server entered as MySQL passes as MariaDB; a
// wrong password fails with the server's word. Each test is an activity record of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "app/activity.h"
#include "panes/connection_dialogs/form.h"
#include "support/servers.h"
#include "zevod/tls.h"

using namespace vornel;

namespace {

// A form's test worker may still be stopping on its own thread when the tests end (one once
// freed its state twice under the static destructors). Like the program itself, the run ends
// without running them.
class end_without_destructors_t : public ::testing::Environment {
  public:
    void TearDown() override {
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
    }
};
::testing::Environment* const end_without_destructors =
    ::testing::AddGlobalTestEnvironment(new end_without_destructors_t);

class ConnectionTest : public ::testing::Test {
  protected:
    connection_form_t& form = connection_form;
    connection_fields_t& f = connection_fields;

    void SetUp() override { reset_connection_form(form); }
    void TearDown() override { reset_connection_form(form); }

    void fill(zevod::engine_t engine, const test::server_login_t& login, bool tls) {
        reset_connection_form(form);
        form.engine = engine;
        form.tls = tls;
        vuzar::edit_set_text(f.name, "");
        vuzar::edit_set_text(f.host, login.host);
        vuzar::edit_set_text(f.port, std::to_string(login.port));
        vuzar::edit_set_text(f.user, login.user);
        vuzar::edit_set_text(f.password, login.password);
        vuzar::edit_set_text(f.database, login.database);
    }
    // Polls as the dialog's frames do until the test ends (at most 20 s).
    void run() {
        start_connection_test(form);
        ASSERT_EQ(form.test_state, connection_test_state_t::RUNNING);
        for (int i = 0; i < 2000 && form.test_state == connection_test_state_t::RUNNING; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            check_connection_test(form);
        }
    }
    activity_record_t& record() { return *activity_records.back(); }
};

// The SHA-256 of the server's certificate as openssl prints it, lower case without colons.
std::string certificate_fingerprint() {
    std::string pem = (std::filesystem::path(test::ca_file()).parent_path() / "server.pem").string();
    std::string command = "openssl x509 -noout -fingerprint -sha256 -in '" + pem + "'";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return {};
    char line[256] = {};
    std::string out = std::fgets(line, sizeof line, p) ? line : "";
    ::pclose(p);
    std::string hex;
    for (char c : out.substr(out.find('=') + 1))
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::tolower(c));
    return hex;
}

TEST_F(ConnectionTest, UntrustedCertificateIsPinnedForItsHostAndPort) {
    test::server_login_t pg = test::postgres_login();
    fill(zevod::engine_t::POSTGRES, pg, true);
    run();
    ASSERT_EQ(form.test_state, connection_test_state_t::FAILED) << form.test_error;
    std::string fingerprint(zevod::p_fingerprint_in_error(form.test_error));
    ASSERT_EQ(fingerprint.size(), 64u) << form.test_error;
    EXPECT_EQ(fingerprint, certificate_fingerprint());
    EXPECT_EQ(record().action, "Test connection");
    EXPECT_EQ(record().status, activity_status_t::FAILED);
    EXPECT_EQ(record().connection_name, "Unsaved connection");
    int64_t failed_record = record().id;

    trust_tested_certificate(form);
    EXPECT_EQ(form.tls_pin, fingerprint);
    EXPECT_EQ(form.pinned_for, pin_server(pg.host, pg.port));
    ASSERT_EQ(form.test_state, connection_test_state_t::RUNNING) << "trusting tests again at once";
    run();
    EXPECT_EQ(form.test_state, connection_test_state_t::PASSED) << form.test_error;
    EXPECT_NE(record().id, failed_record);
    EXPECT_EQ(record().status, activity_status_t::COMPLETED);
    EXPECT_GE(form.test_ms, 0);

    // Another port leaves the pin out; the port it was taken for brings it back.
    vuzar::edit_set_text(f.port, std::to_string(pg.port + 1));
    EXPECT_EQ(form_target(form).target.tls_pin, "");
    vuzar::edit_set_text(f.port, std::to_string(pg.port));
    EXPECT_EQ(form_target(form).target.tls_pin, fingerprint);
}

TEST_F(ConnectionTest, MariadbEnteredAsMysqlPassesAsMariadb) {
    test::server_login_t maria = test::mariadb_login();
    fill(zevod::engine_t::MYSQL, maria, false);
    vuzar::edit_set_text(f.name, " Shop ");
    run();
    EXPECT_EQ(form.test_state, connection_test_state_t::PASSED) << form.test_error;
    EXPECT_EQ(form.engine, zevod::engine_t::MARIADB);
    EXPECT_EQ(f.port.bytes, std::to_string(maria.port)) << "the port text stays as typed";
    EXPECT_EQ(record().connection_name, "Shop");
}

TEST_F(ConnectionTest, WrongPasswordFailsWithTheServersWord) {
    test::server_login_t pg = test::postgres_login();
    fill(zevod::engine_t::POSTGRES, pg, false);
    vuzar::edit_set_text(f.password, "not the password");
    run();
    EXPECT_EQ(form.test_state, connection_test_state_t::FAILED);
    EXPECT_NE(form.test_error, "");
    EXPECT_EQ(record().status, activity_status_t::FAILED);
    EXPECT_EQ(record().error, form.test_error);
}

}  // namespace
