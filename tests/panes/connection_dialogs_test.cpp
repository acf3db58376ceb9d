// The connection dialogs in whole frames without a display, on a fresh data folder: the master
// password's first start, its checks of the current password and a failed save; unlocking;
// saving an edit (the table cache follows the target); removal; the database chooser; a
// connection test closed while its server says nothing; and no copy of a pasted secret left in
// memory once a dialog closed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/activity.h"
#include "app/cache.h"
#include "app/connection_store.h"
#include "app/data_folder.h"
#include "app/files.h"
#include "app/problems.h"
#include "app/sources.h"
#include "app/startup.h"
#include "app/store_platform.h"
#include "app/vault.h"
#include "panes/connection_dialogs/chooser.h"
#include "panes/connection_dialogs/dialogs.h"
#include "panes/connection_dialogs/form.h"
#include "panes/connection_dialogs/vault.h"
#include "panes/pane_assets.h"
#include "support/memory_scan.h"
#include "vuzar/edit/wipe.h"
#include "vuzar/input/input.h"
#include "vuzar/input/keys.h"
#include "vuzar/input/script_run.h"
#include "vuzar/kit_frames.h"
#include "vuzar/widgets/message_boxes.h"

using namespace vornel;
namespace fs = std::filesystem;

namespace connection_dialogs_test {

class ConnectionDialogs : public vornel_test::data_folder_test {
  protected:
    kit_test::kit_frames_t k;
    std::vector<std::string> connected;

    static void SetUpTestSuite() { pane_test::use_pane_assets(); }

    void SetUp() override {
        data_folder_test::SetUp();
        override_machine_hardware_id("0123456789abcdef0123456789abcdef", true);
        reset_connection_store();
        reset_app_hooks();
        connection_sessions.clear();
        set_aside_vault_path.clear();
        reset_master_password_form();
        reset_unlock_form();
        unlock_error.clear();
        use_connection_dialogs();
        app_hooks.connect_to_server = [this](vuzar::ui_t&, connection_session_t& c) { connected.push_back(c.id); };
        k.width = 900;
        k.height = 700;
        vuzar::platform_window().width = 900;
        vuzar::platform_window().height = 700;
        k.update = [this] { update_connection_dialogs(k.ui); };
        k.body = [this] { build_connection_dialogs(k.ui); };
        take_notifications();
    }
    void TearDown() override {
        reset_connection_form(connection_form);
        override_machine_hardware_id("", false);
        reset_connection_store();
        reset_app_hooks();
        connection_sessions.clear();
        data_folder_test::TearDown();
    }

    std::vector<std::string> toasts() {
        std::vector<std::string> texts;
        for (const notification_t& n : take_notifications())
            if (!n.close) texts.push_back(n.text);
        return texts;
    }
    void settle() {
        for (int i = 0; i < 3; i++) k.frame();
    }
    void press(vuzar::id_t id) {
        const vuzar::control_t* c = vuzar::p_control(k.ui.input, id);
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(c->enabled);
        k.click(c->rect.x + c->rect.w / 2, c->rect.y + c->rect.h / 2);
    }
    void press_button(std::string_view footer, int64_t index) {
        press(vuzar::p_dialog_button_id(vuzar::p_id(footer), index));
    }
    bool footer_enabled(std::string_view footer, int64_t index) {
        const vuzar::control_t* c = vuzar::p_control(k.ui.input, vuzar::p_dialog_button_id(vuzar::p_id(footer), index));
        return c && c->enabled;
    }
    vuzar::id_t top() { return vuzar::p_top_layer(k.ui.input); }
    // A saved connection and its vault, machine-keyed.
    connection_session_t& saved(std::string_view id, zevod::engine_t engine) {
        connection_session_t& c = add_connection("Shop", engine, "db1", 3306, "ann", "pw", false, false, false, id);
        connections_loaded = true;
        EXPECT_TRUE(save_connections(true).ok);
        take_notifications();
        return c;
    }
    // A saved connection in a vault sealed with a master password.
    void sealed(std::string_view id, std::string_view password) {
        saved(id, zevod::engine_t::MARIADB);
        vault_key = derive_vault_key(password, 1000, false);
        master_password_set = vault_key_ready = true;
        ASSERT_TRUE(save_connections(true).ok);
        take_notifications();
    }
};

// ---- Master password ------------------------------------------------------------------------------

TEST_F(ConnectionDialogs, FirstStartSetsAPasswordThatOpensTheVault) {
    init_connection_dialogs(k.ui);
    settle();
    ASSERT_EQ(top(), vuzar::p_id(MASTER_DIALOG_ID));
    EXPECT_EQ(k.ui.input.focus_id, vuzar::p_id("conns/create_pw"));
    vuzar::edit_set_text(new_password, "abc");
    settle();
    EXPECT_FALSE(footer_enabled("conns/create_buttons", 0)) << "three letters are not enough";
    vuzar::edit_set_text(new_password, "correct horse");
    vuzar::edit_set_text(repeat_password, "correct horse");
    settle();
    press_button("conns/create_buttons", 0);
    EXPECT_EQ(toasts(), std::vector<std::string>{"Master password set"});
    EXPECT_TRUE(connections_loaded && master_password_set && vault_exists);
    EXPECT_EQ(new_password.bytes, "");
    EXPECT_EQ(repeat_password.bytes, "");
    EXPECT_TRUE(read_vault(connections_path(), "correct horse").ok);
    EXPECT_EQ(read_vault(connections_path(), "wrong horse").error, "wrong password");
    EXPECT_TRUE(k.ui.input.layers.empty());
}

TEST_F(ConnectionDialogs, FirstStartWithoutAPasswordAsksFirst) {
    init_connection_dialogs(k.ui);
    settle();
    k.key(vuzar::KEY_ESCAPE);
    settle();
    ASSERT_EQ(top(), vuzar::p_id(NO_PASSWORD_BOX_ID)) << "closing the first-start dialog asks";
    press_button(NO_PASSWORD_BOX_ID, 1);  // Back
    EXPECT_EQ(top(), vuzar::p_id(MASTER_DIALOG_ID));
    press_button("conns/create_buttons", 1);  // No password
    ASSERT_EQ(top(), vuzar::p_id(NO_PASSWORD_BOX_ID));
    press_button(NO_PASSWORD_BOX_ID, 0);
    EXPECT_TRUE(k.ui.input.layers.empty());
    EXPECT_TRUE(connections_loaded && vault_exists);
    EXPECT_FALSE(master_password_set);
    EXPECT_EQ(vault_kind(connections_path()), vault_kind_t::MACHINE_KEYED);

    // The next start asks nothing.
    reset_connection_store();
    init_connection_dialogs(k.ui);
    EXPECT_TRUE(connections_loaded);
    EXPECT_TRUE(k.ui.input.layers.empty());
}

TEST_F(ConnectionDialogs, ChangingOrRemovingNeedsTheCurrentPassword) {
    sealed("c-1", "old password");

    open_master_password(k.ui);
    settle();
    EXPECT_EQ(k.ui.input.focus_id, vuzar::p_id("conns/current_pw"));
    vuzar::edit_set_text(new_password, "new password");
    vuzar::edit_set_text(repeat_password, "new password");
    settle();
    press_button("conns/create_buttons", 0);
    EXPECT_EQ(master_error, "Type the current password first.");
    vuzar::edit_set_text(current_password, "not it");
    press_button("conns/create_buttons", 0);
    EXPECT_EQ(master_error, "The current password is wrong.");
    EXPECT_EQ(k.ui.input.focus_id, vuzar::p_id("conns/current_pw"));
    press_button("conns/create_buttons", 1);  // Remove password: checked the same way
    EXPECT_EQ(top(), vuzar::p_id(MASTER_DIALOG_ID));
    EXPECT_TRUE(read_vault(connections_path(), "old password").ok) << "nothing was written";

    // A failed save puts the old key back, and the vault still opens with it.
    vuzar::edit_set_text(current_password, "old password");
    set_store_fault(store_fault_t::PLACE);
    press_button("conns/create_buttons", 0);
    std::vector<notification_t> n = take_notifications();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].text.rfind("The master password was not set: could not write ", 0), 0u) << n[0].text;
    EXPECT_TRUE(n[0].flagged);
    EXPECT_EQ(n[0].key, problem_id(problem_t::CONNECTIONS, ""));
    EXPECT_TRUE(master_password_is("old password"));
    EXPECT_TRUE(read_vault(connections_path(), "old password").ok);

    // Removing it with the right password seals the vault with this computer's key.
    open_master_password(k.ui);
    vuzar::edit_set_text(current_password, "old password");
    settle();
    press_button("conns/create_buttons", 1);
    ASSERT_EQ(top(), vuzar::p_id(NO_PASSWORD_BOX_ID));
    press_button(NO_PASSWORD_BOX_ID, 0);
    EXPECT_EQ(toasts(),
              std::vector<std::string>{"Master password removed: the vault is sealed with this computer's key"});
    EXPECT_EQ(vault_kind(connections_path()), vault_kind_t::MACHINE_KEYED);
    EXPECT_FALSE(master_password_set);
}

// ---- Unlock ---------------------------------------------------------------------------------------

TEST_F(ConnectionDialogs, UnlockRetriesUntilTheRightPassword) {
    saved("c-3", zevod::engine_t::POSTGRES);
    vault_key = derive_vault_key("sesame open", 1000, false);
    ASSERT_TRUE(save_connections(true).ok);
    reset_connection_store();
    connection_sessions.clear();

    init_connection_dialogs(k.ui);
    settle();
    ASSERT_EQ(top(), vuzar::p_id(UNLOCK_DIALOG_ID));
    EXPECT_EQ(k.ui.input.focus_id, vuzar::p_id("conns/unlock_pw"));
    vuzar::edit_set_text(unlock_password, "sesame");
    press_button("conns/unlock_buttons", 0);
    EXPECT_EQ(unlock_error, "Wrong password. Try again.");
    EXPECT_EQ(unlock_password.select_from, 0);
    EXPECT_EQ(unlock_password.caret, 6) << "the whole password is selected";
    EXPECT_FALSE(connections_loaded);

    vuzar::edit_set_text(unlock_password, "sesame open");
    k.key(vuzar::KEY_ENTER);  // Enter in the field unlocks like the button
    settle();
    EXPECT_TRUE(connections_loaded && master_password_set && vault_key_ready);
    EXPECT_EQ(connected, std::vector<std::string>{"c-3"});
    EXPECT_EQ(unlock_password.bytes, "");
    EXPECT_TRUE(k.ui.input.layers.empty());
}

TEST_F(ConnectionDialogs, SkipLeavesTheConnectionsLocked) {
    ASSERT_TRUE(write_vault(connections_path(), derive_vault_key("pw", 1000, false), "serial: 1\n").ok);
    init_connection_dialogs(k.ui);
    settle();
    vuzar::edit_set_text(unlock_password, "half typed");
    press_button("conns/unlock_buttons", 1);
    EXPECT_EQ(toasts(), std::vector<std::string>{"Connections stay locked this session"});
    EXPECT_EQ(unlock_password.bytes, "");
    EXPECT_FALSE(connections_loaded);
    EXPECT_TRUE(k.ui.input.layers.empty());
}

// ---- The form, removal and the chooser -----------------------------------------------------------

TEST_F(ConnectionDialogs, EditingKeepsTheTableCacheUnlessTheTargetMoved) {
    connection_session_t& c = saved("c-5", zevod::engine_t::MARIADB);
    const std::string cache = table_cache_path(settings_dir(), "c-5");
    fs::create_directories(fs::path(cache).parent_path());
    vornel_test::put(cache, "cached");

    open_edit_connection(k.ui, c);
    settle();
    vuzar::edit_set_text(connection_fields.password, "new pw");
    settle();
    press_button("conns/edit_buttons", 0);
    EXPECT_EQ(toasts(), std::vector<std::string>{"Updated Shop"});
    EXPECT_TRUE(fs::exists(cache)) << "a new password keeps the cache";
    EXPECT_EQ(c.target.password, "new pw");
    EXPECT_EQ(connection_fields.password.bytes, "") << "the password leaves the form";

    open_edit_connection(k.ui, c);
    vuzar::edit_set_text(connection_fields.port, "3307");
    settle();
    press_button("conns/edit_buttons", 0);
    EXPECT_FALSE(fs::exists(cache)) << "another port is another server";
    EXPECT_EQ(c.target.port, 3307);
    machine_vault_t opened = open_machine_vault(connections_path());
    ASSERT_TRUE(opened.ok);
    EXPECT_NE(opened.text.find("3307"), std::string::npos);
}

TEST_F(ConnectionDialogs, RemovalDropsTheConnectionFromTheVault) {
    connection_session_t& c = saved("c-6", zevod::engine_t::MARIADB);
    open_remove_connection(k.ui, c);
    settle();
    press_button(REMOVE_BOX_ID, 1);  // Cancel
    EXPECT_EQ(connection_sessions.size(), 1u);
    open_remove_connection(k.ui, *connection_sessions[0]);
    settle();
    press_button(REMOVE_BOX_ID, 0);
    EXPECT_TRUE(connection_sessions.empty());
    machine_vault_t opened = open_machine_vault(connections_path());
    ASSERT_TRUE(opened.ok);
    EXPECT_EQ(opened.text.find("c-6"), std::string::npos);
}

TEST_F(ConnectionDialogs, ChooserTicksWhatIsListedAndNoneListsNothing) {
    connection_session_t& c = saved("c-7", zevod::engine_t::MYSQL);
    c.server_databases = {"shop", "mysql", "sys"};
    open_database_chooser(k.ui, c);
    settle();
    EXPECT_EQ(database_chooser.listed, (std::deque<bool>{true, false, false}));
    press(vuzar::p_id("conns/db_none"));
    press_button("conns/db_buttons", 0);
    EXPECT_TRUE(c.chose_databases);
    EXPECT_TRUE(c.databases.empty());
    EXPECT_TRUE(k.ui.input.layers.empty());

    // A server list that changes while the chooser is open closes it without applying.
    open_database_chooser(k.ui, c);
    settle();
    press(vuzar::p_id("conns/db_all"));
    c.server_databases.push_back("new");
    settle();
    EXPECT_TRUE(k.ui.input.layers.empty());
    EXPECT_TRUE(c.databases.empty());
}

// ---- The test -------------------------------------------------------------------------------------

TEST_F(ConnectionDialogs, ClosingTheFormDuringATestInterruptsItsRecord) {
    // A server that accepts and then says nothing: the login waits.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);

    open_add_connection(k.ui);
    vuzar::edit_set_text(connection_fields.host, "127.0.0.1");
    vuzar::edit_set_text(connection_fields.port, std::to_string(ntohs(address.sin_port)));
    settle();
    press(vuzar::p_id("conns/test"));
    EXPECT_EQ(connection_form.test_state, connection_test_state_t::RUNNING);
    ASSERT_FALSE(activity_records.empty());
    activity_record_t& record = *activity_records.back();
    EXPECT_EQ(record.action, "Test connection");
    EXPECT_EQ(record.connection_name, "Unsaved connection");
    EXPECT_LT(record.request_id, 0) << "an app-side request id";
    press_button("conns/edit_buttons", 1);  // Cancel
    EXPECT_EQ(record.status, activity_status_t::INTERRUPTED);
    EXPECT_EQ(record.error, TEST_CLOSED);
    EXPECT_EQ(connection_form.test_state, connection_test_state_t::NONE);
    ::close(listener);
}

// ---- Secrets ------------------------------------------------------------------------------------

// The five forms a pasted connection string takes; the password stands between `before` and
// `after`.
struct pasted_form_t {
    const char* name;
    const char* before;
    const char* after;
};
constexpr pasted_form_t PASTED_FORMS[] = {
    {"URL", "postgresql://ann:", "@db1:5433/shop?sslmode=require"},
    {"JDBC", "jdbc:sqlserver://db1:1433;databaseName=shop;user=ann;password=", ";encrypt=true"},
    {"ADO.NET", "Server=db1,1433;Database=shop;User Id=ann;Password=", ";Encrypt=true"},
    {"ODBC", "Driver={ODBC Driver 18 for SQL Server};Server=db1;Uid=ann;Pwd={", "};Database=shop"},
    {"blank-separated", "host=db1 port=5433 user=ann password=", " dbname=shop"},
};

// Every field of the dialog; the file field shows only for an engine whose database is a file.
struct pasted_field_t {
    const char* id;
    vuzar::edit_t* edit;
    bool file_engine;
};
const pasted_field_t PASTED_FIELDS[] = {
    {"conns/name", &connection_fields.name, false},
    {"conns/host", &connection_fields.host, false},
    {"conns/port", &connection_fields.port, false},
    {"conns/user", &connection_fields.user, false},
    {"conns/password", &connection_fields.password, false},
    {"conns/database", &connection_fields.database, false},
    {"conns/file", &connection_fields.file, true},
    {"conns/connection_string", &connection_fields.connection_string, false},
};

// A connection string pasted into the host or user field, in every form, is refused before
// anything is tried: Test connection and Connect are off, and pressed anyway they start no test,
// record no activity, and add, connect and save no connection, so its password reaches no
// Activity record, no connection's name or target, the sources tree and no vault. A host typed
// over it lets the form go on.
TEST_F(ConnectionDialogs, AConnectionStringInTheHostOrUserFieldIsRefusedBeforeAnythingIsTried) {
    const std::string password = "pw-Zq8!refused-in-the-field";
    connections_loaded = true;
    const size_t records = activity_records.size();
    struct field_t {
        const char* id;
        vuzar::edit_t* edit;
        const char* fixed;
    };
    const field_t fields[] = {{"conns/host", &connection_fields.host, "db1"},
                              {"conns/user", &connection_fields.user, "ann"}};
    for (const field_t& field : fields) {
        for (const pasted_form_t& form : PASTED_FORMS) {
            SCOPED_TRACE(std::string(field.id) + ", " + form.name);
            open_add_connection(k.ui);
            vuzar::edit_set_text(*field.edit, std::string(form.before) + password + form.after);
            settle();
            EXPECT_EQ(form_target(connection_form).error, STRING_IN_FIELD_ERROR);
            const vuzar::control_t* test = vuzar::p_control(k.ui.input, vuzar::p_id("conns/test"));
            ASSERT_NE(test, nullptr);
            EXPECT_FALSE(test->enabled);
            EXPECT_FALSE(footer_enabled("conns/edit_buttons", 0));
            k.click(test->rect.x + test->rect.w / 2, test->rect.y + test->rect.h / 2);
            start_connection_test(connection_form);
            save_connection_form(k.ui, connection_form);
            settle();
            EXPECT_EQ(connection_form.test_state, connection_test_state_t::NONE);
            EXPECT_TRUE(p_connection_form_open(k.ui)) << "the form stays open with the field to mend";
            EXPECT_EQ(activity_records.size(), records);
            EXPECT_TRUE(connection_sessions.empty());
            EXPECT_TRUE(connected.empty());
            EXPECT_FALSE(fs::exists(connections_path()));

            vuzar::edit_set_text(*field.edit, field.fixed);
            settle();
            EXPECT_EQ(form_target(connection_form).error, "");
            EXPECT_TRUE(footer_enabled("conns/edit_buttons", 0));
            press_button("conns/edit_buttons", 1);  // Cancel
        }
    }
}

// A connection string pasted into any field of the dialog, in every form, with letters typed after
// the paste and after the dialog closed, leaves no copy of its password, nor of the whole string,
// in memory once the dialog is closed: every buffer a field, its undo history, the form's reading
// of the string or a target made from the fields held was wiped before it was freed. The
// passwords are long enough to live outside the string objects; the scan looks for tails, as the
// sanitizer's allocator writes its own records over the head of a freed block. Every case's
// password ends alike and begins with letters of its own: a scan after each case for the tail
// they share names the case that left a copy, and one scan for each form's tail of the whole
// string follows the last case.
TEST_F(ConnectionDialogs, NoCopyOfAPastedConnectionStringOutlivesTheDialog) {
    const std::string shared = test::shifted("pw-Zq8!known-to-this-test-only-and-long-enough-for-a-tail-check");
    const std::string password_tail = shared.substr(shared.size() - 24);
    auto whole_tail = [&](const pasted_form_t& form) {
        return shared.substr(shared.size() - 12) + test::shifted(form.after);
    };
    size_t number = 0;  // of the case, in its password's own letters
    connections_loaded = true;
    vuzar::script_run().running = true;  // the run's clipboard, never the system's
    int64_t password_copies = 0;
    for (const pasted_field_t& field : PASTED_FIELDS) {
        for (const pasted_form_t& form : PASTED_FORMS) {
            SCOPED_TRACE(std::string(field.id) + ", " + form.name);  // never the text: it holds the password
            {
                std::string password;  // put together in place: a sum of strings would leave copies behind
                password.reserve(100);
                password.push_back(static_cast<char>('A' + number / 26));
                password.push_back(static_cast<char>('a' + number % 26));
                password.append(shared);
                for (size_t c = 2; c < password.size(); c++) password[c] = static_cast<char>(password[c] - 1);
                std::string text;
                text.reserve(200);
                text.append(form.before).append(password).append(form.after);
                vuzar::script_set_clipboard(text);
                vuzar::edit_wipe(password);
                vuzar::edit_wipe(text);
            }
            open_add_connection(k.ui);
            if (field.file_engine) connection_form.engine = zevod::engine_t::SQLITE;
            if (field.id == std::string_view("conns/connection_string")) connection_form.string_shown = true;
            settle();
            auto key = [&](uint32_t code, uint8_t modifiers = 0) {
                k.key(code, modifiers);
                k.frame();
            };
            auto type = [&](std::u32string_view letters) {
                for (char32_t letter : letters) {
                    vuzar::platform_event_t typed;
                    typed.kind = vuzar::platform_event_kind_t::TEXT;
                    typed.character = letter;
                    vuzar::platform_add_event(typed);
                    k.frame();
                }
            };
            press(vuzar::p_id(field.id));
            key('V', vuzar::MOD_CTRL);
            type(U"xy");
            // Typed in front of it, pasted again behind it, undone and redone, partly deleted:
            // the field's buffer grows and its undo history joins, splits and drops steps.
            key(vuzar::KEY_HOME);
            type(U"w");
            key(vuzar::KEY_END);
            key('V', vuzar::MOD_CTRL);
            key('Z', vuzar::MOD_CTRL);
            key('Z', vuzar::MOD_CTRL | vuzar::MOD_SHIFT);
            for (int n = 0; n < 3; n++) key(vuzar::KEY_BACKSPACE);
            EXPECT_GT(field.edit->bytes.size(), 200u) << "both pastes stand in the field";
            if (number % 2 == 0) {
                press_button("conns/edit_buttons", 1);  // Cancel
            } else {
                // The first Escape puts back the field's text before the paste, the next closes.
                for (int n = 0; n < 3 && p_connection_form_open(k.ui); n++) key(vuzar::KEY_ESCAPE);
            }
            settle();
            EXPECT_FALSE(p_connection_form_open(k.ui));
            type(U"z");
            vuzar::edit_wipe(vuzar::script_run().clipboard);
            int64_t copies = test::copies_in_memory(password_tail);
            EXPECT_EQ(copies, password_copies) << "copies of the password";
            password_copies = copies;
            number++;
        }
    }
    vuzar::script_run().running = false;
    EXPECT_EQ(password_copies, 0);
    for (const pasted_form_t& form : PASTED_FORMS)
        EXPECT_EQ(test::copies_in_memory(whole_tail(form)), 0) << "copies of the whole string, " << form.name;
}

// The vault's dialogs, the same way: a master password pasted into each of their fields, typed
// after, tried wrong, set or given up, leaves no copy once its dialog is closed.
TEST_F(ConnectionDialogs, NoCopyOfAPastedMasterPasswordOutlivesItsDialog) {
    const std::string shared = test::shifted("master-Wv3?known-to-this-test-only-and-never-pasted-anywhere-else");
    const std::string tail = shared.substr(shared.size() - 24);
    const size_t password_size = shared.size() + 1;
    vuzar::script_run().running = true;  // the run's clipboard, never the system's
    auto paste_into = [&](std::string_view field, char own) {
        std::string password;  // put together in place, unshifted only here
        password.reserve(100);
        password.push_back(own);
        password.append(shared);
        for (size_t c = 1; c < password.size(); c++) password[c] = static_cast<char>(password[c] - 1);
        vuzar::script_set_clipboard(password);
        vuzar::edit_wipe(password);
        press(vuzar::p_id(field));
        k.key('V', vuzar::MOD_CTRL);
        k.frame();
        vuzar::platform_event_t typed;
        typed.kind = vuzar::platform_event_kind_t::TEXT;
        typed.character = U'x';
        vuzar::platform_add_event(typed);
        k.frame();
        vuzar::edit_wipe(vuzar::script_run().clipboard);
        const vuzar::control_t* c = vuzar::p_control(k.ui.input, vuzar::p_id(field));
        ASSERT_TRUE(c && c->memory);
        EXPECT_GE(static_cast<vuzar::edit_t*>(c->memory)->bytes.size(), password_size + 1) << field;
    };

    // Unlocking: a wrong try, then Skip.
    sealed("c-5", "sesame open");
    reset_connection_store();
    connection_sessions.clear();
    init_connection_dialogs(k.ui);
    settle();
    ASSERT_EQ(top(), vuzar::p_id(UNLOCK_DIALOG_ID));
    paste_into("conns/unlock_pw", 'a');
    press_button("conns/unlock_buttons", 0);
    EXPECT_EQ(unlock_error, "Wrong password. Try again.");
    paste_into("conns/unlock_pw", 'b');
    press_button("conns/unlock_buttons", 1);
    settle();
    EXPECT_TRUE(k.ui.input.layers.empty());
    EXPECT_EQ(test::copies_in_memory(tail), 0) << "unlocking";

    // Changing: a wrong current password, then closed.
    reset_connection_store();
    sealed("c-6", "old password");
    open_master_password(k.ui);
    settle();
    paste_into("conns/current_pw", 'c');
    paste_into("conns/create_pw", 'd');
    paste_into("conns/repeat_pw", 'd');
    press_button("conns/create_buttons", 0);
    EXPECT_EQ(master_error, "The current password is wrong.");
    k.key(vuzar::KEY_ESCAPE);
    settle();
    k.key(vuzar::KEY_ESCAPE);
    settle();
    EXPECT_TRUE(k.ui.input.layers.empty());
    EXPECT_EQ(test::copies_in_memory(tail), 0) << "a wrong current password";

    // Adding one: set from the pasted password.
    master_password_set = vault_key_ready = false;
    open_master_password(k.ui);
    settle();
    paste_into("conns/create_pw", 'e');
    paste_into("conns/repeat_pw", 'e');
    press_button("conns/create_buttons", 0);
    settle();
    EXPECT_TRUE(master_password_set);
    EXPECT_TRUE(k.ui.input.layers.empty());
    EXPECT_EQ(test::copies_in_memory(tail), 0) << "a password set";
    vuzar::script_run().running = false;
}

}  // namespace connection_dialogs_test
