// Documents: stamps, baselines and reading a tab's file into its baseline.
#include "app/document.h"

#include "app/document_platform.h"
#include "app/store.h"
#include "app/tabs.h"
#include "base/message.h"

namespace vornel {

bool same_stamp(const file_stamp_t& a, const file_stamp_t& b) {
    return a.exists && b.exists && a.size == b.size && a.modified_low == b.modified_low &&
           a.modified_high == b.modified_high;
}

file_stamp_t file_stamp(const std::string& path) {
    return file_stamp_platform(path);
}

void set_document_baseline(document_t& document, std::string_view text, const file_stamp_t& stamp) {
    document.baseline.assign(text);
    document.stamp = stamp;
    document.file_missing = false;
    document.changes_version = -1;
}

bool baseline_on_disk(const document_t& document) {
    if (document.path.empty() || !document.stamp.exists) return false;
    return same_stamp(document.stamp, file_stamp(document.path));
}

void free_document(document_t& document) {
    document = document_t{};
}

std::string read_tab_baseline(tab_t& tab, bool check, const file_stamp_t& expected) {
    document_t& document = tab.document;
    file_stamp_t fresh = file_stamp(document.path);
    saved_read_t read = read_saved_file(document.path, QUERY_FILE_READ_LIMIT);
    if (!read.ok) {
        document.file_missing = true;
        return read.error.empty() ? base::message("% is gone", document.path) : read.error;
    }
    file_stamp_t stamp = fresh;
    if (check && !same_stamp(fresh, expected)) stamp = file_stamp_t{};
    set_document_baseline(document, read.bytes, stamp);
    return {};
}

}  // namespace vornel
