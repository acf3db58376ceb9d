// Fuzz target for a text file opened into the editor: the input, split on 0x1E, is the file's
// bytes and then what the file holds when it is read again. The file opens as a query tab whose
// editor holds exactly its bytes (any bytes, any encoding: nothing is lost or changed); the
// caret's steps over the text stop at the same character starts going right as going left; a
// file changed on disk reads again as one undoable step that undo takes back to the first bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/document.h"
#include "app/problems.h"
#include "app/settings.h"
#include "app/tabs.h"
#include "editor/module.h"
#include "editor/text.h"
#include "support/data_folder.h"
#include "support/fuzzed_sets.h"
#include "zevod/engine.h"

using namespace vornel;

// Names the failed check's line before stopping, so a finding reads at once.
#define check(condition)   \
    ((condition) ? (void)0 \
                 : (std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition), std::abort()))

static void reset() {
    for (tab_t& tab : open_tabs) free_tab(tab);
    open_tabs.clear();
    closed_tabs.clear();
    active_tab = -1;
    settings = settings_t{};
    take_notifications();
}

// The caret's stops over the text, going right from the start and left from the end.
static void check_character_starts(const editor_t& editor) {
    const int64_t n = (int64_t)editor.text.size();
    std::vector<int64_t> right{0}, left{n};
    for (int64_t at = 0; at < n;) {
        int64_t next = p_next_codepoint(editor, at);
        check(next > at && next <= n);
        right.push_back(at = next);
    }
    for (int64_t at = n; at > 0;) {
        int64_t previous = p_previous_codepoint(editor, at);
        check(previous < at && previous >= 0);
        left.insert(left.begin(), at = previous);
    }
    check(right == left);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string_view> parts = split_fuzzed(std::string_view((const char*)data, size), '\x1e');
    fresh_fuzz_folder();
    working_folder_t working;
    const std::string path = "q.sql";
    put_fuzz_file(path, parts[0]);
    // A file whose first bytes are a database file's opens as a connection, not here.
    if (zevod::engine_for_file(path).ok) return 0;

    use_editor_hooks();
    reset();
    check(open_file_path(path));
    check(!open_tabs.empty() && active_tab == (int64_t)open_tabs.size() - 1);
    tab_t& tab = open_tabs.back();
    const std::string id = tab_editor_id(tab);
    check(editor_text(id) == parts[0]);
    check(tab.document.path == path && tab.document.baseline == parts[0]);
    check_character_starts(editor_state(id));

    if (parts.size() > 1) {
        put_fuzz_file(path, parts[1]);
        check(read_tab_file(tab, false).empty());
        check(editor_text(id) == parts[1] && tab.document.baseline == parts[1]);
        check_character_starts(editor_state(id));
        if (parts[1] != parts[0]) {
            check(undo_editor(id) && editor_text(id) == parts[0]);
            check(redo_editor(id) && editor_text(id) == parts[1]);
        }
    }
    reset();
    reset_tab_hooks();
    return 0;
}
