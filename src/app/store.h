// The data folder's two foundations: the saved-text format that every data file is written in,
// and the crash-safe writing and size-limited reading of those files.
//
// Saved text: lines ending in LF; "key: value" field lines, "[name]" section lines, and blobs
// ("key: <byte count>", LF, the bytes, LF) for text of any bytes. The readers here are pure
// functions over byte views; a reader keeps one position and moves it forward.
//
// Files: a write goes to a temporary file beside its target, is flushed to the disk and then
// put in the target's place in one step, so a crash leaves the old file or the new one, never
// a torn mixture. A rejected file is moved aside under a free ".old" name, never deleted.
//
// Callers: settings, the vault and its key file, the connections store, the workspace, the
// table cache and the activity history (UI thread); result exports (their own threads). No
// state is shared between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vornel {

// ---- Saved-text format -----------------------------------------------------------------------

struct saved_line_t {
    std::string_view line;  // without its LF; a CR before the LF stays
    size_t next = 0;        // the position after the LF, or the end of the text
};

struct saved_fields_t {
    std::string_view key;    // trimmed of blank, tab, CR and LF
    std::string_view value;  // trimmed likewise; empty when the line has no colon
};

struct saved_blob_t {
    std::string_view bytes;  // a view into the text, possibly clipped
    bool ok = false;
};

// The line that begins at `start` (at most the text's size).
saved_line_t p_read_saved_line(std::string_view text, size_t start);

// Splits at the first colon; a line without one is all key.
saved_fields_t p_split_saved_fields(std::string_view line);

// Reads the blob whose blob line was just read; `position` stands on the first byte after that
// line and is moved past the blob and its closing LF. `value` is the blob line's trimmed value.
saved_blob_t read_saved_blob(std::string_view text, size_t& position, std::string_view value);

// The part of read_saved_blob after the count is known; `position` is in and out.
saved_blob_t p_read_saved_text(std::string_view text, size_t& position, int64_t count);

// Appends "key: <count>\n", the bytes unchanged, "\n".
void append_saved_text(std::string& builder, std::string_view key, std::string_view bytes);

// Appends "key: value\n".
void append_saved_field(std::string& builder, std::string_view key, std::string_view value);

// Two lower-case hex digits per byte; the reverse accepts either case and gives an empty
// result for an odd length or any byte that is not a hex digit.
std::string hex_text(std::string_view bytes);
std::string bytes_of_hex(std::string_view text);

// The standard base-10 text-to-integer conversion (blanks, an optional sign, blanks, digits;
// 64-bit wrapping arithmetic, no overflow check). `parsed` is true when a digit was found, and
// `rest` is what follows the digits.
struct saved_integer_t {
    int64_t value = 0;
    bool parsed = false;
    std::string_view rest;
};
saved_integer_t p_parse_saved_integer(std::string_view text);

// Trims blank, tab, CR and LF on both sides.
std::string_view p_trim_saved(std::string_view text);

// ---- Crash-safe files ------------------------------------------------------------------------

// Read limits of the data files.
inline constexpr int64_t VAULT_READ_LIMIT = 16777216;
inline constexpr int64_t KEY_FILE_READ_LIMIT = 8192;
inline constexpr int64_t SETTINGS_READ_LIMIT = 1048576;
inline constexpr int64_t SESSION_READ_LIMIT = 1073741824;
inline constexpr int64_t TAB_TEXT_READ_LIMIT = 1073741824;
inline constexpr int64_t TABLE_CACHE_READ_LIMIT = 268435456;
inline constexpr int64_t ACTIVITY_READ_LIMIT = 66584576;

// One crash-safe write between begin_saved_file and finish_saved_file. Every successful begin
// is finished once (with `wrote` false when the caller gives up).
struct saved_file_t {
    int handle = -1;  // the open temporary file; -1 when none
    std::string path;
    std::string temporary_path;
    bool clear_read_only = false;
    bool replace = false;  // keep the target's permissions on the new file (not for private files)
    // A private file always gets a new file of its own put in its place: a symbolic link there
    // is replaced, and a second hard link keeps the old contents.
    bool is_private = false;
};

struct store_status_t {
    bool ok = false;
    std::string error;  // a lower-case phrase without a final period; empty when ok
};

struct saved_read_t {
    std::string bytes;
    bool ok = false;
    std::string error;         // empty for a missing file
    bool read_failed = false;  // the file exists but could not be read
};

store_status_t write_saved_file(const std::string& path, std::string_view bytes, bool is_private, bool clear_read_only);
store_status_t begin_saved_file(saved_file_t& file, const std::string& path, bool is_private, bool clear_read_only);
bool write_saved_bytes(saved_file_t& file, std::string_view bytes);
store_status_t finish_saved_file(saved_file_t& file, bool wrote);

// A new private file that must not exist yet, written under its own name. A link there that
// points nowhere is replaced; one to an existing file counts as the file.
store_status_t create_saved_file(const std::string& path, std::string_view bytes);

saved_read_t read_saved_file(const std::string& path, int64_t limit);
saved_read_t read_state_file(const std::string& path, int64_t limit, bool set_aside);

// Moves the file to its first free "%.old" / "%.old%" name; gives that name, or "" on failure.
std::string set_aside_saved_file(const std::string& path);

// Takes the single-instance lock for the life of the process: ok when held; not ok with an
// empty error when another process holds it; "could not open %; remove or repair it" else.
store_status_t lock_file_for_life(const std::string& path);

// "<path>.<16 hex digits>.tmp" from 8 secure random bytes.
std::string saved_file_temporary(const std::string& path);

// Path joined with a name by "/".
std::string p_join_path(std::string_view folder, std::string_view name);

// The last path component.
std::string_view p_file_name(std::string_view path);

}  // namespace vornel
