// Fuzz target for the workspace: session.cfg and the tab text files, read from the input split on
// 0x1E (session.cfg first, then tabs/q-1.sql, tabs/q-2.sql, ...), run from an empty working
// folder. Whatever loads is saved; the saved files load again with none but the first load's
// complaints (a tab whose file is gone stays, and says so on every load) and save again to the
// same bytes (a second round changes and loses nothing).
#include "app/workspace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/problems.h"
#include "app/settings.h"
#include "app/tabs.h"
#include "support/data_folder.h"
#include "support/fuzzed_sets.h"

using namespace vornel;

// Names the failed check's line before stopping, so a finding reads at once.
#define check(condition)   \
    ((condition) ? (void)0 \
                 : (std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition), std::abort()))

static void reset() {
    open_tabs.clear();
    closed_tabs.clear();
    active_tab = -1;
    id_counter = 0;
    text_files_written.clear();
    session_unreadable = false;
    reset_tab_hooks();
    workspace_hooks = workspace_hooks_t{};
    settings = settings_t{};
    take_notifications();
}

// session.cfg and every file the last save listed, in order. The id counter is left out: each
// load claims the ids it finds, so the counter may rise from one round to the next.
static std::string saved_files(const std::string& dir) {
    std::string out = fuzz_file_text(dir + "/session.cfg");
    size_t at = out.find("next-id: ");
    if (at != std::string::npos) out.erase(at, out.find('\n', at) - at);
    for (const std::string& name : text_files_written)
        out += "\x1e" + name + "\x1f" + fuzz_file_text(dir + "/tabs/" + name);
    return out;
}

// The sentences of a load's message, one a line.
static std::vector<std::string_view> lines(std::string_view message) {
    std::vector<std::string_view> out;
    if (message.empty()) return out;
    return split_fuzzed(message, '\n');
}

static bool contains(const std::vector<std::string_view>& all, std::string_view one) {
    for (std::string_view s : all)
        if (s == one) return true;
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string dir = fresh_fuzz_folder();
    working_folder_t working;
    std::vector<std::string_view> parts = split_fuzzed(std::string_view((const char*)data, size), '\x1e');
    put_fuzz_file(dir + "/session.cfg", parts[0]);
    for (size_t i = 1; i < parts.size() && i <= 8; i++)
        put_fuzz_file(dir + "/tabs/q-" + std::to_string(i) + ".sql", parts[i]);

    reset();
    // A file that can't be read whole is left as it is for the run, and no save replaces it.
    workspace_load_t loaded = load_open_tabs();
    if (loaded.left_as_is) return 0;
    check(active_tab >= -1 && active_tab < (int64_t)open_tabs.size());
    if (!save_open_tabs().ok) return 0;
    std::string first = saved_files(dir);
    int64_t counter = id_counter;

    reset();
    workspace_load_t again = load_open_tabs();
    check(!again.left_as_is);
    for (std::string_view complaint : lines(again.message)) {
        if (contains(lines(loaded.message), complaint)) continue;
        std::fprintf(stderr, "the saved files load with a new complaint: %.*s\n", (int)complaint.size(),
                     complaint.data());
        check(!"a new complaint");
    }
    check(save_open_tabs().ok);
    check(saved_files(dir) == first);
    check(id_counter >= counter);
    reset();
    return 0;
}
