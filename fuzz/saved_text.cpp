// Fuzz target for the saved-text format. Any bytes are read as a run of section lines, field
// lines and blobs (a field whose key begins with "b" is read as a blob line; the first blob that
// does not read ends the text, as damage does in the files; a field line whose key opens with
// "[" is passed over, as the files' readers pass over unknown lines); then:
//   - what was read, written again with the format's own writers and read again, is the same;
//   - hex_text and bytes_of_hex are each other's reverse, and the integer reader never fails
//     on any text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/store.h"

using namespace vornel;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

struct item_t {
    char kind = 0;  // 's' section, 'f' field, 'b' blob
    std::string key;
    std::string value;
    bool operator==(const item_t&) const = default;
};

std::vector<item_t> read_items(std::string_view text) {
    std::vector<item_t> items;
    size_t at = 0;
    while (at < text.size()) {
        saved_line_t line = p_read_saved_line(text, at);
        check(line.next > at && line.next <= text.size());
        at = line.next;
        if (line.line.size() >= 2 && line.line.front() == '[' && line.line.back() == ']') {
            items.push_back({'s', std::string(line.line.substr(1, line.line.size() - 2)), ""});
            continue;
        }
        saved_fields_t fields = p_split_saved_fields(line.line);
        if (!fields.key.empty() && fields.key[0] == 'b') {
            size_t before = at;
            saved_blob_t blob = read_saved_blob(text, at, fields.value);
            if (!blob.ok) break;
            check(at >= before && at <= text.size());
            check(blob.bytes.data() >= text.data() &&
                  blob.bytes.data() + blob.bytes.size() <= text.data() + text.size());
            items.push_back({'b', std::string(fields.key), std::string(blob.bytes)});
            continue;
        }
        // A key that opens with "[" is written by no writer (its line could read as a section).
        if (!fields.key.empty() && fields.key[0] == '[') continue;
        items.push_back({'f', std::string(fields.key), std::string(fields.value)});
    }
    return items;
}

std::string write_items(const std::vector<item_t>& items) {
    std::string out;
    for (const item_t& item : items) {
        if (item.kind == 's') {
            out += "[" + item.key + "]\n";
        } else if (item.kind == 'b') {
            append_saved_text(out, item.key, item.value);
        } else {
            append_saved_field(out, item.key, item.value);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text((const char*)data, size);
    std::vector<item_t> first = read_items(text);
    std::string written = write_items(first);
    std::vector<item_t> again = read_items(written);
    if (again != first)
        std::fprintf(stderr, "%zu items read, %zu after writing:\n%s\n", first.size(), again.size(), written.c_str());
    check(again == first);

    check(bytes_of_hex(hex_text(text)) == text);
    std::string from_hex = bytes_of_hex(text);
    if (!from_hex.empty()) check(from_hex.size() * 2 == text.size());

    saved_integer_t integer = p_parse_saved_integer(text);
    check(integer.rest.data() >= text.data() && integer.rest.data() + integer.rest.size() == text.data() + text.size());
    return 0;
}
