// The file browser in whole frames over a temporary folder: what it lists (folders first, the
// filter, hidden names, links to folders, no ".." at the root), Enter on a folder name, the
// messages of each kind, SAVE's extension and its second confirmation, CHOOSE_FOLDER's final
// slash, an unreadable start folder, and the pure path helpers.
#include "vuzar/widgets/file_picker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit_frames.h"
#include "text_fonts.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/lists.h"

using namespace vuzar;

namespace file_picker_test {

namespace fs = std::filesystem;

constexpr std::string_view SQL_DB[] = {"sql", "db"};
const file_filter_t FILTER{"SQL and database files", SQL_DB};

struct temp_tree_t {
    std::string path;
    temp_tree_t() {
        char pattern[] = "/tmp/vornel-picker-XXXXXX";
        path = mkdtemp(pattern);
        fs::create_directories(path + "/zeta");
        fs::create_directories(path + "/Alpha");
        fs::create_directories(path + "/elsewhere/inner");
        fs::create_directory_symlink(path + "/elsewhere", path + "/link");
        for (const char* name : {"a.SQL", "b.txt", ".hidden", "c.db"}) std::ofstream(path + "/" + name) << "x";
    }
    ~temp_tree_t() { fs::remove_all(path); }
};

struct PickerFrames : kit_test::kit_frames_t {
    file_picker_params_t params;
    file_picker_done_t done;
    bool started = false;
    PickerFrames(file_dialog_kind_t kind, std::string_view ok) {
        text_fonts::set_up();
        params.kind = kind;
        params.title = "Pick";
        params.ok_label = ok;
        params.filter = FILTER;
        body = [this] {
            if (started) done = file_picker_update(ui, params);
            file_picker_build(ui, params);
        };
    }
    void start(std::string_view folder, std::string_view name = {}) {
        file_picker_start(ui, params, folder, name);
        started = true;
        frame();
    }
    file_picker_t& picker() { return p_file_picker(ui); }
    void type_path(std::string_view text) {
        edit_set_text(picker().path, text);
        frame();
    }
    void enter() {
        key(KEY_ENTER);
        frame();
    }
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (const file_picker_entry_t& e : picker().entries) out.push_back(e.name + (e.is_folder ? "/" : ""));
        return out;
    }
};

TEST(FilePicker, ListsFoldersFirstThenWhatTheFilterTakes) {
    temp_tree_t tree;
    PickerFrames f(file_dialog_kind_t::OPEN_FILE, "Open");
    f.start(tree.path);
    EXPECT_EQ(f.picker().path.bytes, tree.path + "/");
    EXPECT_EQ(f.listed(), (std::vector<std::string>{"Alpha/", "elsewhere/", "link/", "zeta/", "a.SQL", "c.db"}));
    EXPECT_NE(boxel_p_box(f.ui.layout, p_list_row_id(p_part_id(p_file_picker_id(), 42), 0)), nullptr);

    PickerFrames folders(file_dialog_kind_t::CHOOSE_FOLDER, "Choose");
    folders.start(tree.path);
    EXPECT_EQ(folders.listed(), (std::vector<std::string>{"Alpha/", "elsewhere/", "link/", "zeta/"}));
}

TEST(FilePicker, EnterOnAFolderNameThenOnTheFolder) {
    temp_tree_t tree;
    PickerFrames f(file_dialog_kind_t::OPEN_FILE, "Open");
    f.start(tree.path);
    f.type_path(tree.path + "/link");
    f.enter();
    EXPECT_EQ(f.picker().path.bytes, tree.path + "/link/");
    EXPECT_EQ(f.picker().listed_folder, tree.path + "/link/");
    EXPECT_EQ(f.listed(), (std::vector<std::string>{"inner/"}));
    f.enter();
    EXPECT_FALSE(f.done.done);
    EXPECT_EQ(f.picker().message, "Choose a file in this folder.");
    // Changing the text clears the message.
    f.type_path(tree.path + "/a.SQL");
    EXPECT_EQ(f.picker().message, "");
    f.enter();
    EXPECT_TRUE(f.done.done);
    EXPECT_EQ(f.done.path, tree.path + "/a.SQL");
}

TEST(FilePicker, MessagesOfEachKind) {
    temp_tree_t tree;
    struct {
        file_dialog_kind_t kind;
        std::string typed;
        std::string message;
    } cases[] = {
        {file_dialog_kind_t::OPEN_FILE, "/missing.sql", "No such file."},
        {file_dialog_kind_t::OPEN_FILE, "/b.txt", "Choose a file ending in .sql, .db."},
        {file_dialog_kind_t::CHOOSE_FOLDER, "/nothing", "No such folder."},
        {file_dialog_kind_t::CHOOSE_FOLDER, "/c.db", "That is a file, not a folder."},
        {file_dialog_kind_t::SAVE_FILE, "/", "Type a name for the file."},
        {file_dialog_kind_t::SAVE_FILE, "/nothing/x.sql", "No such folder."},
    };
    for (const auto& c : cases) {
        PickerFrames f(c.kind, "OK");
        f.start(tree.path);
        f.type_path(tree.path + c.typed);
        f.enter();
        EXPECT_FALSE(f.done.done) << c.typed;
        EXPECT_EQ(f.picker().message, c.message) << c.typed;
    }
}

TEST(FilePicker, SaveAddsTheExtensionAndAsksBeforeReplacing) {
    temp_tree_t tree;
    PickerFrames f(file_dialog_kind_t::SAVE_FILE, "Save");
    f.start(tree.path, "query.sql");
    // The stem is selected.
    EXPECT_EQ(f.picker().path.select_from, static_cast<int64_t>(tree.path.size() + 1));
    EXPECT_EQ(f.picker().path.caret, static_cast<int64_t>(tree.path.size() + 1 + 5));
    f.type_path(tree.path + "/report");
    f.enter();
    ASSERT_TRUE(f.done.done);
    EXPECT_EQ(f.done.path, tree.path + "/report.sql");

    std::ofstream(tree.path + "/report.sql") << "x";
    PickerFrames again(file_dialog_kind_t::SAVE_FILE, "Save");
    again.start(tree.path);
    again.type_path(tree.path + "/report");
    again.enter();
    EXPECT_FALSE(again.done.done);
    EXPECT_EQ(again.picker().message, "report.sql exists. Save again to replace it.");
    again.enter();
    ASSERT_TRUE(again.done.done);
    EXPECT_EQ(again.done.path, tree.path + "/report.sql");
}

TEST(FilePicker, ChooseFolderDropsTheFinalSlash) {
    temp_tree_t tree;
    PickerFrames f(file_dialog_kind_t::CHOOSE_FOLDER, "Choose");
    f.start(tree.path);
    f.type_path(tree.path + "/zeta/");
    f.enter();
    ASSERT_TRUE(f.done.done);
    EXPECT_EQ(f.done.path, tree.path + "/zeta");
}

TEST(FilePicker, TheRootHasNoParentRowAndAnUnreadableStartShowsTheWorkingFolder) {
    PickerFrames f(file_dialog_kind_t::CHOOSE_FOLDER, "Choose");
    f.start("/");
    EXPECT_EQ(f.picker().listed_folder, "/");
    EXPECT_EQ(file_picker_parent("/"), "/");
    const std::string first = f.listed().empty() ? "" : f.listed()[0];
    EXPECT_NE(first, "../");

    temp_tree_t tree;
    PickerFrames g(file_dialog_kind_t::OPEN_FILE, "Open");
    g.start(tree.path + "/no-such-folder");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(g.picker().listed_folder, std::string(cwd) + "/");
}

TEST(FilePicker, PathHelpers) {
    EXPECT_EQ(file_picker_folder("/a/b/c.sql"), "/a/b/");
    EXPECT_EQ(file_picker_folder("c.sql"), "");
    EXPECT_EQ(file_picker_folder("C:\\x\\y"), "");
    EXPECT_EQ(file_picker_parent("/a/b/"), "/a/");
    EXPECT_EQ(file_picker_parent("/a/"), "/");
    EXPECT_TRUE(file_picker_takes(FILTER, "x.SqL"));
    EXPECT_FALSE(file_picker_takes(FILTER, "sql"));
    EXPECT_FALSE(file_picker_takes(FILTER, "x.sql.bak"));
    EXPECT_TRUE(file_picker_takes({}, "anything"));
    EXPECT_EQ(file_picker_extensions(FILTER), ".sql, .db");
    EXPECT_EQ(file_picker_extensions({}), "");
}

}  // namespace
