// A small SQL Server for the app's UI scripts ("@tds"): a loopback TDS listener, hosted by the
// runner for the whole run, that takes any number of connections (one thread each), logs any
// login in, and answers each batch by its text from one fixed catalog: a database "shop" with
// dbo.users (id, name) and dbo.orders (id, user_id -> users.id, total), beside master. Row reads
// of a table answer two rows; any other statement answers "1 row affected". Every batch text it
// received is kept, in order, for the runner's checks.
//
// When the script made a SQLite database at the server's data path (${files}/tds.db), every batch
// beyond the engine's own statements and the catalog runs on it instead: a set per statement with
// columns declared INTEGER or INT as int and the others as nvarchar, a row count per statement,
// and SQLite's refusal as error 50000 (the batch stops there).
#pragma once

#include <poll.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/tds_peer.h"
#include "support/loopback.h"
#include "zevod/engines/mssql/mssql_protocol.h"

namespace test {

class script_tds_server_t {
  public:
    // A wanted port of 0 takes a free one; a taken wanted port leaves port() 0.
    explicit script_tds_server_t(std::string data_path = {}, int wanted_port = 0)
        : listener_("127.0.0.1", wanted_port), data_path_(std::move(data_path)), thread_([this] { listen(); }) {}
    ~script_tds_server_t() {
        stop_ = true;
        thread_.join();
        for (std::thread& t : sessions_) t.join();
    }
    int port() const { return listener_.port; }
    // The text of every batch received so far, in order.
    std::vector<std::string> batches() {
        std::lock_guard<std::mutex> lock(mutex_);
        return batches_;
    }

  private:
    using cell_t = std::optional<std::string>;
    static constexpr uint8_t DONE = 0xFD;
    static constexpr uint8_t BATCH = 1, ATTENTION = 6, LOGIN = 16, PRELOGIN = 18;

    loopback_listener_t listener_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> batches_;
    std::vector<std::thread> sessions_;  // touched by the listening thread only until the join
    std::string data_path_;              // the SQLite database that answers, when the script made it
    std::thread thread_;

    void listen() {
        while (!stop_) {
            int fd = listener_.accept_one(100);
            if (fd >= 0) sessions_.emplace_back([this, fd] { serve(fd); });
        }
    }

    // One message (its packets joined); false when the client went.
    bool read_message(int fd, uint8_t& type, std::string& payload) {
        payload.clear();
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            while (poll(&p, 1, 100) == 0)
                if (stop_) return false;
            uint8_t header[8];
            if (!recv_exact(fd, header, 8)) return false;
            const size_t length = static_cast<size_t>(header[2] << 8 | header[3]);
            if (length < 8) return false;
            std::string piece(length - 8, '\0');
            if (!recv_exact(fd, piece.data(), piece.size())) return false;
            type = header[0];
            payload += piece;
            if (header[1] & 1) return true;
        }
    }
    static void send_reply(int fd, const std::string& payload) {
        constexpr size_t PIECE = 4096 - 8;
        std::string wire;
        size_t at = 0;
        do {
            const size_t n = std::min(PIECE, payload.size() - at);
            const bool end = at + n == payload.size();
            const uint8_t header[8] = {4,
                                       static_cast<uint8_t>(end ? 1 : 0),
                                       static_cast<uint8_t>((n + 8) >> 8),
                                       static_cast<uint8_t>(n + 8),
                                       0,
                                       53,
                                       1,
                                       0};
            wire.append(reinterpret_cast<const char*>(header), 8);
            wire.append(payload, at, n);
            at += n;
        } while (at < payload.size());
        send_exact(fd, wire.data(), wire.size());
    }

    void serve(int fd) {
        std::string database = "master";
        uint8_t type = 0;
        for (std::string payload; read_message(fd, type, payload);) {
            if (type == PRELOGIN) {
                // VERSION, then ENCRYPTION "not supported": the session stays plain.
                send_reply(fd, std::string("\x00\x00\x0B\x00\x06\x01\x00\x11\x00\x01\xFF", 11) +
                                   std::string("\x10\x00\x03\xE8\x00\x00\x02", 7));
            } else if (type == LOGIN) {
                const std::string wanted = login_database(payload);
                if (!wanted.empty()) database = wanted;
                send_reply(fd, envchange(1, b_varchar(database), b_varchar("")) + loginack(16, 0, 1000) +
                                   envchange(4, b_varchar("4096"), b_varchar("4096")) + done(DONE, 0, 0));
            } else if (type == ATTENTION) {
                send_reply(fd, done(DONE, 0x20, 0));
            } else if (type == BATCH && payload.size() >= 4) {
                // ALL_HEADERS first: its total length leads it.
                const size_t headers = static_cast<uint8_t>(payload[0]) | static_cast<uint8_t>(payload[1]) << 8 |
                                       static_cast<uint8_t>(payload[2]) << 16 |
                                       static_cast<size_t>(static_cast<uint8_t>(payload[3])) << 24;
                std::string text;
                zevod::decode_utf16(std::string_view(payload).substr(std::min(headers, payload.size())), text);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    batches_.push_back(text);
                }
                send_reply(fd, answer(text, database, data_path_));
            } else {
                send_reply(
                    fd, message_token(true, 102, 15, "This test server takes SQL batches only.", 1) + done(DONE, 2, 0));
            }
        }
        ::close(fd);
    }

    // The database a LOGIN7 message asks for (its offset and length in characters at byte 68).
    static std::string login_database(const std::string& login) {
        if (login.size() < 72) return {};
        const size_t offset = static_cast<uint8_t>(login[68]) | static_cast<uint8_t>(login[69]) << 8;
        const size_t length = static_cast<uint8_t>(login[70]) | static_cast<uint8_t>(login[71]) << 8;
        if (offset + 2 * length > login.size()) return {};
        std::string name;
        zevod::decode_utf16(std::string_view(login).substr(offset, 2 * length), name);
        return name;
    }

    // A row set of nvarchar columns (int where the name starts with '#'); nullopt is NULL.
    static std::string row_set(const std::vector<std::string>& names, const std::vector<std::vector<cell_t>>& rows,
                               uint16_t status = 0x11) {
        std::vector<std::string> columns;
        for (const std::string& n : names)
            columns.push_back(n[0] == '#' ? column(int_type(), n.substr(1)) : column(nvarchar_type(), n));
        std::string out = colmetadata(columns);
        for (const auto& r : rows) {
            std::vector<std::string> values;
            for (size_t i = 0; i < r.size(); i++) {
                const bool number = names[i][0] == '#';
                if (!r[i])
                    values.push_back(number ? std::string(1, '\0') : null_nvarchar());
                else
                    values.push_back(number ? int_value(std::stoi(*r[i])) : nvarchar_value(*r[i]));
            }
            out += row(values);
        }
        return out + done(DONE, status, rows.size());
    }
    static bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

    // The catalog batch: one set per statement, in the order the reader takes them.
    static std::string catalog(bool shop) {
        using rows_t = std::vector<std::vector<cell_t>>;
        const rows_t tables = {{"dbo", "orders", "2"}, {"dbo", "users", "2"}};
        const rows_t columns = {
            {"dbo", "orders", "id", "int", "4", "10", "0", "0", "1", "", "", "", "", "0", ""},
            {"dbo", "orders", "user_id", "int", "4", "10", "0", "1", "0", "", "", "", "", "0", ""},
            {"dbo", "orders", "total", "decimal", "9", "10", "2", "1", "0", "", "", "", "", "0", ""},
            {"dbo", "users", "id", "int", "4", "10", "0", "0", "1", "", "", "", "", "0", ""},
            {"dbo", "users", "name", "nvarchar", "80", "0", "0", "1", "0", "", "", "SQL_Latin1_General_CP1_CI_AS", "",
             "0", ""}};
        const rows_t keys = {{"dbo", "orders", "id", "1", "1", "PK_orders", "1", "0", "0"},
                             {"dbo", "users", "id", "1", "1", "PK_users", "1", "0", "0"}};
        const rows_t foreign_keys = {
            {"dbo", "orders", "user_id", "dbo", "users", "id", "FK_orders_users", "NO_ACTION", "NO_ACTION"}};
        std::string out = row_set({"s", "t", "#n"}, shop ? tables : rows_t{});
        out += row_set({"s", "t", "c", "ty", "len", "p", "sc", "#nul", "#ai", "u", "x", "col", "dn", "#ix", "g"},
                       shop ? columns : rows_t{});
        out += row_set({"s", "t", "c", "#pk", "#n", "k", "#at", "#f", "#pl"}, shop ? keys : rows_t{});
        out += row_set({"s", "t", "c", "rs", "rt", "rc", "fk", "del", "upd"}, shop ? foreign_keys : rows_t{});
        out += row_set({"#te", "#ce"}, {{"0", "0"}});
        out += row_set({"s", "f"}, {});
        out += row_set({"s", "t", "c", "i", "#at", "#n"}, {}, 0x10);
        return out;
    }

    // One statement's part of a reply: its tokens before the DONE, and the DONE's status and count.
    struct part_t {
        std::string tokens;
        uint16_t status = 0;
        uint64_t count = 0;
    };

    static bool integer_column(sqlite3_stmt* statement, int c) {
        const char* declared = sqlite3_column_decltype(statement, c);
        const std::string type = declared ? declared : "";
        return type == "INTEGER" || type == "INT" || type == "integer" || type == "int";
    }

    static part_t run_statement(sqlite3* db, sqlite3_stmt* statement) {
        const int columns = sqlite3_column_count(statement);
        part_t part;
        if (columns > 0) {
            std::vector<std::string> meta;
            for (int c = 0; c < columns; c++)
                meta.push_back(column(integer_column(statement, c) ? int_type() : nvarchar_type(),
                                      sqlite3_column_name(statement, c)));
            part.tokens = colmetadata(meta);
        }
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            std::vector<std::string> values;
            for (int c = 0; c < columns; c++) {
                const bool null = sqlite3_column_type(statement, c) == SQLITE_NULL;
                if (integer_column(statement, c)) {
                    values.push_back(null ? std::string(1, '\0') : int_value(sqlite3_column_int(statement, c)));
                } else {
                    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                    values.push_back(null ? null_nvarchar() : nvarchar_value(text ? text : ""));
                }
            }
            part.tokens += row(values);
            part.count++;
        }
        if (step != SQLITE_DONE) return {message_token(true, 50000, 16, sqlite3_errmsg(db), 1), 2, 0};
        if (columns > 0) {
            part.status = 0x10;
        } else if (sqlite3_stmt_readonly(statement) == 0) {
            part.status = 0x10;
            part.count = static_cast<uint64_t>(sqlite3_changes(db));
        }
        return part;
    }

    // The reply to a batch run on the SQLite database: each statement's set or count in turn.
    static std::string run_on_sqlite(const std::string& path, const std::string& sql) {
        std::vector<part_t> parts;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            parts.push_back({message_token(true, 50000, 16, "The test server's database does not open.", 1), 2, 0});
        const char* at = sql.c_str();
        const char* end = at + sql.size();
        while (at < end && (parts.empty() || parts.back().status != 2)) {
            sqlite3_stmt* statement = nullptr;
            const char* rest = nullptr;
            if (sqlite3_prepare_v2(db, at, static_cast<int>(end - at), &statement, &rest) != SQLITE_OK) {
                parts.push_back({message_token(true, 50000, 16, sqlite3_errmsg(db), 1), 2, 0});
                break;
            }
            at = rest;
            if (statement == nullptr) continue;  // only blanks or a comment were left
            parts.push_back(run_statement(db, statement));
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        if (parts.empty()) parts.push_back({});
        // Every DONE but the last says more follow.
        std::string reply;
        for (size_t i = 0; i < parts.size(); i++)
            reply +=
                parts[i].tokens +
                done(DONE, static_cast<uint16_t>(parts[i].status | (i + 1 < parts.size() ? 1 : 0)), parts[i].count);
        return reply;
    }

    static std::string answer(const std::string& text, std::string& database, const std::string& data_path) {
        if (text == "SELECT @@OPTIONS") return options_reply(0x28);
        if (has(text, "FROM sys.dm_exec_sessions WHERE session_id = @@SPID")) return session_start_reply();
        if (has(text, "FROM sys.databases"))
            return row_set({"name"}, {{"master"}, {"model"}, {"msdb"}, {"shop"}, {"tempdb"}});
        if (has(text, "SCHEMA_NAME()")) return row_set({"s"}, {{"dbo"}});
        if (has(text, "FROM sys.tables t JOIN sys.schemas")) return catalog(database == "shop");
        if (text.rfind("USE ", 0) == 0) {
            const std::string name = text.substr(4);
            const std::string bare = name.size() > 2 && name.front() == '[' ? name.substr(1, name.size() - 2) : name;
            const std::string old = database;
            database = bare;
            return envchange(1, b_varchar(bare), b_varchar(old)) + done(DONE, 0, 0);
        }
        if (has(text, "@@TRANCOUNT")) return row_set({"#n"}, {{"0"}});
        if (!data_path.empty() && std::filesystem::exists(data_path)) return run_on_sqlite(data_path, text);
        if (has(text, "FROM [orders]") || has(text, "FROM orders"))
            return row_set({"#id", "#user_id", "total"}, {{"1", "1", "19.90"}, {"2", "2", "5.00"}});
        if (has(text, "FROM [users]") || has(text, "FROM users"))
            return row_set({"#id", "name"}, {{"1", "Ann"}, {"2", "Bob"}});
        return done(DONE, 0x10, 1);
    }
};

}  // namespace test
