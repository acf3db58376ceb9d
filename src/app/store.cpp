// The saved-text format and the portable steps and messages of the crash-safe files. The
// file system calls themselves are in store_posix.cpp. See store.h for the contracts.
//
// Index: saved-text reading / writing / hex / crash-safe writing / reading and setting aside.
#include "app/store.h"

#include <cstring>

#include "app/store_platform.h"
#include "base/ascii.h"
#include "base/fatal.h"
#include "base/message.h"
#include "zevod/crypto.h"

namespace vornel {

// ---- Saved-text reading -----------------------------------------------------------------------

std::string_view p_trim_saved(std::string_view text) {
    return base::trim_blanks(text);
}

saved_line_t p_read_saved_line(std::string_view text, size_t start) {
    if (start >= text.size()) return {std::string_view(), text.size()};
    const void* lf = std::memchr(text.data() + start, '\n', text.size() - start);
    if (!lf) return {text.substr(start), text.size()};
    size_t end = (size_t)((const char*)lf - text.data());
    return {text.substr(start, end - start), end + 1};
}

saved_fields_t p_split_saved_fields(std::string_view line) {
    // memchr scans many bytes per step; the result is the first colon either way.
    const void* colon = line.empty() ? nullptr : std::memchr(line.data(), ':', line.size());
    if (!colon) return {p_trim_saved(line), std::string_view()};
    size_t at = (size_t)((const char*)colon - line.data());
    return {p_trim_saved(line.substr(0, at)), p_trim_saved(line.substr(at + 1))};
}

saved_integer_t p_parse_saved_integer(std::string_view text) {
    saved_integer_t result;
    size_t i = 0;
    auto skip_blanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                                   text[i] == '\f' || text[i] == '\v'))
            i++;
    };
    skip_blanks();
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        i++;
        skip_blanks();
    }
    uint64_t value = 0;  // unsigned: wraps instead of overflowing
    size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = value * 10 + (uint64_t)(text[i++] - '0');
    if (i == digits) {
        result.rest = text;
        return result;
    }
    result.parsed = true;
    result.value = (int64_t)(negative ? 0 - value : value);
    result.rest = text.substr(i);
    return result;
}

saved_blob_t p_read_saved_text(std::string_view text, size_t& position, int64_t count) {
    if (position > text.size()) position = text.size();
    size_t left = text.size() - position;
    size_t n = count < 0 ? 0 : ((uint64_t)count > left ? left : (size_t)count);
    saved_blob_t blob;
    blob.bytes = text.substr(position, n);
    size_t after = position + n;
    blob.ok = count >= 0 && n == (uint64_t)count && (after == text.size() || text[after] == '\n');
    position = after + 1 > text.size() ? text.size() : after + 1;
    return blob;
}

saved_blob_t read_saved_blob(std::string_view text, size_t& position, std::string_view value) {
    saved_integer_t count = p_parse_saved_integer(value);
    saved_blob_t blob = p_read_saved_text(text, position, count.parsed ? count.value : 0);
    blob.ok = blob.ok && count.parsed && count.rest.empty();
    return blob;
}

// ---- Saved-text writing and hex ---------------------------------------------------------------

void append_saved_text(std::string& builder, std::string_view key, std::string_view bytes) {
    builder.append(key);
    builder.append(": ");
    builder.append(std::to_string(bytes.size()));
    builder.push_back('\n');
    builder.append(bytes);
    builder.push_back('\n');
}

void append_saved_field(std::string& builder, std::string_view key, std::string_view value) {
    builder.append(key);
    builder.append(": ");
    builder.append(value);
    builder.push_back('\n');
}

std::string hex_text(std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out(bytes.size() * 2, '0');
    for (size_t i = 0; i < bytes.size(); i++) {
        uint8_t b = (uint8_t)bytes[i];
        out[2 * i] = DIGITS[b >> 4];
        out[2 * i + 1] = DIGITS[b & 15];
    }
    return out;
}

std::string bytes_of_hex(std::string_view text) {
    if (text.size() % 2 != 0) return {};
    for (char c : text)
        if (base::ascii_hex_value(c) < 0) return {};
    std::string out(text.size() / 2, '\0');
    for (size_t i = 0; i < out.size(); i++)
        out[i] = (char)(base::ascii_hex_value(text[2 * i]) * 16 + base::ascii_hex_value(text[2 * i + 1]));
    return out;
}

// ---- Paths -----------------------------------------------------------------------------------

std::string p_join_path(std::string_view folder, std::string_view name) {
    return base::message("%/%", folder, name);
}

std::string_view p_file_name(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// ---- Crash-safe writing ------------------------------------------------------------------------

std::string saved_file_temporary(const std::string& path) {
    uint8_t random[8];
    zevod::random_bytes(random);
    return base::message("%.%.tmp", path, hex_text(std::string_view((const char*)random, sizeof random)));
}

store_status_t begin_saved_file(saved_file_t& file, const std::string& path, bool is_private, bool clear_read_only) {
    path_info_t target = p_path_info(path);
    file = saved_file_t{};
    file.replace = target.exists && !target.directory && !is_private && !clear_read_only;
    file.clear_read_only = clear_read_only;
    file.is_private = is_private;
    file.path = path;
    file.temporary_path = saved_file_temporary(path);
    file.handle = open_saved_file(file.temporary_path, is_private);
    if (file.handle < 0) {
        file = saved_file_t{};
        return {false, base::message("could not write %", path)};
    }
    return {true, {}};
}

bool write_saved_bytes(saved_file_t& file, std::string_view bytes) {
    if (file.handle < 0) return false;
    return write_all_file_bytes(file.handle, bytes);
}

store_status_t finish_saved_file(saved_file_t& file, bool wrote) {
    if (file.handle < 0 && file.temporary_path.empty()) base::fatal("A crash-safe write was finished without a begin.");
    bool ok = false;
    bool touched = false;
    bool flushed = wrote && flush_file(file.handle);
    // A private file's name is judged by itself: a link is replaced, never written through.
    path_info_t target = file.is_private ? p_name_info(file.path) : p_path_info(file.path);
    bool refused = false;
    if (flushed && target.exists && target.read_only) {
        // The user marked the file read-only: only a caller that asked may override it.
        if (file.clear_read_only)
            clear_file_read_only(file.path);
        else
            refused = true;
    }
    if (flushed && !refused && !file.is_private && saved_file_is_shared(file.path)) {
        // Every hard link must see the new contents: copy them into the target itself.
        in_place_copy_t copy = copy_saved_file_in_place(file.handle, file.path);
        close_file(file.handle);
        ok = copy.ok;
        touched = copy.touched;
    } else {
        close_file(file.handle);
        if (flushed && !refused) {
            // A user's file keeps its permissions, as a replace keeps them.
            if (file.replace && target.exists) set_path_mode(file.temporary_path, target.mode);
            ok = move_file_durably(file.temporary_path, file.path);
        }
    }
    file.handle = -1;
    if (!(touched && !ok)) delete_file(file.temporary_path);
    store_status_t status{ok, {}};
    if (!ok && !touched)
        status.error = base::message("could not write % (is the disk full?)", file.path);
    else if (!ok)
        status.error = base::message("could not write % (is the disk full?); the new text is in %", file.path,
                                     file.temporary_path);
    file = saved_file_t{};
    return status;
}

store_status_t write_saved_file(const std::string& path, std::string_view bytes, bool is_private,
                                bool clear_read_only) {
    saved_file_t file;
    store_status_t begun = begin_saved_file(file, path, is_private, clear_read_only);
    if (!begun.ok) return begun;
    bool wrote = write_saved_bytes(file, bytes);
    return finish_saved_file(file, wrote);
}

store_status_t create_saved_file(const std::string& path, std::string_view bytes) {
    // A file created through a dangling link would land wherever the link points.
    if (p_is_dangling_link(path)) delete_file(path);
    int handle = open_saved_file(path, true);
    if (handle < 0) return {false, base::message("could not create %", path)};
    bool ok = write_all_file_bytes(handle, bytes) && flush_file(handle);
    close_file(handle);
    if (!ok) {
        delete_file(path);
        return {false, base::message("could not write %", path)};
    }
    return {true, {}};
}

// ---- Reading and setting aside ---------------------------------------------------------------

saved_read_t read_saved_file(const std::string& path, int64_t limit) {
    file_read_t read = read_whole_file(path, limit);
    saved_read_t result;
    switch (read.status) {
        case file_read_status_t::OK:
            result.bytes = std::move(read.bytes);
            result.ok = true;
            break;
        case file_read_status_t::MISSING:
            break;
        case file_read_status_t::FAILED:
            result.error = base::message("could not read %", path);
            result.read_failed = true;
            break;
        case file_read_status_t::TOO_LARGE:
            result.error = base::message("% is too large (% bytes)", path, read.size);
            break;
    }
    return result;
}

saved_read_t read_state_file(const std::string& path, int64_t limit, bool set_aside) {
    saved_read_t result = read_saved_file(path, limit);
    if (set_aside && !result.ok && !result.error.empty() && !result.read_failed) {
        std::string moved = set_aside_saved_file(path);
        if (!moved.empty()) result.error = base::message("%; it was moved to %", result.error, p_file_name(moved));
        result.bytes.clear();
    }
    return result;
}

std::string set_aside_saved_file(const std::string& path) {
    std::string candidate = path + ".old";
    for (int64_t n = 2; p_path_info(candidate).exists; n++) candidate = base::message("%.old%", path, n);
    if (!move_file_to_free_name(path, candidate)) return {};
    return candidate;
}

store_status_t lock_file_for_life(const std::string& path) {
    switch (lock_file_for_life_platform(path)) {
        case lock_outcome_t::HELD:
            return {true, {}};
        case lock_outcome_t::TAKEN_BY_OTHER:
            return {false, {}};
        case lock_outcome_t::FAILED:
            break;
    }
    return {false, base::message("could not open %; remove or repair it", path)};
}

}  // namespace vornel
