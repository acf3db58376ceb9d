// The rows of ENGINES. Each field is one line of a grid with a column per engine, in engine_t
// order (MariaDB, MySQL, PostgreSQL, SQL Server, SQLite); long texts take a line per engine.
// The table is made at compile time (constinit), so it is ready before any code runs and no
// thread ever sees it half-made.
//
// Index:
//   1. Word lists and records that rows point at (column types last)
//   2. Lexical rules
//   3. The rows: identity, types and constraints, transactions, connection strings, names,
//      SQL texts, literals, type tables, activity and catalog fragments, prepared transactions
//   4. Server versions and engine detection
#include "zevod/engine.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <type_traits>

#include "base/ascii.h"
#include "zevod/same_rules.h"

namespace zevod {
namespace {

using enum engine_t;

// put(field, engine, mariadb, mysql, postgres, mssql, sqlite): the value of this engine's column.
template <typename T>
constexpr void put(T& field, engine_t e, std::type_identity_t<T> mariadb, std::type_identity_t<T> mysql,
                   std::type_identity_t<T> postgres, std::type_identity_t<T> mssql, std::type_identity_t<T> sqlite) {
    switch (e) {
        case MARIADB:
            field = mariadb;
            break;
        case MYSQL:
            field = mysql;
            break;
        case POSTGRES:
            field = postgres;
            break;
        case MSSQL:
            field = mssql;
            break;
        case SQLITE:
            field = sqlite;
            break;
    }
}

template <size_t N>
constexpr std::array<std::string_view, N + 1> with_word(const std::string_view (&words)[N], std::string_view word) {
    std::array<std::string_view, N + 1> out{};
    for (size_t i = 0; i < N; i++) out[i] = words[i];
    out[N] = word;
    return out;
}

constexpr server_version_t V(int64_t major, int64_t minor, int64_t patch) {
    return {major, minor, patch};
}
constexpr server_version_t NEVER = VERSION_NEVER;
constexpr server_version_t ALWAYS = VERSION_ALWAYS;
constexpr word_list_t NONE = {};
constexpr protocol_t P_MARIADB = protocol_t::MARIADB, P_POSTGRES = protocol_t::POSTGRES, P_MSSQL = protocol_t::MSSQL,
                     P_SQLITE = protocol_t::SQLITE;

// =============================================================================================
// 1. Word lists and records that rows point at
// =============================================================================================

constexpr std::string_view SQLITE_EXTENSIONS[] = {"db", "sqlite", "sqlite3"};
constexpr std::string_view MSSQL_COMPUTED_ONLY[] = {"rowversion"};

constexpr constraint_kind_t PRIMARY_UNIQUE[] = {constraint_kind_t::PRIMARY, constraint_kind_t::UNIQUE};
constexpr constraint_kind_t PRIMARY_UNIQUE_FOREIGN[] = {constraint_kind_t::PRIMARY, constraint_kind_t::UNIQUE,
                                                        constraint_kind_t::FOREIGN};
constexpr constraint_kind_t PRIMARY_ONLY[] = {constraint_kind_t::PRIMARY};

constexpr std::string_view MARIADB_SCHEMES[] = {"mariadb"};
constexpr std::string_view MYSQL_SCHEMES[] = {"mysql"};
constexpr std::string_view POSTGRES_SCHEMES[] = {"postgres", "postgresql"};
constexpr std::string_view MSSQL_SCHEMES[] = {"sqlserver", "mssql"};
constexpr std::string_view MSSQL_JDBC[] = {"sqlserver"};

constexpr std::string_view MARIADB_DRIVERS[] = {"maria"};
constexpr std::string_view MYSQL_DRIVERS[] = {"mysql"};
constexpr std::string_view POSTGRES_DRIVERS[] = {"postgres"};
constexpr std::string_view MSSQL_DRIVERS[] = {"sql server"};

constexpr std::string_view MARIADB_SYSTEM_DATABASES[] = {"information_schema", "performance_schema", "mysql", "sys"};
constexpr std::string_view MSSQL_SYSTEM_DATABASES[] = {"master", "tempdb", "model", "msdb"};
constexpr std::string_view SQLITE_SYSTEM_DATABASES[] = {"temp"};

// Statements that end, or may end, a transaction.
constexpr std::string_view MARIADB_TRANSACTION_END[] = {"COMMIT", "CALL", "EXECUTE"};
constexpr std::string_view POSTGRES_TRANSACTION_END[] = {"COMMIT", "END", "CALL", "DO"};
constexpr std::string_view SQLITE_TRANSACTION_END[] = {"COMMIT", "END", "RELEASE"};
constexpr std::string_view MARIADB_IMPLICIT_COMMIT[] = {
    "CREATE", "ALTER",    "DROP",   "TRUNCATE", "RENAME",  "GRANT",     "REVOKE",  "LOCK",
    "UNLOCK", "LOAD",     "START",  "BEGIN",    "STOP",    "CHANGE",    "RESET",   "FLUSH",
    "CHECK",  "OPTIMIZE", "REPAIR", "CACHE",    "INSTALL", "UNINSTALL", "SHUTDOWN"};
constexpr std::string_view MARIADB_IMPLICIT_COMMIT_MORE[] = {"ANALYZE", "PASSWORD", "autocommit"};

// Words that mark SQL holding a password ("*" is any run of characters).
constexpr std::string_view MARIADB_PASSWORD_WORDS[] = {"IDENTIFIED", "AES_ENCRYPT", "AES_DECRYPT", "DES_ENCRYPT",
                                                       "DES_DECRYPT"};
constexpr std::string_view POSTGRES_PASSWORD_WORDS[] = {"pgp_pub_decrypt", "pgp_sym_*"};
constexpr std::string_view MSSQL_PASSWORD_WORDS[] = {"sp_addlinkedsrvlogin", "sp_addlogin", "sp_password",
                                                     "*PASSPHRASE*"};

// clang-format off
constexpr session_state_word_t MARIADB_STATE_WORDS[] = {
    // word                           state                          clears
    {"GET_LOCK",                      session_state::NAMED_LOCKS,    false},
    {"RELEASE_ALL_LOCKS",             session_state::NAMED_LOCKS,    true},
};
constexpr session_state_word_t POSTGRES_STATE_WORDS[] = {
    {"pg_advisory_lock",              session_state::NAMED_LOCKS,    false},
    {"pg_advisory_lock_shared",       session_state::NAMED_LOCKS,    false},
    {"pg_try_advisory_lock",          session_state::NAMED_LOCKS,    false},
    {"pg_try_advisory_lock_shared",   session_state::NAMED_LOCKS,    false},
    {"pg_advisory_unlock_all",        session_state::NAMED_LOCKS,    true},
};
constexpr session_state_word_t MSSQL_STATE_WORDS[] = {
    {"sp_getapplock",                 session_state::NAMED_LOCKS,    false},
    {"sp_setapprole",                 session_state::IDENTITY,       false},
    {"sp_set_session_context",        session_state::VARIABLES,      false},
    {"sp_prepare",                    session_state::PREPARED,       false},
    {"sp_prepexec",                   session_state::PREPARED,       false},
    {"sp_cursorprepare",              session_state::PREPARED,       false},
    {"sp_cursorprepexec",             session_state::PREPARED,       false},
    {"sp_cursoropen",                 session_state::CURSORS,        false},
};
// clang-format on

constexpr std::string_view SQLITE_OFF_WORDS[] = {"OFF", "0", "FALSE", "NO"};
constexpr std::string_view SQLITE_ON_WORDS[] = {"ON", "1", "TRUE", "YES"};

// Reserved words: upper case, searched linearly, so their order carries no meaning.
constexpr std::string_view MARIADB_RESERVED[] = {
    "ACCESSIBLE",
    "ADD",
    "ALL",
    "ALTER",
    "ANALYZE",
    "AND",
    "AS",
    "ASC",
    "ASENSITIVE",
    "BEFORE",
    "BETWEEN",
    "BIGINT",
    "BINARY",
    "BLOB",
    "BOTH",
    "BY",
    "CALL",
    "CASCADE",
    "CASE",
    "CHANGE",
    "CHAR",
    "CHARACTER",
    "CHECK",
    "COLLATE",
    "COLUMN",
    "CONDITION",
    "CONSTRAINT",
    "CONTINUE",
    "CONVERT",
    "CREATE",
    "CROSS",
    "CUBE",
    "CUME_DIST",
    "CURRENT_DATE",
    "CURRENT_ROLE",
    "CURRENT_TIME",
    "CURRENT_TIMESTAMP",
    "CURRENT_USER",
    "CURSOR",
    "DATABASE",
    "DATABASES",
    "DAY_HOUR",
    "DAY_MICROSECOND",
    "DAY_MINUTE",
    "DAY_SECOND",
    "DEC",
    "DECIMAL",
    "DECLARE",
    "DEFAULT",
    "DELAYED",
    "DELETE",
    "DELETE_DOMAIN_ID",
    "DENSE_RANK",
    "DESC",
    "DESCRIBE",
    "DETERMINISTIC",
    "DISTINCT",
    "DISTINCTROW",
    "DIV",
    "DO_DOMAIN_IDS",
    "DOUBLE",
    "DROP",
    "DUAL",
    "EACH",
    "ELSE",
    "ELSEIF",
    "EMPTY",
    "ENCLOSED",
    "ESCAPED",
    "EXCEPT",
    "EXISTS",
    "EXIT",
    "EXPLAIN",
    "FALSE",
    "FETCH",
    "FIRST_VALUE",
    "FLOAT",
    "FLOAT4",
    "FLOAT8",
    "FOR",
    "FORCE",
    "FOREIGN",
    "FROM",
    "FULLTEXT",
    "FUNCTION",
    "GENERAL",
    "GENERATED",
    "GET",
    "GRANT",
    "GROUP",
    "GROUPING",
    "GROUPS",
    "HAVING",
    "HIGH_PRIORITY",
    "HOUR_MICROSECOND",
    "HOUR_MINUTE",
    "HOUR_SECOND",
    "IF",
    "IGNORE",
    "IGNORE_DOMAIN_IDS",
    "IGNORE_SERVER_IDS",
    "IN",
    "INDEX",
    "INFILE",
    "INNER",
    "INOUT",
    "INSENSITIVE",
    "INSERT",
    "INT",
    "INT1",
    "INT2",
    "INT3",
    "INT4",
    "INT8",
    "INTEGER",
    "INTERSECT",
    "INTERVAL",
    "INTO",
    "IO_AFTER_GTIDS",
    "IO_BEFORE_GTIDS",
    "IS",
    "ITERATE",
    "JOIN",
    "JSON_TABLE",
    "KEY",
    "KEYS",
    "KILL",
    "LAG",
    "LAST_VALUE",
    "LATERAL",
    "LEAD",
    "LEADING",
    "LEAVE",
    "LEFT",
    "LIKE",
    "LIMIT",
    "LINEAR",
    "LINES",
    "LOAD",
    "LOCALTIME",
    "LOCALTIMESTAMP",
    "LOCK",
    "LONG",
    "LONGBLOB",
    "LONGTEXT",
    "LOOP",
    "LOW_PRIORITY",
    "MANUAL",
    "MASTER_BIND",
    "MASTER_HEARTBEAT_PERIOD",
    "MASTER_SSL_VERIFY_SERVER_CERT",
    "MATCH",
    "MAXVALUE",
    "MEDIUMBLOB",
    "MEDIUMINT",
    "MEDIUMTEXT",
    "MIDDLEINT",
    "MINUTE_MICROSECOND",
    "MINUTE_SECOND",
    "MOD",
    "MODIFIES",
    "NATURAL",
    "NOT",
    "NO_WRITE_TO_BINLOG",
    "NTH_VALUE",
    "NTILE",
    "NULL",
    "NUMERIC",
    "OF",
    "OFFSET",
    "ON",
    "OPTIMIZE",
    "OPTIMIZER_COSTS",
    "OPTION",
    "OPTIONALLY",
    "OR",
    "ORDER",
    "OUT",
    "OUTER",
    "OUTFILE",
    "OVER",
    "PAGE_CHECKSUM",
    "PARALLEL",
    "PARSE_VCOL_EXPR",
    "PARTITION",
    "PERCENT_RANK",
    "POSITION",
    "PRECISION",
    "PRIMARY",
    "PROCEDURE",
    "PURGE",
    "QUALIFY",
    "RANGE",
    "RANK",
    "READ",
    "READS",
    "READ_WRITE",
    "REAL",
    "RECURSIVE",
    "REF_SYSTEM_ID",
    "REFERENCES",
    "REGEXP",
    "RELEASE",
    "RENAME",
    "REPEAT",
    "REPLACE",
    "REQUIRE",
    "RESIGNAL",
    "RESTRICT",
    "RETURN",
    "RETURNING",
    "REVOKE",
    "RIGHT",
    "RLIKE",
    "ROW",
    "ROWS",
    "ROW_NUMBER",
    "SCHEMA",
    "SCHEMAS",
    "SECOND_MICROSECOND",
    "SELECT",
    "SENSITIVE",
    "SEPARATOR",
    "SET",
    "SHOW",
    "SIGNAL",
    "SLOW",
    "SMALLINT",
    "SPATIAL",
    "SPECIFIC",
    "SQL",
    "SQLEXCEPTION",
    "SQLSTATE",
    "SQLWARNING",
    "SQL_BIG_RESULT",
    "SQL_CALC_FOUND_ROWS",
    "SQL_SMALL_RESULT",
    "SSL",
    "STARTING",
    "STATS_AUTO_RECALC",
    "STATS_PERSISTENT",
    "STATS_SAMPLE_PAGES",
    "STORED",
    "STRAIGHT_JOIN",
    "SYSTEM",
    "TABLE",
    "TERMINATED",
    "THEN",
    "TINYBLOB",
    "TINYINT",
    "TINYTEXT",
    "TO",
    "TRAILING",
    "TRIGGER",
    "TRUE",
    "UNDO",
    "UNION",
    "UNIQUE",
    "UNLOCK",
    "UNSIGNED",
    "UPDATE",
    "USAGE",
    "USE",
    "USING",
    "UTC_DATE",
    "UTC_TIME",
    "UTC_TIMESTAMP",
    "VALUES",
    "VARBINARY",
    "VARCHAR",
    "VARCHARACTER",
    "VARYING",
    "VIRTUAL",
    "WHEN",
    "WHERE",
    "WHILE",
    "WINDOW",
    "WITH",
    "WRITE",
    "XOR",
    "YEAR_MONTH",
    "ZEROFILL",
};
constexpr std::string_view POSTGRES_RESERVED[] = {
    "ALL",
    "ANALYSE",
    "ANALYZE",
    "AND",
    "ANY",
    "ARRAY",
    "AS",
    "ASC",
    "ASYMMETRIC",
    "AUTHORIZATION",
    "BINARY",
    "BOTH",
    "CASE",
    "CAST",
    "CHECK",
    "COLLATE",
    "COLLATION",
    "COLUMN",
    "CONCURRENTLY",
    "CONSTRAINT",
    "CREATE",
    "CROSS",
    "CURRENT_CATALOG",
    "CURRENT_DATE",
    "CURRENT_ROLE",
    "CURRENT_SCHEMA",
    "CURRENT_TIME",
    "CURRENT_TIMESTAMP",
    "CURRENT_USER",
    "DEFAULT",
    "DEFERRABLE",
    "DESC",
    "DISTINCT",
    "DO",
    "ELSE",
    "END",
    "EXCEPT",
    "FALSE",
    "FETCH",
    "FOR",
    "FOREIGN",
    "FREEZE",
    "FROM",
    "FULL",
    "GRANT",
    "GROUP",
    "HAVING",
    "ILIKE",
    "IN",
    "INITIALLY",
    "INNER",
    "INTERSECT",
    "INTO",
    "IS",
    "ISNULL",
    "JOIN",
    "LATERAL",
    "LEADING",
    "LEFT",
    "LIKE",
    "LIMIT",
    "LOCALTIME",
    "LOCALTIMESTAMP",
    "NATURAL",
    "NOT",
    "NOTNULL",
    "NULL",
    "OFFSET",
    "ON",
    "ONLY",
    "OR",
    "ORDER",
    "OUTER",
    "OVERLAPS",
    "PLACING",
    "PRIMARY",
    "REFERENCES",
    "RETURNING",
    "RIGHT",
    "SELECT",
    "SESSION_USER",
    "SIMILAR",
    "SOME",
    "SYMMETRIC",
    "SYSTEM_USER",
    "TABLE",
    "TABLESAMPLE",
    "THEN",
    "TO",
    "TRAILING",
    "TRUE",
    "UNION",
    "UNIQUE",
    "USER",
    "USING",
    "VARIADIC",
    "VERBOSE",
    "WHEN",
    "WHERE",
    "WINDOW",
    "WITH",
};
constexpr std::string_view MSSQL_RESERVED[] = {
    "ADD",
    "ALL",
    "ALTER",
    "AND",
    "ANY",
    "AS",
    "ASC",
    "AUTHORIZATION",
    "BACKUP",
    "BEGIN",
    "BETWEEN",
    "BREAK",
    "BROWSE",
    "BULK",
    "BY",
    "CASCADE",
    "CASE",
    "CHECK",
    "CHECKPOINT",
    "CLOSE",
    "CLUSTERED",
    "COALESCE",
    "COLLATE",
    "COLUMN",
    "COMMIT",
    "COMPUTE",
    "CONSTRAINT",
    "CONTAINS",
    "CONTAINSTABLE",
    "CONTINUE",
    "CONVERT",
    "CREATE",
    "CROSS",
    "CURRENT",
    "CURRENT_DATE",
    "CURRENT_TIME",
    "CURRENT_TIMESTAMP",
    "CURRENT_USER",
    "CURSOR",
    "DATABASE",
    "DBCC",
    "DEALLOCATE",
    "DECLARE",
    "DEFAULT",
    "DELETE",
    "DENY",
    "DESC",
    "DISK",
    "DISTINCT",
    "DISTRIBUTED",
    "DOUBLE",
    "DROP",
    "DUMP",
    "ELSE",
    "END",
    "ERRLVL",
    "ESCAPE",
    "EXCEPT",
    "EXEC",
    "EXECUTE",
    "EXISTS",
    "EXIT",
    "EXTERNAL",
    "FETCH",
    "FILE",
    "FILLFACTOR",
    "FOR",
    "FOREIGN",
    "FREETEXT",
    "FREETEXTTABLE",
    "FROM",
    "FULL",
    "FUNCTION",
    "GO",
    "GOTO",
    "GRANT",
    "GROUP",
    "HAVING",
    "HOLDLOCK",
    "IDENTITY",
    "IDENTITY_INSERT",
    "IDENTITYCOL",
    "IF",
    "IN",
    "INDEX",
    "INNER",
    "INSERT",
    "INTERSECT",
    "INTO",
    "IS",
    "JOIN",
    "KEY",
    "KILL",
    "LEFT",
    "LIKE",
    "LINENO",
    "LOAD",
    "MERGE",
    "NATIONAL",
    "NOCHECK",
    "NONCLUSTERED",
    "NOT",
    "NULL",
    "NULLIF",
    "OF",
    "OFF",
    "OFFSETS",
    "ON",
    "OPEN",
    "OPENDATASOURCE",
    "OPENQUERY",
    "OPENROWSET",
    "OPENXML",
    "OPTION",
    "OR",
    "ORDER",
    "OUTER",
    "OVER",
    "PERCENT",
    "PIVOT",
    "PLAN",
    "PRECISION",
    "PRIMARY",
    "PRINT",
    "PROC",
    "PROCEDURE",
    "PUBLIC",
    "RAISERROR",
    "READ",
    "READTEXT",
    "RECONFIGURE",
    "REFERENCES",
    "REPLICATION",
    "RESTORE",
    "RESTRICT",
    "RETURN",
    "REVERT",
    "REVOKE",
    "RIGHT",
    "ROLLBACK",
    "ROWCOUNT",
    "ROWGUIDCOL",
    "RULE",
    "SAVE",
    "SCHEMA",
    "SECURITYAUDIT",
    "SELECT",
    "SEMANTICKEYPHRASETABLE",
    "SEMANTICSIMILARITYDETAILSTABLE",
    "SEMANTICSIMILARITYTABLE",
    "SESSION_USER",
    "SET",
    "SETUSER",
    "SHUTDOWN",
    "SOME",
    "STATISTICS",
    "SYSTEM_USER",
    "TABLE",
    "TABLESAMPLE",
    "TEXTSIZE",
    "THEN",
    "TO",
    "TOP",
    "TRAN",
    "TRANSACTION",
    "TRIGGER",
    "TRUNCATE",
    "TRY_CONVERT",
    "TSEQUAL",
    "UNION",
    "UNIQUE",
    "UNPIVOT",
    "UPDATE",
    "UPDATETEXT",
    "USE",
    "USER",
    "VALUES",
    "VARYING",
    "VIEW",
    "WAITFOR",
    "WHEN",
    "WHERE",
    "WHILE",
    "WITH",
    "WITHIN",
    "WRITETEXT",
};
constexpr std::string_view SQLITE_RESERVED[] = {
    "ABORT",
    "ACTION",
    "ADD",
    "AFTER",
    "ALL",
    "ALTER",
    "ALWAYS",
    "ANALYZE",
    "AND",
    "AS",
    "ASC",
    "ATTACH",
    "AUTOINCREMENT",
    "BEFORE",
    "BEGIN",
    "BETWEEN",
    "BY",
    "CASCADE",
    "CASE",
    "CAST",
    "CHECK",
    "COLLATE",
    "COLUMN",
    "COMMIT",
    "CONFLICT",
    "CONSTRAINT",
    "CREATE",
    "CROSS",
    "CURRENT",
    "CURRENT_DATE",
    "CURRENT_TIME",
    "CURRENT_TIMESTAMP",
    "DATABASE",
    "DEFAULT",
    "DEFERRABLE",
    "DEFERRED",
    "DELETE",
    "DESC",
    "DETACH",
    "DISTINCT",
    "DO",
    "DROP",
    "EACH",
    "ELSE",
    "END",
    "ESCAPE",
    "EXCEPT",
    "EXCLUDE",
    "EXCLUSIVE",
    "EXISTS",
    "EXPLAIN",
    "FAIL",
    "FILTER",
    "FIRST",
    "FOLLOWING",
    "FOR",
    "FOREIGN",
    "FROM",
    "FULL",
    "GENERATED",
    "GLOB",
    "GROUP",
    "GROUPS",
    "HAVING",
    "IF",
    "IGNORE",
    "IMMEDIATE",
    "IN",
    "INDEX",
    "INDEXED",
    "INITIALLY",
    "INNER",
    "INSERT",
    "INSTEAD",
    "INTERSECT",
    "INTO",
    "IS",
    "ISNULL",
    "JOIN",
    "KEY",
    "LAST",
    "LEFT",
    "LIKE",
    "LIMIT",
    "MATCH",
    "MATERIALIZED",
    "NATURAL",
    "NO",
    "NOT",
    "NOTHING",
    "NOTNULL",
    "NULL",
    "NULLS",
    "OF",
    "OFFSET",
    "ON",
    "OR",
    "ORDER",
    "OTHERS",
    "OUTER",
    "OVER",
    "PARTITION",
    "PLAN",
    "PRAGMA",
    "PRECEDING",
    "PRIMARY",
    "QUERY",
    "RAISE",
    "RANGE",
    "RECURSIVE",
    "REFERENCES",
    "REGEXP",
    "REINDEX",
    "RELEASE",
    "RENAME",
    "REPLACE",
    "RESTRICT",
    "RETURNING",
    "RIGHT",
    "ROLLBACK",
    "ROW",
    "ROWS",
    "SAVEPOINT",
    "SELECT",
    "SET",
    "TABLE",
    "TEMP",
    "TEMPORARY",
    "THEN",
    "TIES",
    "TO",
    "TRANSACTION",
    "TRIGGER",
    "UNBOUNDED",
    "UNION",
    "UNIQUE",
    "UPDATE",
    "USING",
    "VACUUM",
    "VALUES",
    "VIEW",
    "VIRTUAL",
    "WHEN",
    "WHERE",
    "WINDOW",
    "WITH",
    "WITHOUT",
};
constexpr auto MYSQL_RESERVED = with_word(MARIADB_RESERVED, "TABLESAMPLE");

static_assert(std::size(MARIADB_RESERVED) == 282);
static_assert(MYSQL_RESERVED.size() == 283);
static_assert(std::size(POSTGRES_RESERVED) == 101);
static_assert(std::size(MSSQL_RESERVED) == 186);
static_assert(std::size(SQLITE_RESERVED) == 147);
static_assert(std::size(MARIADB_IMPLICIT_COMMIT) == 23);

// Server activity: tried in order, the second when the first fails. %1 the watched session id.
constexpr std::string_view MARIADB_ACTIVITY[] = {
    "SELECT COALESCE(p.STATE, ''), '', COALESCE((SELECT b.trx_mysql_thread_id FROM "
    "information_schema.INNODB_LOCK_WAITS w JOIN information_schema.INNODB_TRX b ON b.trx_id = w.blocking_trx_id "
    "JOIN information_schema.INNODB_TRX r ON r.trx_id = w.requesting_trx_id WHERE r.trx_mysql_thread_id = p.ID "
    "LIMIT 1), 0), PROGRESS, 0, 0 FROM information_schema.PROCESSLIST p WHERE p.ID = %1",
    "SELECT COALESCE(p.STATE, ''), '', 0, PROGRESS, 0, 0 FROM information_schema.PROCESSLIST p WHERE p.ID = %1",
};
constexpr std::string_view MYSQL_ACTIVITY[] = {
    "SELECT COALESCE(p.STATE, ''), '', COALESCE((SELECT b.PROCESSLIST_ID FROM performance_schema.data_lock_waits w "
    "JOIN performance_schema.threads b ON b.THREAD_ID = w.BLOCKING_THREAD_ID JOIN performance_schema.threads r ON "
    "r.THREAD_ID = w.REQUESTING_THREAD_ID WHERE r.PROCESSLIST_ID = p.ID LIMIT 1), 0), 0, 0, 0 FROM "
    "information_schema.PROCESSLIST p WHERE p.ID = %1",
    "SELECT COALESCE(p.STATE, ''), '', 0, 0, 0, 0 FROM information_schema.PROCESSLIST p WHERE p.ID = %1",
};
constexpr std::string_view POSTGRES_ACTIVITY[] = {
    "SELECT COALESCE(a.state, ''), COALESCE(a.wait_event_type || ': ' || a.wait_event, ''), "
    "COALESCE((pg_blocking_pids(a.pid))[1], 0), COALESCE((SELECT 100.0 * p.blocks_done / NULLIF(p.blocks_total, 0) "
    "FROM pg_stat_progress_create_index p WHERE p.pid = a.pid), 0), 0, 0 FROM pg_stat_activity a WHERE a.pid = %1",
    "SELECT COALESCE(state, ''), COALESCE(wait_event_type || ': ' || wait_event, ''), 0, 0, 0, 0 FROM "
    "pg_stat_activity WHERE pid = %1",
};
constexpr std::string_view MSSQL_ACTIVITY[] = {
    "SELECT r.command + ' (' + r.status + ')', ISNULL(r.wait_type, ''), r.blocking_session_id, r.percent_complete, "
    "ISNULL(q.row_count, 0), ISNULL(q.estimate_row_count, 0) FROM sys.dm_exec_requests r OUTER APPLY (SELECT TOP 1 "
    "p.row_count, p.estimate_row_count FROM sys.dm_exec_query_profiles p WHERE p.session_id = r.session_id AND "
    "p.node_id = 0) q WHERE r.session_id = %1",
    "SELECT command + ' (' + status + ')', ISNULL(wait_type, ''), blocking_session_id, percent_complete, 0, 0 FROM "
    "sys.dm_exec_requests WHERE session_id = %1",
};

// clang-format off
// ---- Column types ---------------------------------------------------------------------------
// Names compared with a type's base name are the portable, lower-case names; the key-class and
// conversion tables and `type_display_names` hold type texts as engines write or report them.
// Lookups take the first row with a name, so no name stands twice in one table.

// type_translations: portable name, written, written for UNSIGNED, arguments (0 written alone,
// 1 followed by what comes after the base name, 2 the same only when sized).
constexpr type_translation_t MARIADB_TRANSLATIONS[] = {
    // name           written              unsigned           arguments
    {"timestamptz",   "TIMESTAMP",         "",                1},
    {"timetz",        "TIME",              "",                1},
    {"real",          "DOUBLE",            "",                0},
};
constexpr type_translation_t POSTGRES_TRANSLATIONS[] = {
    {"tinyint",       "SMALLINT",          "",                0},
    {"smallint",      "SMALLINT",          "INT",             0},
    {"mediumint",     "INT",               "",                0},
    {"int",           "INT",               "BIGINT",          0},
    {"bigint",        "BIGINT",            "NUMERIC(20)",     0},
    {"datetime",      "TIMESTAMP",         "",                2},  // timestamp(0) keeps whole seconds
    {"double",        "DOUBLE PRECISION",  "",                0},
    {"float",         "REAL",              "",                0},
    {"bool",          "BOOLEAN",           "",                0},
    {"decimal",       "NUMERIC",           "",                2},
    {"text",          "TEXT",              "",                0},
    {"tinytext",      "TEXT",              "",                0},
    {"mediumtext",    "TEXT",              "",                0},
    {"longtext",      "TEXT",              "",                0},
    {"blob",          "BYTEA",             "",                0},
    {"tinyblob",      "BYTEA",             "",                0},
    {"mediumblob",    "BYTEA",             "",                0},
    {"longblob",      "BYTEA",             "",                0},
    {"varbinary",     "BYTEA",             "",                0},
    {"binary",        "BYTEA",             "",                0},
    {"year",          "SMALLINT",          "",                0},
};
constexpr type_translation_t MSSQL_TRANSLATIONS[] = {
    {"smallint",      "SMALLINT",          "INT",             0},
    {"bigint",        "BIGINT",            "DECIMAL(20,0)",   0},
    {"timestamptz",   "DATETIMEOFFSET",    "",                1},
    {"timetz",        "TIME",              "",                1},
    {"mediumint",     "INT",               "",                0},
    {"int",           "INT",               "BIGINT",          0},
    {"datetime",      "DATETIME2",         "",                0},
    {"timestamp",     "DATETIME2",         "",                0},
    {"double",        "FLOAT",             "",                0},
    {"float",         "REAL",              "",                0},
    {"bool",          "BIT",               "",                0},
    {"text",          "NVARCHAR(MAX)",     "",                0},
    {"tinytext",      "NVARCHAR(MAX)",     "",                0},
    {"mediumtext",    "NVARCHAR(MAX)",     "",                0},
    {"longtext",      "NVARCHAR(MAX)",     "",                0},
    {"json",          "NVARCHAR(MAX)",     "",                0},
    {"blob",          "VARBINARY(MAX)",    "",                0},
    {"tinyblob",      "VARBINARY(MAX)",    "",                0},
    {"mediumblob",    "VARBINARY(MAX)",    "",                0},
    {"longblob",      "VARBINARY(MAX)",    "",                0},
    {"uuid",          "UNIQUEIDENTIFIER",  "",                0},
    {"year",          "SMALLINT",          "",                0},
};
constexpr type_translation_t SQLITE_TRANSLATIONS[] = {
    {"float",         "REAL",              "",                0},
    {"int",           "INTEGER",           "",                0},
    {"bigint",        "INTEGER",           "",                0},
    {"smallint",      "INTEGER",           "",                0},
    {"mediumint",     "INTEGER",           "",                0},
    {"tinyint",       "INTEGER",           "",                0},
    {"bool",          "BOOLEAN",           "",                0},
};

// engine_types: the portable types an engine has itself, from a server version (0.0.0: every one).
constexpr type_since_t MARIADB_ENGINE_TYPES[] = {
    {"uuid", V(10, 7, 0)}, {"inet4", V(10, 10, 0)}, {"inet6", V(10, 5, 0)}, {"geometry", ALWAYS},
    {"point", ALWAYS},     {"linestring", ALWAYS},  {"polygon", ALWAYS},    {"enum", ALWAYS},
    {"set", ALWAYS},
};
constexpr type_since_t MYSQL_ENGINE_TYPES[] = {
    {"json", ALWAYS},    {"geometry", ALWAYS}, {"point", ALWAYS}, {"linestring", ALWAYS},
    {"polygon", ALWAYS}, {"enum", ALWAYS},     {"set", ALWAYS},
};
constexpr type_since_t POSTGRES_ENGINE_TYPES[] = {
    {"uuid", ALWAYS}, {"inet", ALWAYS}, {"cidr", ALWAYS},  {"macaddr", ALWAYS}, {"interval", ALWAYS}, {"json", ALWAYS},
    {"jsonb", ALWAYS}, {"xml", ALWAYS}, {"point", ALWAYS}, {"polygon", ALWAYS}, {"money", ALWAYS},
};
constexpr type_since_t MSSQL_ENGINE_TYPES[] = {
    {"geometry", ALWAYS}, {"money", ALWAYS}, {"xml", ALWAYS}, {"rowversion", ALWAYS},
};
constexpr type_since_t SQLITE_ENGINE_TYPES[] = {
    {"uuid", ALWAYS},     {"inet4", ALWAYS},   {"inet6", ALWAYS},      {"inet", ALWAYS},
    {"cidr", ALWAYS},     {"macaddr", ALWAYS}, {"interval", ALWAYS},   {"json", ALWAYS},
    {"jsonb", ALWAYS},    {"xml", ALWAYS},     {"geometry", ALWAYS},   {"point", ALWAYS},
    {"linestring", ALWAYS}, {"polygon", ALWAYS}, {"money", ALWAYS},    {"rowversion", ALWAYS},
};

// type_aliases: further type names an engine accepts, from a server version.
#define MARIADB_COMMON_ALIASES                                                                          \
    {"int1", ALWAYS}, {"int2", ALWAYS}, {"int3", ALWAYS}, {"int4", ALWAYS}, {"int8", ALWAYS},           \
    {"middleint", ALWAYS}, {"float4", ALWAYS}, {"float8", ALWAYS}, {"character", ALWAYS},               \
    {"nchar", ALWAYS}, {"nvarchar", ALWAYS}, {"national", ALWAYS}, {"long", ALWAYS},                    \
    {"multipoint", ALWAYS}, {"multilinestring", ALWAYS}, {"multipolygon", ALWAYS},                      \
    {"geometrycollection", ALWAYS}
constexpr type_since_t MARIADB_ALIASES[] = {MARIADB_COMMON_ALIASES, {"vector", V(11, 7, 0)}};
constexpr type_since_t MYSQL_ALIASES[] = {MARIADB_COMMON_ALIASES, {"vector", V(9, 0, 0)},
                                          {"geomcollection", V(8, 0, 11)}};
#undef MARIADB_COMMON_ALIASES
constexpr type_since_t POSTGRES_ALIASES[] = {{"character", ALWAYS}, {"nchar", ALWAYS}, {"national", ALWAYS}};
constexpr type_since_t MSSQL_ALIASES[] = {{"character", ALWAYS}, {"national", ALWAYS}};

// type_size_limits: a type sized above `limit` is written as `replacement` ("%" the size).
constexpr type_size_limit_t MARIADB_SIZE_LIMITS[] = {
    // name         limit   replacement
    {"char",        255,    "vc(%)"},
    {"binary",      255,    "varbinary(%)"},
};
constexpr type_size_limit_t MSSQL_SIZE_LIMITS[] = {
    {"vc",          4000,   "text"},
    {"char",        8000,   "text"},
    {"binary",      8000,   "blob"},
    {"varbinary",   8000,   "blob"},
    {"bit",         1,      "bigint"},
};

// unkeyable_types: types no key may hold.
constexpr std::string_view MYSQL_UNKEYABLE[] = {"tinytext", "text",     "mediumtext", "longtext", "tinyblob",
                                                "blob",     "mediumblob", "longblob", "json",     "geometry",
                                                "point",    "linestring", "polygon"};
constexpr std::string_view POSTGRES_UNKEYABLE[] = {"json", "point", "polygon", "xml"};
constexpr std::string_view MSSQL_UNKEYABLE[] = {"text",     "tinytext", "mediumtext", "longtext", "json", "blob",
                                                "tinyblob", "mediumblob", "longblob", "xml",      "geometry"};

// key_byte_sizes (MySQL): fixed + per_unit for each started group of `units` units of the size.
constexpr key_byte_size_t MYSQL_KEY_BYTES[] = {
    // name          fixed  per_unit  units  default_units  scaled
    {"vc",           0,     4,        1,     128,           false},
    {"char",         0,     4,        1,     1,             false},
    {"varbinary",    0,     1,        1,     1,             false},
    {"binary",       0,     1,        1,     1,             false},
    {"decimal",      0,     4,        9,     10,            true},
    {"bit",          0,     1,        8,     1,             false},
    {"time",         3,     1,        2,     0,             false},
    {"timetz",       3,     1,        2,     0,             false},
    {"datetime",     5,     1,        2,     0,             false},
    {"timestamp",    4,     1,        2,     0,             false},
    {"timestamptz",  4,     1,        2,     0,             false},
    {"tinyint",      1,     0,        1,     0,             false},
    {"bool",         1,     0,        1,     0,             false},
    {"smallint",     2,     0,        1,     0,             false},
    {"mediumint",    3,     0,        1,     0,             false},
    {"int",          4,     0,        1,     0,             false},
    {"bigint",       8,     0,        1,     0,             false},
    {"float",        4,     0,        1,     0,             false},
    {"double",       8,     0,        1,     0,             false},
    {"real",         8,     0,        1,     0,             false},
    {"year",         1,     0,        1,     0,             false},
    {"date",         3,     0,        1,     0,             false},
    {"enum",         2,     0,        1,     0,             false},
    {"set",          8,     0,        1,     0,             false},
};

// prefix_key_types and prefix_key_limits: what a primary key or a foreign key can't hold whole.
constexpr std::string_view MARIADB_PREFIX_KEY_TYPES[] = {"tinytext", "text",       "mediumtext", "longtext",
                                                         "tinyblob", "blob",       "mediumblob", "longblob",
                                                         "geometry", "point",      "linestring", "polygon"};
constexpr prefix_key_limit_t MARIADB_PREFIX_KEY_LIMITS[] = {
    {"vc", 768}, {"char", 768}, {"varbinary", 3072}, {"binary", 3072},
};

// key_type_classes and key_type_conversions: which written types a foreign key may join.
constexpr key_type_class_t MARIADB_KEY_CLASSES[] = {
    {"VARCHAR", "string"},    {"CHAR", "string"},         {"VARBINARY", "binary"}, {"BINARY", "binary"},
    {"DATETIME", "datetime"}, {"TIMESTAMP", "datetime"},  {"TINYINT", "tinyint"},  {"BOOL", "tinyint"},
};
constexpr key_type_class_t POSTGRES_KEY_CLASSES[] = {
    {"SMALLINT", "integer"},  {"INT", "integer"},          {"BIGINT", "integer"},      {"REAL", "float"},
    {"DOUBLE PRECISION", "float"}, {"DATE", "datetime"},   {"TIMESTAMP", "datetime"},  {"TIMESTAMPTZ", "datetime"},
    {"VARCHAR", "text"},      {"CHAR", "text"},            {"TEXT", "text"},           {"INET", "network"},
    {"CIDR", "network"},
};
constexpr key_type_conversion_t POSTGRES_KEY_CONVERSIONS[] = {
    {"SMALLINT", "NUMERIC"},          {"INT", "NUMERIC"},          {"BIGINT", "NUMERIC"},
    {"SMALLINT", "REAL"},             {"INT", "REAL"},             {"BIGINT", "REAL"},
    {"SMALLINT", "DOUBLE PRECISION"}, {"INT", "DOUBLE PRECISION"}, {"BIGINT", "DOUBLE PRECISION"},
    {"NUMERIC", "REAL"},              {"NUMERIC", "DOUBLE PRECISION"},
    {"TIME", "TIMETZ"},               {"TIME", "INTERVAL"},
};

// type_display_names: a type as the server reports it, and the portable name it is read as.
constexpr type_display_name_t MARIADB_DISPLAY_NAMES[] = {
    // written          shown          arguments follow
    {"tinyint(1)",      "bool",        false},
    {"bit(1)",          "bit",         false},
    {"year",            "year",        false},
};
constexpr type_display_name_t POSTGRES_DISPLAY_NAMES[] = {
    // A precision, where the column names one, is kept: timestamp(0) holds whole seconds.
    {"timestamp",       "datetime",    true},
};
constexpr type_display_name_t MSSQL_DISPLAY_NAMES[] = {
    {"bit",             "bool",        false},
    {"timestamp",       "rowversion",  false},
    {"float",           "double",      false},
    {"datetimeoffset",  "timestamptz", true},
};

constexpr std::string_view MSSQL_DEFAULT_FRACTION_TYPES[] = {"time", "datetimeoffset", "datetime2"};

// type_choices: what the table form offers, with the arguments it asks for (0 none, 1 a length,
// 2 fraction digits, 3 precision and scale, 4 a list of values) and the version that has it.
constexpr uint8_t NO_ARGS = 0, LENGTH = 1, FRACTION = 2, PRECISION_SCALE = 3, VALUE_LIST = 4;
#define MARIADB_CHOICES_THROUGH_TIME                                                                    \
    {"int", NO_ARGS, ALWAYS}, {"bigint", NO_ARGS, ALWAYS}, {"smallint", NO_ARGS, ALWAYS},               \
    {"tinyint", NO_ARGS, ALWAYS}, {"mediumint", NO_ARGS, ALWAYS}, {"vc", LENGTH, ALWAYS},               \
    {"char", LENGTH, ALWAYS}, {"text", NO_ARGS, ALWAYS}, {"tinytext", NO_ARGS, ALWAYS},                 \
    {"mediumtext", NO_ARGS, ALWAYS}, {"longtext", NO_ARGS, ALWAYS}, {"decimal", PRECISION_SCALE, ALWAYS}, \
    {"double", NO_ARGS, ALWAYS}, {"float", NO_ARGS, ALWAYS}, {"date", NO_ARGS, ALWAYS},                 \
    {"datetime", FRACTION, ALWAYS}, {"timestamp", FRACTION, ALWAYS}, {"time", FRACTION, ALWAYS}
#define MARIADB_CHOICES_BLOBS_TO_SET                                                                    \
    {"blob", NO_ARGS, ALWAYS}, {"tinyblob", NO_ARGS, ALWAYS}, {"mediumblob", NO_ARGS, ALWAYS},          \
    {"longblob", NO_ARGS, ALWAYS}, {"binary", LENGTH, ALWAYS}, {"varbinary", LENGTH, ALWAYS},           \
    {"bit", LENGTH, ALWAYS}, {"enum", VALUE_LIST, ALWAYS}, {"set", VALUE_LIST, ALWAYS}
#define SPATIAL_CHOICES                                                                                 \
    {"geometry", NO_ARGS, ALWAYS}, {"point", NO_ARGS, ALWAYS}, {"linestring", NO_ARGS, ALWAYS},         \
    {"polygon", NO_ARGS, ALWAYS}
constexpr type_choice_t MARIADB_CHOICES[] = {
    MARIADB_CHOICES_THROUGH_TIME, {"uuid", NO_ARGS, V(10, 7, 0)}, MARIADB_CHOICES_BLOBS_TO_SET,
    {"inet6", NO_ARGS, V(10, 5, 0)}, {"inet4", NO_ARGS, V(10, 10, 0)}, SPATIAL_CHOICES,
};
constexpr type_choice_t MYSQL_CHOICES[] = {
    MARIADB_CHOICES_THROUGH_TIME, {"json", NO_ARGS, V(5, 7, 8)}, MARIADB_CHOICES_BLOBS_TO_SET, SPATIAL_CHOICES,
};
#undef MARIADB_CHOICES_THROUGH_TIME
#undef MARIADB_CHOICES_BLOBS_TO_SET
#undef SPATIAL_CHOICES
constexpr type_choice_t POSTGRES_CHOICES[] = {
    {"int", NO_ARGS, ALWAYS},      {"bigint", NO_ARGS, ALWAYS},   {"smallint", NO_ARGS, ALWAYS},
    {"vc", LENGTH, ALWAYS},        {"char", LENGTH, ALWAYS},      {"text", NO_ARGS, ALWAYS},
    {"decimal", PRECISION_SCALE, ALWAYS}, {"double", NO_ARGS, ALWAYS}, {"float", NO_ARGS, ALWAYS},
    {"date", NO_ARGS, ALWAYS},     {"datetime", NO_ARGS, ALWAYS}, {"timestamptz", NO_ARGS, ALWAYS},
    {"time", NO_ARGS, ALWAYS},     {"timetz", NO_ARGS, ALWAYS},   {"interval", NO_ARGS, ALWAYS},
    {"bool", NO_ARGS, ALWAYS},     {"uuid", NO_ARGS, ALWAYS},     {"json", NO_ARGS, ALWAYS},
    {"jsonb", NO_ARGS, ALWAYS},    {"blob", NO_ARGS, ALWAYS},     {"inet", NO_ARGS, ALWAYS},
    {"cidr", NO_ARGS, ALWAYS},     {"macaddr", NO_ARGS, ALWAYS},  {"money", NO_ARGS, ALWAYS},
    {"xml", NO_ARGS, ALWAYS},      {"point", NO_ARGS, ALWAYS},    {"polygon", NO_ARGS, ALWAYS},
};
constexpr type_choice_t MSSQL_CHOICES[] = {
    {"int", NO_ARGS, ALWAYS},      {"bigint", NO_ARGS, ALWAYS},   {"smallint", NO_ARGS, ALWAYS},
    {"tinyint", NO_ARGS, ALWAYS},  {"vc", LENGTH, ALWAYS},        {"char", LENGTH, ALWAYS},
    {"text", NO_ARGS, ALWAYS},     {"decimal", PRECISION_SCALE, ALWAYS}, {"double", NO_ARGS, ALWAYS},
    {"float", NO_ARGS, ALWAYS},    {"date", NO_ARGS, ALWAYS},     {"datetime", NO_ARGS, ALWAYS},
    {"timestamptz", FRACTION, ALWAYS}, {"time", FRACTION, ALWAYS}, {"bool", NO_ARGS, ALWAYS},
    {"uuid", NO_ARGS, ALWAYS},     {"blob", NO_ARGS, ALWAYS},     {"binary", LENGTH, ALWAYS},
    {"varbinary", LENGTH, ALWAYS}, {"money", NO_ARGS, ALWAYS},    {"xml", NO_ARGS, ALWAYS},
    {"geometry", NO_ARGS, ALWAYS},
};
constexpr type_choice_t SQLITE_CHOICES[] = {
    {"int", NO_ARGS, ALWAYS},  {"vc", LENGTH, ALWAYS},      {"text", NO_ARGS, ALWAYS},
    {"decimal", PRECISION_SCALE, ALWAYS}, {"double", NO_ARGS, ALWAYS}, {"date", NO_ARGS, ALWAYS},
    {"datetime", NO_ARGS, ALWAYS}, {"bool", NO_ARGS, ALWAYS}, {"blob", NO_ARGS, ALWAYS},
};

static_assert(std::size(POSTGRES_TRANSLATIONS) == 21 && std::size(MSSQL_TRANSLATIONS) == 22);
static_assert(std::size(MARIADB_ALIASES) == 18 && std::size(MYSQL_ALIASES) == 19);
static_assert(std::size(MYSQL_KEY_BYTES) == 24 && std::size(POSTGRES_KEY_CONVERSIONS) == 13);
static_assert(std::size(MARIADB_CHOICES) == 34 && std::size(MYSQL_CHOICES) == 32);
static_assert(std::size(POSTGRES_CHOICES) == 27 && std::size(MSSQL_CHOICES) == 22 && std::size(SQLITE_CHOICES) == 9);
// clang-format on

// =============================================================================================
// 2. Lexical rules
// =============================================================================================

// clang-format off
constexpr sql_word_pair_t MSSQL_WRITE_PAIRS[] = {
    {"DISABLE", "TRIGGER"}, {"ENABLE", "TRIGGER"}, {"ADD", "SIGNATURE"}, {"ADD", "COUNTER"},
    {"MOVE", "CONVERSATION"}, {"GET", "CONVERSATION"}, {"SEND", "ON"}, {"END", "CONVERSATION"},
};

constexpr sql_rules_t rules_of(engine_t e) {
    sql_rules_t r{};
    //                                 MariaDB  MySQL   PostgreSQL  SQL Server  SQLite
    put(r.backslash_escapes,        e, true,    true,   false,      false,      false);
    put(r.hash_comments,            e, true,    true,   false,      false,      false);
    put(r.dash_comment_needs_space, e, true,    true,   false,      false,      false);
    put(r.double_quote_strings,     e, true,    true,   false,      false,      false);
    put(r.backtick_names,           e, true,    true,   false,      false,      true);
    put(r.dollar_quotes,            e, false,   false,  true,       false,      false);
    put(r.escape_strings,           e, false,   false,  true,       false,      false);
    put(r.bracket_names,            e, false,   false,  false,      true,       true);
    put(r.nested_comments,          e, false,   false,  true,       true,       false);
    put(r.go_batches,               e, false,   false,  false,      true,       false);
    put(r.delimiter_lines,          e, true,    true,   false,      false,      false);
    put(r.routine_bodies,           e, true,    true,   true,       false,      true);
    put(r.string_escape_setting,    e, false,   false,  true,       false,      false);
    put(r.paren_semicolons,         e, false,   false,  true,       false,      false);
    put(r.versioned_comments,       e, true,    true,   false,      false,      false);
    put(r.folds_bare_names,         e, false,   false,  true,       false,      false);
    put(r.variable_names,           e, true,    true,   false,      true,       false);
    put(r.compound_statements,      e, true,    true,   false,      false,      false);
    put(r.cr_ends_line_comments,    e, false,   false,  true,       true,       false);
    put(r.versioned_m_skipped,      e, false,   true,   false,      false,      false);
    put(r.versioned_server,         e, 0,       0,      0,          0,          0);
    put(r.versioned_others_from,    e, 50700,   0,      0,          0,          0);
    put(r.versioned_others_through, e, 99999,   0,      0,          0,          0);
    put(r.write_pairs,              e, {},      {},     {},         MSSQL_WRITE_PAIRS, {});
    return r;
}
// clang-format on

// =============================================================================================
// 3. The rows
// =============================================================================================

// clang-format off
constexpr engine_info_t row_of(engine_t e) {
    engine_info_t r{};

    // ---- Identity and connection --------------------------------------------------------------
    //                                      MariaDB     MySQL       PostgreSQL     SQL Server       SQLite
    put(r.display_name,                  e, "MariaDB",  "MySQL",    "PostgreSQL",  "MS SQL Server", "SQLite");
    put(r.protocol,                      e, P_MARIADB,  P_MARIADB,  P_POSTGRES,    P_MSSQL,         P_SQLITE);
    put(r.family_name,                   e, "MariaDB",  "",         "",            "",              "");
    put(r.key,                           e, "mariadb",  "mysql",    "postgres",    "mssql",         "sqlite");
    put(r.default_port,                  e, 3306,       3306,       5432,          1433,            0);
    put(r.second_connection,             e, true,       true,       true,          true,            false);
    put(r.database_binding,              e, 0,          0,          1,             0,               2);
    put(r.fixed_database,                e, "",         "",         "",            "",              "main");
    put(r.file_extensions,               e, NONE,       NONE,       NONE,          NONE,            SQLITE_EXTENSIONS);
    put(r.file_magic,                    e, "",         "",         "",            "",              std::string_view("SQLite format 3\0", 16));
    put(r.database_optional,             e, true,       true,       false,         false,           false);
    put(r.catalog_database_switch,       e, 0,          0,          2,             1,               0);
    put(r.cancel_method,                 e, 0,          0,          0,             1,               2);
    put(r.windows_login,                 e, false,      false,      false,         true,            false);
    put(r.has_schemas,                   e, false,      false,      true,          true,            false);
    put(r.results_name_tables,           e, true,       true,       true,          false,           false);
    put(r.orders_columns,                e, true,       true,       false,         false,           false);
    put(r.pending_result_sets,           e, true,       true,       false,         false,           false);
    put(r.name_case,                     e, {},         {},         {true, true},  {},              {});
    put(r.reads_name_case,               e, true,       true,       false,         false,           false);

    // ---- Types and constraints ----------------------------------------------------------------
    //                                      MariaDB     MySQL       PostgreSQL     SQL Server       SQLite
    put(r.array_types,                   e, false,      false,      true,          false,           false);
    put(r.user_types,                    e, false,      false,      true,          true,            false);
    put(r.computed_only_types,           e, NONE,       NONE,       NONE,          MSSQL_COMPUTED_ONLY, NONE);
    put(r.named_constraint_kinds,        e, PRIMARY_UNIQUE, PRIMARY_UNIQUE, PRIMARY_UNIQUE_FOREIGN, {}, {});
    put(r.kept_constraint_name_kinds,    e, PRIMARY_ONLY,   PRIMARY_ONLY,   PRIMARY_UNIQUE_FOREIGN, {}, {});
    put(r.restrict_is_no_action,         e, true,       true,       false,         true,            false);
    put(r.reference_types_alike,         e, true,       true,       false,         true,            false);
    put(r.key_types_ignore_sizes,        e, true,       true,       true,          false,           true);
    put(r.checks_reference_types,        e, true,       true,       true,          true,            false);
    put(r.nullability_is_column_change,  e, false,      false,      false,         true,            false);
    put(r.reorders_columns,              e, true,       true,       false,         false,           false);
    put(r.restates_collation,            e, true,       true,       false,         false,           false);
    put(r.capitals_in_referenced_names,  e, true,       true,       false,         false,           false);
    put(r.end_session_checks_start,      e, true,       true,       false,         false,           false);
    put(r.nontransactional_note,         e, "MyISAM, MEMORY\u2026", "MyISAM, MEMORY\u2026", "", "", "");
    put(r.script_keeps_inserts_apart,    e, false,      false,      false,         true,            false);
    put(r.script_joins_statements,       e, true,       true,       false,         false,           false);
    put(r.indexed_columns_locked,        e, false,      false,      false,         true,            false);
    put(r.identity_change_remakes_table, e, false,      false,      false,         true,            false);
    put(r.rebuilds_tables,               e, false,      false,      false,         false,           true);
    put(r.unique_keys_are_indexes,       e, false,      false,      false,         true,            false);
    put(r.renamed_column_keys_rule,      e, false,      false,      false,         true,            false);
    put(r.refuses_cascade_cycles,        e, false,      false,      false,         true,            false);
    put(r.foreign_keys_make_indexes,     e, true,       true,       false,         false,           false);
    put(r.unique_keys_apart,             e, false,      false,      true,          false,           true);
    put(r.drop_column_key_rule,          e, 0,          2,          1,             0,               0);
    put(r.drop_column_index_rule,        e, 2,          2,          1,             0,               0);
    put(r.fk_index_required_from,        e, NEVER,      V(8, 4, 0), ALWAYS,        ALWAYS,          ALWAYS);
    put(r.single_key_auto_increment,     e, false,      false,      false,         false,           true);
    put(r.any_type_name,                 e, false,      false,      false,         false,           true);
    put(r.columns_from_create_text,      e, false,      false,      false,         false,           true);

    // ---- Transactions, sessions and server errors ---------------------------------------------
    //                                      MariaDB      MySQL        PostgreSQL  SQL Server  SQLite
    put(r.xa_outlives_session_from,      e, V(10, 5, 0), ALWAYS,      ALWAYS,     ALWAYS,     ALWAYS);
    put(r.prepared_branch_left_from,     e, NEVER,       V(8, 0, 29), ALWAYS,     ALWAYS,     ALWAYS);
    put(r.activity_privilege_note,       e,
        /* MariaDB    */ "it needs the PROCESS privilege",
        /* MySQL      */ "it needs the PROCESS privilege",
        /* PostgreSQL */ "it isn't a member of the session's role",
        /* SQL Server */ "it needs VIEW SERVER STATE",
        /* SQLite     */ "");
    put(r.read_only_error,               e, 1792,        1792,        0,          0,          0);
    put(r.read_only_sqlstate,            e, "",          "",          "25006",    "",         "");
    put(r.unknown_xid_error,             e, 1397,        1397,        0,          0,          0);
    put(r.unknown_xid_sqlstate,          e, "",          "",          "42704",    "",         "");
    put(r.xid_exists_error,              e, 1440,        1440,        0,          0,          0);
    put(r.xid_exists_sqlstate,           e, "",          "",          "42710",    "",         "");
    put(r.unknown_thread_error,          e, 1094,        1094,        0,          0,          0);
    put(r.unknown_thread_sqlstate,       e, "",          "",          "",         "",         "");
    put(r.not_rolled_back_error,         e, 1196,        1196,        0,          0,          0);
    put(r.not_rolled_back_sqlstate,      e, "",          "",          "",         "",         "");

    // ---- Connection strings -------------------------------------------------------------------
    //                                      MariaDB          MySQL          PostgreSQL        SQL Server     SQLite
    put(r.url_schemes,                   e, MARIADB_SCHEMES, MYSQL_SCHEMES, POSTGRES_SCHEMES, MSSQL_SCHEMES, NONE);
    put(r.jdbc_subprotocols,             e, NONE,            NONE,          NONE,             MSSQL_JDBC,    NONE);
    put(r.jdbc_semicolon_properties,     e, false,           false,         false,            true,          false);
    put(r.driver_words,                  e, MARIADB_DRIVERS, MYSQL_DRIVERS, POSTGRES_DRIVERS, MSSQL_DRIVERS, NONE);
    put(r.blank_separated_pairs,         e, false,           false,         true,             false,         false);
    put(r.pair_key_family,               e, 1,               1,             0,                2,             0);

    // ---- Lexical rules and names --------------------------------------------------------------
    //                                      MariaDB     MySQL       PostgreSQL     SQL Server       SQLite
    r.rules = rules_of(e);
    put(r.quote_open,                    e, '`',        '`',        '"',           '[',             '"');
    put(r.quote_close,                   e, '`',        '`',        '"',           ']',             '"');
    put(r.name_limit,                    e, 64,         64,         63,            128,             2147483647);
    put(r.name_limit_in_characters,      e, true,       true,       false,         true,            false);
    put(r.reserved_words,                e, MARIADB_RESERVED, MYSQL_RESERVED, POSTGRES_RESERVED, MSSQL_RESERVED, SQLITE_RESERVED);
    put(r.system_databases,              e, MARIADB_SYSTEM_DATABASES, MARIADB_SYSTEM_DATABASES, NONE,
                                            MSSQL_SYSTEM_DATABASES, SQLITE_SYSTEM_DATABASES);
    put(r.default_schema,                e, "",         "",         "public",      "dbo",           "");

    // ---- SQL texts ----------------------------------------------------------------------------
    put(r.current_schemas_sql, e,
        /* MariaDB    */ "",
        /* MySQL      */ "",
        /* PostgreSQL */ "SELECT s FROM unnest(current_schemas(false)) s",
        /* SQL Server */ "SELECT s FROM (SELECT SCHEMA_NAME() AS s, 0 AS o UNION ALL SELECT 'dbo', 1 WHERE "
                         "ISNULL(SCHEMA_NAME(), '') <> 'dbo') x ORDER BY o",
        /* SQLite     */ "");
    put(r.list_databases_sql, e,
        /* MariaDB    */ "SELECT SCHEMA_NAME FROM information_schema.SCHEMATA ORDER BY SCHEMA_NAME",
        /* MySQL      */ "SELECT SCHEMA_NAME FROM information_schema.SCHEMATA ORDER BY SCHEMA_NAME",
        /* PostgreSQL */ "SELECT datname FROM pg_database WHERE NOT datistemplate ORDER BY datname",
        /* SQL Server */ "SELECT name FROM sys.databases ORDER BY name",
        /* SQLite     */ "SELECT name FROM pragma_database_list ORDER BY seq");
    //                                      MariaDB                    MySQL                      PostgreSQL                 SQL Server                 SQLite
    put(r.create_database_sql,           e, "CREATE DATABASE %1 CHARACTER SET utf8mb4;", "CREATE DATABASE %1 CHARACTER SET utf8mb4;",
                                            "CREATE DATABASE %1;",     "CREATE DATABASE %1;",     "");
    put(r.use_database_sql,              e, "USE %1",                  "USE %1",                  "",                        "USE %1",                  "");
    put(r.first_rows_sql,                e, "SELECT * FROM %1 LIMIT %2;\n", "SELECT * FROM %1 LIMIT %2;\n", "SELECT * FROM %1 LIMIT %2;\n",
                                            "SELECT TOP %2 * FROM %1;\n", "SELECT * FROM %1 LIMIT %2;\n");
    put(r.explain_sql,                   e, "EXPLAIN %1",              "EXPLAIN %1",              "EXPLAIN %1",              "%1",                      "EXPLAIN QUERY PLAN %1");
    put(r.explain_on_sql,                e, "",                        "",                        "",                        "SET SHOWPLAN_TEXT ON",    "");
    put(r.explain_off_sql,               e, "",                        "",                        "",                        "SET SHOWPLAN_TEXT OFF",   "");
    put(r.explain_option_prefix,         e, "",                        "",                        "",                        "SHOWPLAN_",               "");
    put(r.explain_analyze_runs,          e, true,                      true,                      true,                      false,                     false);
    put(r.row_count_sql,                 e, "",                        "",                        "",                        "SELECT @@ROWCOUNT",       "");
    put(r.read_only_on_sql,              e, "SET SESSION TRANSACTION READ ONLY", "SET SESSION TRANSACTION READ ONLY",
                                            "SET default_transaction_read_only = on", "", "PRAGMA query_only = ON");
    put(r.read_only_off_sql,             e, "SET SESSION TRANSACTION READ WRITE", "SET SESSION TRANSACTION READ WRITE",
                                            "SET default_transaction_read_only = off", "", "PRAGMA query_only = OFF");
    put(r.begin_sql,                     e, "START TRANSACTION",       "START TRANSACTION",       "BEGIN",                   "BEGIN TRANSACTION",       "BEGIN");
    put(r.transaction_end_words,         e, MARIADB_TRANSACTION_END,   MARIADB_TRANSACTION_END,   POSTGRES_TRANSACTION_END,  NONE,                      SQLITE_TRANSACTION_END);
    put(r.implicit_commit_words,         e, MARIADB_IMPLICIT_COMMIT,   MARIADB_IMPLICIT_COMMIT,   NONE,                      NONE,                      NONE);
    put(r.implicit_commit_more_words,    e, MARIADB_IMPLICIT_COMMIT_MORE, MARIADB_IMPLICIT_COMMIT_MORE, NONE,                NONE,                      NONE);
    put(r.session_state_words,           e, MARIADB_STATE_WORDS,       MARIADB_STATE_WORDS,       POSTGRES_STATE_WORDS,      MSSQL_STATE_WORDS,         {});
    put(r.end_session_sql, e,
        /* MariaDB    */ "KILL %1",
        /* MySQL      */ "KILL %1",
        /* PostgreSQL */ "SELECT CASE WHEN a.pid IS NULL THEN 0 WHEN a.backend_start IS NULL THEN %3 WHEN "
                         "extract(epoch FROM a.backend_start)::text <> %2 THEN 0 WHEN pg_terminate_backend(a.pid) "
                         "THEN 1 ELSE 0 END FROM (SELECT 1) one LEFT JOIN pg_stat_activity a ON a.pid = %1",
        /* SQL Server */ "IF HAS_PERMS_BY_NAME(NULL, NULL, 'VIEW SERVER STATE') = 0 SELECT %3; ELSE IF EXISTS "
                         "(SELECT 1 FROM sys.dm_exec_sessions WHERE session_id = %1 AND CONVERT(varchar(27), "
                         "login_time, 121) = %2) BEGIN KILL %1; SELECT 1; END ELSE SELECT 0;",
        /* SQLite     */ "");
    put(r.session_start_sql, e,
        /* MariaDB    */ "SELECT CONCAT(UNIX_TIMESTAMP() - CAST(g.VARIABLE_VALUE AS SIGNED), ' ', p.USER, '@', "
                         "p.HOST), CONNECTION_ID(), p.COMMAND = 'Killed' FROM information_schema.PROCESSLIST p JOIN "
                         "information_schema.GLOBAL_STATUS g ON g.VARIABLE_NAME = 'Uptime' WHERE p.ID = %1",
        /* MySQL      */ "SELECT CONCAT(UNIX_TIMESTAMP() - CAST(g.VARIABLE_VALUE AS SIGNED), ' ', p.USER, '@', "
                         "p.HOST), CONNECTION_ID(), p.COMMAND = 'Killed' FROM information_schema.PROCESSLIST p JOIN "
                         "performance_schema.global_status g ON g.VARIABLE_NAME = 'Uptime' WHERE p.ID = %1",
        /* PostgreSQL */ "",
        /* SQL Server */ "",
        /* SQLite     */ "");

    // Table structure. %1 is the table as SQL unless said otherwise; SQL Server's renames take
    // text literals (%4, %5, %6) rather than names.
    put(r.rename_table_sql, e,
        /* MariaDB    */ "RENAME TABLE %1 TO %2;",
        /* MySQL      */ "RENAME TABLE %1 TO %2;",
        /* PostgreSQL */ "ALTER TABLE %1 RENAME TO %3;",
        /* SQL Server */ "EXEC sp_rename %4, %5;",
        /* SQLite     */ "ALTER TABLE %1 RENAME TO %3;");
    put(r.rename_column_sql, e,
        /* MariaDB    */ "ALTER TABLE %1 CHANGE COLUMN %2 %3 %4;",
        /* MySQL      */ "ALTER TABLE %1 CHANGE COLUMN %2 %3 %4;",
        /* PostgreSQL */ "ALTER TABLE %1 RENAME COLUMN %2 TO %3;",
        /* SQL Server */ "EXEC sp_rename %5, %6, 'COLUMN';",
        /* SQLite     */ "ALTER TABLE %1 RENAME COLUMN %2 TO %3;");
    //                                      MariaDB                                MySQL                                  PostgreSQL                            SQL Server                            SQLite
    put(r.drop_primary_key_sql,          e, "ALTER TABLE %1 DROP PRIMARY KEY;",     "ALTER TABLE %1 DROP PRIMARY KEY;",     "ALTER TABLE %1 DROP CONSTRAINT %2;", "ALTER TABLE %1 DROP CONSTRAINT %2;", "");
    put(r.drop_unique_key_sql,           e, "ALTER TABLE %1 DROP INDEX %2;",        "ALTER TABLE %1 DROP INDEX %2;",        "ALTER TABLE %1 DROP CONSTRAINT %2;", "ALTER TABLE %1 DROP CONSTRAINT %2;", "");
    put(r.drop_foreign_key_sql,          e, "ALTER TABLE %1 DROP FOREIGN KEY %2;",  "ALTER TABLE %1 DROP FOREIGN KEY %2;",  "ALTER TABLE %1 DROP CONSTRAINT %2;", "ALTER TABLE %1 DROP CONSTRAINT %2;", "");
    put(r.drop_index_sql,                e, "ALTER TABLE %1 DROP INDEX %2;",        "ALTER TABLE %1 DROP INDEX %2;",        "DROP INDEX %3;",                     "DROP INDEX %2 ON %1;",               "DROP INDEX %3;");
    put(r.rename_index_sql,              e, "ALTER TABLE %1 RENAME INDEX %2 TO %3;", "ALTER TABLE %1 RENAME INDEX %2 TO %3;", "",                               "",                                   "");
    put(r.rename_index_from,             e, V(10, 5, 2),                            V(5, 7, 0),                             NEVER,                                NEVER,                                NEVER);
    put(r.add_column_words,              e, "ADD COLUMN",                           "ADD COLUMN",                           "ADD COLUMN",                         "ADD",                                "ADD COLUMN");
    put(r.first_column_clause,           e, " FIRST",                               " FIRST",                               "",                                   "",                                   "");
    put(r.after_column_clause,           e, " AFTER %1",                            " AFTER %1",                            "",                                   "",                                   "");
    put(r.modify_column_sql,             e, "ALTER TABLE %1 MODIFY COLUMN %2 %3%4;", "ALTER TABLE %1 MODIFY COLUMN %2 %3%4;", "",                                 "",                                   "");
    put(r.replace_primary_key_sql,       e, "ALTER TABLE %1 DROP PRIMARY KEY, ADD %2;", "ALTER TABLE %1 DROP PRIMARY KEY, ADD %2;", "",                           "",                                   "");
    put(r.drop_constraint_sql,           e, "",                                     "",                                     "",                                   "ALTER TABLE %1 DROP CONSTRAINT %2;", "");
    put(r.add_default_constraint_sql,    e, "",                                     "",                                     "",                                   "ALTER TABLE %1 ADD CONSTRAINT %2 %3 FOR %4;", "");
    put(r.auto_increment_clause,         e, " AUTO_INCREMENT",                      " AUTO_INCREMENT",                      " GENERATED BY DEFAULT AS IDENTITY",  " IDENTITY(1,1)",                     " PRIMARY KEY AUTOINCREMENT");
    put(r.auto_increment_word,           e, "",                                     "",                                     "",                                   "IDENTITY",                           "");
    put(r.identity_restart_sql,          e, "",                                     "",
        "SELECT setval(pg_get_serial_sequence(%1, %2), COALESCE(MAX(%3), 0) + 1, false) FROM %4;",                     "",                                   "");
    put(r.primary_key_index_name,        e, "PRIMARY",                              "PRIMARY",                              "",                                   "",                                   "");

    // ---- Names and literals -------------------------------------------------------------------
    //                                      MariaDB          MySQL            PostgreSQL   SQL Server   SQLite
    put(r.constraint_name_scope,         e, {1, 1, 2, 1},    {1, 1, 2, 1},    {0, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 0});
    put(r.national_string_prefix,        e, "",              "",              "",          "N",         "");
    put(r.escape_string_prefix,          e, "",              "",              "E",         "",          "");
    put(r.binary_text_literal,           e, "_utf8mb4 X'%1'", "_utf8mb4 X'%1'", "",        "",          "CAST(X'%1' AS TEXT)");
    put(r.binary_literal_form,           e, 2,               2,               0,           1,           2);
    put(r.iso_datetime_literals,         e, false,           false,           false,       true,        false);
    put(r.default_text_type,             e, "VARCHAR",       "VARCHAR",       "VARCHAR",   "NVARCHAR",  "VARCHAR");

    // ---- Type tables ---------------------------------------------------------------------------
    //                                      MariaDB                 MySQL                   PostgreSQL              SQL Server              SQLite
    put(r.type_translations,             e, MARIADB_TRANSLATIONS,   MARIADB_TRANSLATIONS,   POSTGRES_TRANSLATIONS,  MSSQL_TRANSLATIONS,     SQLITE_TRANSLATIONS);
    put(r.engine_types,                  e, MARIADB_ENGINE_TYPES,   MYSQL_ENGINE_TYPES,     POSTGRES_ENGINE_TYPES,  MSSQL_ENGINE_TYPES,     SQLITE_ENGINE_TYPES);
    put(r.type_aliases,                  e, MARIADB_ALIASES,        MYSQL_ALIASES,          POSTGRES_ALIASES,       MSSQL_ALIASES,          {});
    put(r.type_size_limits,              e, MARIADB_SIZE_LIMITS,    MARIADB_SIZE_LIMITS,    {},                     MSSQL_SIZE_LIMITS,      {});
    put(r.unkeyable_types,               e, NONE,                   MYSQL_UNKEYABLE,        POSTGRES_UNKEYABLE,     MSSQL_UNKEYABLE,        NONE);
    put(r.key_byte_sizes,                e, {},                     MYSQL_KEY_BYTES,        {},                     {},                     {});
    put(r.key_type_classes,              e, MARIADB_KEY_CLASSES,    MARIADB_KEY_CLASSES,    POSTGRES_KEY_CLASSES,   {},                     {});
    put(r.key_type_conversions,          e, {},                     {},                     POSTGRES_KEY_CONVERSIONS, {},                   {});
    put(r.prefix_key_types,              e, MARIADB_PREFIX_KEY_TYPES, MARIADB_PREFIX_KEY_TYPES, NONE,           NONE,                   NONE);
    put(r.prefix_key_limits,             e, MARIADB_PREFIX_KEY_LIMITS, MARIADB_PREFIX_KEY_LIMITS, {},           {},                     {});
    put(r.type_display_names,            e, MARIADB_DISPLAY_NAMES,  MARIADB_DISPLAY_NAMES,  POSTGRES_DISPLAY_NAMES, MSSQL_DISPLAY_NAMES,    {});
    put(r.default_fraction_types,        e, NONE,                   NONE,                   NONE,                   MSSQL_DEFAULT_FRACTION_TYPES, NONE);
    put(r.type_choices,                  e, MARIADB_CHOICES,        MYSQL_CHOICES,          POSTGRES_CHOICES,       MSSQL_CHOICES,          SQLITE_CHOICES);
    //                                      MariaDB          MySQL            PostgreSQL   SQL Server   SQLite
    put(r.max_key_bytes,                 e, 0,               3072,            0,           0,           0);
    put(r.type_compatibility_note,       e,
        /* MariaDB    */ "of one type and sign, their sizes aside",
        /* MySQL      */ "of one type and sign, their sizes aside",
        /* PostgreSQL */ "of one kind, or the first of a type it converts to the second's by itself",
        /* SQL Server */ "of the same type and size",
        /* SQLite     */ "");
    put(r.keeps_sign_words,              e, true,            true,            false,       false,       false);
    put(r.default_fraction,              e, "",              "",              "",          "(7)",       "");

    // ---- Server activity and catalog-batch fragments ------------------------------------------
    put(r.server_activity_sql,           e, MARIADB_ACTIVITY, MYSQL_ACTIVITY, POSTGRES_ACTIVITY, MSSQL_ACTIVITY, NONE);
    put(r.column_default_expression, e,
        /* MariaDB    */ "IF(COLUMN_DEFAULT IS NULL OR COLUMN_DEFAULT = 'NULL', NULL, CONCAT('DEFAULT ', COLUMN_DEFAULT))",
        /* MySQL      */ "CONCAT('DEFAULT ', IF(LOCATE('DEFAULT_GENERATED', EXTRA) > 0, CONCAT('(', COLUMN_DEFAULT, "
                         "')'), QUOTE(COLUMN_DEFAULT)))",
        "", "", "");
    put(r.generation_expression, e,
        /* MariaDB    */ "GENERATION_EXPRESSION",
        /* MySQL      */ "REPLACE(REPLACE(REPLACE(GENERATION_EXPRESSION, CHAR(92, 92 USING utf8mb4), CHAR(0 USING "
                         "utf8mb4)), CHAR(92, 39 USING utf8mb4), CHAR(39 USING utf8mb4)), CHAR(0 USING utf8mb4), "
                         "CHAR(92 USING utf8mb4))",
        "", "", "");
    //                                      MariaDB          MySQL                                              PostgreSQL SQL Server SQLite
    put(r.index_extra_columns,           e, "",              ", EXPRESSION AS Expression, IS_VISIBLE AS Visible", "",      "",        "");
    put(r.hidden_index_condition,        e, "IGNORED = 'YES'", "IS_VISIBLE = 'NO'",                              "",       "",        "");
    // Engines without a hidden-index condition never read it: "never" rather than "always".
    put(r.hidden_index_from,             e, V(10, 6, 0),     V(8, 0, 0),                                         NEVER,    NEVER,     NEVER);
    put(r.constraint_join_condition,     e, " AND c.TABLE_NAME = t.TABLE_NAME", "",                              "",       "",        "");
    put(r.check_levels_from,             e, V(10, 5, 10),    NEVER,                                              NEVER,    NEVER,     NEVER);
    put(r.check_join_condition,          e,
        /* MariaDB    */ " AND cc.TABLE_NAME = tc.TABLE_NAME AND CAST(cc.TABLE_NAME AS BINARY) = CAST(tc.TABLE_NAME AS "
                         "BINARY)",
        "", "", "", "");

    // ---- Prepared transactions, identity, SQLite pragmas and index clauses --------------------
    //                                      MariaDB, MySQL                       PostgreSQL
    put(r.warnings_sql,                  e, "SHOW WARNINGS",                     "SHOW WARNINGS",                  "",                                    "", "");
    put(r.prepared_commit_sql,           e, "XA COMMIT %1",                      "XA COMMIT %1",                   "COMMIT PREPARED %1",                  "", "");
    put(r.prepared_rollback_sql,         e, "XA ROLLBACK %1",                    "XA ROLLBACK %1",                 "ROLLBACK PREPARED %1",                "", "");
    put(r.prepared_noun,                 e, "XA branch",                         "XA branch",                      "Prepared transaction",                "", "");
    put(r.prepared_noun_plural,          e, "XA branches",                       "XA branches",                    "Prepared transactions",               "", "");
    put(r.prepared_list_name,            e, "XA RECOVER",                        "XA RECOVER",                     "pg_prepared_xacts",                   "", "");
    put(r.prepared_end_words,            e, "XA COMMIT or XA ROLLBACK",          "XA COMMIT or XA ROLLBACK",       "COMMIT PREPARED or ROLLBACK PREPARED", "", "");
    put(r.leave_prepared_question,       e, "Leave the XA branch prepared?",     "Leave the XA branch prepared?",  "Leave the transaction prepared?",     "", "");
    put(r.prepared_held_sql,             e, "",                                  "",
        "SELECT gid FROM pg_catalog.pg_prepared_xacts WHERE gid IN (%1) AND owner = current_user AND database = "
        "current_database()",                                                                                     "", "");
    put(r.drop_identity_sql,             e, "", "", "ALTER TABLE %1 ALTER COLUMN %2 DROP IDENTITY IF EXISTS;", "", "");
    put(r.add_identity_sql,              e, "", "", "ALTER TABLE %1 ALTER COLUMN %2 ADD%3;",                   "", "");

    //                                      SQLite only
    put(r.foreign_keys_pragma_sql,       e, "", "", "", "", "PRAGMA foreign_keys = %1");
    put(r.off_words,                     e, NONE, NONE, NONE, NONE, SQLITE_OFF_WORDS);
    put(r.on_words,                      e, NONE, NONE, NONE, NONE, SQLITE_ON_WORDS);
    put(r.foreign_keys_query_sql,        e, "", "", "", "", "PRAGMA foreign_keys");
    put(r.foreign_key_check_sql,         e, "", "", "", "", "SELECT \"table\", rowid, parent FROM pragma_foreign_key_check");
    put(r.legacy_alter_on_sql,           e, "", "", "", "", "PRAGMA legacy_alter_table = ON");
    put(r.legacy_alter_off_sql,          e, "", "", "", "", "PRAGMA legacy_alter_table = OFF");
    put(r.legacy_alter_query_sql,        e, "", "", "", "", "PRAGMA legacy_alter_table");

    //                                      MariaDB, MySQL          PostgreSQL                                      SQL Server                                       SQLite
    put(r.filtered_unique_index_sql,     e, "", "",                 "",                                             "CREATE UNIQUE INDEX %1 ON %2 (%3) WHERE %4;",   "");
    put(r.add_unique_key_sql,            e, "", "",                 "ALTER TABLE %2 ADD CONSTRAINT %1 UNIQUE (%3);", "",                                              "CREATE UNIQUE INDEX %1 ON %2 (%3);");
    put(r.inline_index_clause,           e, "INDEX %1 (%2)", "INDEX %1 (%2)", "",                                   "",                                              "");
    put(r.unique_needs_keyable_type,     e, true, true,             false,                                          false,                                           false);
    put(r.rebuild_copy_sql,              e, "", "", "", "", "INSERT INTO %1 (rowid, %2) SELECT rowid, %2 FROM %3;");
    put(r.rebuild_sequence_sql,          e, "", "", "", "",
        "INSERT INTO sqlite_sequence (name, seq) SELECT %2, seq FROM sqlite_sequence WHERE name = %1;");
    put(r.password_words,                e, MARIADB_PASSWORD_WORDS, MARIADB_PASSWORD_WORDS, POSTGRES_PASSWORD_WORDS, MSSQL_PASSWORD_WORDS, NONE);
    return r;
}
// clang-format on

}  // namespace

constinit const engine_table_t ENGINES = {
    {row_of(MARIADB), row_of(MYSQL), row_of(POSTGRES), row_of(MSSQL), row_of(SQLITE)}};

// =============================================================================================
// 4. Server versions and engine detection
// =============================================================================================

server_version_t p_version_from(std::string_view text, int64_t start) {
    const int64_t n = (int64_t)text.size();
    int64_t component[3] = {0, 0, 0};
    int64_t p = std::max<int64_t>(start, 0);
    for (int i = 0; i < 3; i++) {
        int64_t value = 0;
        for (; p < n && base::ascii_is_digit(text[p]); p++)
            if (value <= 99999999) value = value * 10 + (text[p] - '0');  // at most nine digits count
        component[i] = value;
        if (!(p + 1 < n && text[p] == '.' && base::ascii_is_digit(text[p + 1]))) break;
        p++;
    }
    return {component[0], component[1], component[2]};
}

parsed_version_t p_parse_server_version(std::string_view text) {
    const int64_t n = (int64_t)text.size();
    int64_t first_run = -1;
    for (int64_t p = 0; p < n;) {
        if (!base::ascii_is_digit(text[p])) {
            p++;
            continue;
        }
        int64_t run = p;
        while (p < n && base::ascii_is_digit(text[p])) p++;
        if (p + 1 < n && text[p] == '.' && base::ascii_is_digit(text[p + 1])) return {p_version_from(text, run), true};
        if (first_run < 0) first_run = run;
    }
    if (first_run >= 0) return {p_version_from(text, first_run), true};
    return {};
}

engine_t p_engine_of_version(protocol_t protocol, std::string_view version_text) {
    switch (protocol) {
        case protocol_t::MARIADB:
            return version_text.find(ENGINES[MARIADB].family_name) != std::string_view::npos ? MARIADB : MYSQL;
        case protocol_t::POSTGRES:
            return POSTGRES;
        case protocol_t::MSSQL:
            return MSSQL;
        case protocol_t::SQLITE:
            return SQLITE;
    }
    base::fatal("A protocol value outside protocol_t was used.");
}

file_engine_t engine_for_file(std::string_view path) {
    // The first 16 bytes decide for a file that has them; the extension is not consulted then.
    char head[16];
    size_t got = 0;
    if (std::FILE* f = std::fopen(std::string(path).c_str(), "rb")) {
        while (got < sizeof head) {
            size_t r = std::fread(head + got, 1, sizeof head - got, f);
            if (r == 0) break;
            got += r;
        }
        std::fclose(f);
    }
    if (got == sizeof head) {
        for (const engine_info_t& row : ENGINES)
            if (row.file_magic.size() == sizeof head && std::string_view(head, sizeof head) == row.file_magic)
                return {engine_t(&row - ENGINES.begin()), true};
        return {};
    }

    // Missing, unreadable or short: the extension after the last "." of the last path part.
    size_t dot = path.rfind('.');
    size_t slash = path.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string_view extension = path.substr(dot + 1);
    for (const engine_info_t& row : ENGINES)
        for (std::string_view known : row.file_extensions)
            if (base::p_equal_ignore_case(extension, known)) return {engine_t(&row - ENGINES.begin()), true};
    return {};
}

bool p_same_rules(const zevod::sql_rules_t& a, const zevod::sql_rules_t& b) {
    return a.backslash_escapes == b.backslash_escapes && a.hash_comments == b.hash_comments &&
           a.dash_comment_needs_space == b.dash_comment_needs_space &&
           a.double_quote_strings == b.double_quote_strings && a.backtick_names == b.backtick_names &&
           a.dollar_quotes == b.dollar_quotes && a.escape_strings == b.escape_strings &&
           a.bracket_names == b.bracket_names && a.nested_comments == b.nested_comments &&
           a.go_batches == b.go_batches && a.delimiter_lines == b.delimiter_lines &&
           a.routine_bodies == b.routine_bodies && a.string_escape_setting == b.string_escape_setting &&
           a.paren_semicolons == b.paren_semicolons && a.versioned_comments == b.versioned_comments &&
           a.folds_bare_names == b.folds_bare_names && a.variable_names == b.variable_names &&
           a.compound_statements == b.compound_statements && a.cr_ends_line_comments == b.cr_ends_line_comments &&
           a.versioned_m_skipped == b.versioned_m_skipped && a.versioned_server == b.versioned_server &&
           a.versioned_others_from == b.versioned_others_from &&
           a.versioned_others_through == b.versioned_others_through && a.write_pairs.data() == b.write_pairs.data() &&
           a.write_pairs.size() == b.write_pairs.size();
}

}  // namespace zevod
