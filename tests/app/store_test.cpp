// The saved-text format (a round trip over random files, damaged blobs and lines as tables)
// and the crash-safe files: placing, permissions, hard links, read-only targets, failures at
// each step leaving the old file, size limits, setting aside, and the lock across processes.
#include "app/store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/files.h"
#include "app/store_platform.h"
#include "data_folder.h"

namespace fs = std::filesystem;
using namespace vornel;
using vornel_test::contents;
using vornel_test::put;

namespace store_test {

// ---- Saved-text format --------------------------------------------------------------------------

// One entry of a generated file: a section line, a field line or a blob.
struct entry_t {
    int kind;  // 0 section, 1 field, 2 blob
    std::string key, value;
};

std::string random_bytes_of(std::mt19937& rng, size_t n, std::string_view alphabet) {
    std::string s;
    for (size_t i = 0; i < n; i++) s.push_back(alphabet[rng() % alphabet.size()]);
    return s;
}

TEST(SavedText, RandomFilesReadBackAsWritten) {
    std::mt19937 rng(20261214);
    const std::string any_byte = [] {
        std::string s;
        for (int c = 0; c < 256; c++) s.push_back((char)c);
        s += "\n\n[[]]::\r";  // weight the bytes that matter to the reader
        return s;
    }();
    const std::string key_chars = "abcdefghijklmnopqrstuvwxyz-_0123456789[]";
    const std::string value_chars = "abc XYZ 0123 :[]\t-.";
    for (int round = 0; round < 400; round++) {
        std::vector<entry_t> entries;
        std::string text;
        int count = (int)(rng() % 12);
        for (int i = 0; i < count; i++) {
            entry_t e;
            e.kind = (int)(rng() % 3);
            if (e.kind == 0) {
                e.key = "[" + random_bytes_of(rng, 1 + rng() % 8, "abcdefgh") + "]";
                text += e.key + "\n";
            } else {
                e.key = random_bytes_of(rng, 1 + rng() % 10, key_chars);
                if (e.key.front() == '[') e.key.front() = 'k';  // a section line, not a field
                if (e.kind == 1) {
                    e.value = std::string(p_trim_saved(random_bytes_of(rng, rng() % 20, value_chars)));
                    append_saved_field(text, e.key, e.value);
                } else {
                    e.value = random_bytes_of(rng, rng() % 40, any_byte);
                    if (rng() % 5 == 0) e.value = "\n[" + e.key + "]\n" + e.key + ": 3\n";
                    append_saved_text(text, e.key, e.value);
                }
            }
            entries.push_back(e);
        }
        // The reader loop every file runs: sections by the raw line, blobs read at once.
        std::vector<entry_t> read;
        size_t position = 0;
        while (position < text.size()) {
            saved_line_t line = p_read_saved_line(text, position);
            position = line.next;
            if (!line.line.empty() && line.line.front() == '[') {
                read.push_back({0, std::string(line.line), {}});
                continue;
            }
            saved_fields_t f = p_split_saved_fields(line.line);
            ASSERT_FALSE(f.key.empty());
            size_t i = read.size();
            ASSERT_LT(i, entries.size());
            if (entries[i].kind == 2) {
                saved_blob_t blob = read_saved_blob(text, position, f.value);
                EXPECT_TRUE(blob.ok);
                read.push_back({2, std::string(f.key), std::string(blob.bytes)});
            } else {
                read.push_back({1, std::string(f.key), std::string(f.value)});
            }
        }
        ASSERT_EQ(read.size(), entries.size()) << "round " << round;
        for (size_t i = 0; i < read.size(); i++) {
            EXPECT_EQ(read[i].kind, entries[i].kind) << "round " << round << " entry " << i;
            EXPECT_EQ(read[i].key, entries[i].key) << "round " << round << " entry " << i;
            EXPECT_EQ(read[i].value, entries[i].value) << "round " << round << " entry " << i;
        }
    }
}

TEST(SavedText, LinesAndFields) {
    struct {
        std::string_view text;
        std::vector<std::pair<std::string_view, std::string_view>> fields;  // key and value per line
    } cases[] = {
        {"", {}},
        {"a: 1", {{"a", "1"}}},
        {"a:\n", {{"a", ""}}},
        {" \t key \t:\t value  \n", {{"key", "value"}}},
        {"url: http://x:1\n", {{"url", "http://x:1"}}},
        {"no colon here \n", {{"no colon here", ""}}},
        {"a: 1\r\nb: 2\r\n", {{"a", "1"}, {"b", "2"}}},
        {"\n\nx: y", {{"", ""}, {"", ""}, {"x", "y"}}},
        {"a-very-long-key-to-pass-sixteen-bytes: value: more\n",
         {{"a-very-long-key-to-pass-sixteen-bytes", "value: more"}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string_view, std::string_view>> got;
        for (size_t p = 0; p < c.text.size();) {
            saved_line_t line = p_read_saved_line(c.text, p);
            p = line.next;
            saved_fields_t f = p_split_saved_fields(line.line);
            got.push_back({f.key, f.value});
        }
        EXPECT_EQ(got, c.fields) << c.text;
    }
    // A CR stays in the raw line, so neither a trailing blank nor a CR makes a section line.
    EXPECT_EQ(p_read_saved_line("[tab]\r\nx", 0).line, "[tab]\r");
    EXPECT_EQ(p_read_saved_line("[tab] \n", 0).line, "[tab] ");
    EXPECT_EQ(p_read_saved_line("ab", 0).next, 2u);
}

TEST(SavedText, DamagedBlobs) {
    // text: the bytes after the blob line; value: the blob line's value.
    struct {
        std::string_view text, value;
        std::string_view bytes;
        bool ok;
        size_t next;
    } cases[] = {
        {"abc\nz", "3", "abc", true, 4},
        {"abc", "3", "abc", true, 3},            // reaches the end exactly
        {"\nz", "0", "", true, 1},               // empty blob
        {"ab", "5", "ab", false, 2},             // cut short: the rest, at the end
        {"abcdefg\n", "5x", "abcde", false, 6},  // count with trailing text
        {"abc\n", "-2", "", false, 1},           // negative
        {"abc\n", "", "", false, 1},             // empty count
        {"abc\n", "x", "", false, 1},            // no digits
        {"abcX\n", "3", "abc", false, 4},        // not followed by LF: that byte is skipped
        {"a\r\nb\r\n", "3", "a\r\n", false, 4},  // converted to CR LF
        {"ab\n", " + 2", "ab", true, 3},         // the standard conversion's blanks and sign
    };
    for (const auto& c : cases) {
        size_t position = 0;
        saved_blob_t blob = read_saved_blob(c.text, position, c.value);
        EXPECT_EQ(blob.bytes, c.bytes) << c.text << " / " << c.value;
        EXPECT_EQ(blob.ok, c.ok) << c.text << " / " << c.value;
        EXPECT_EQ(position, c.next) << c.text << " / " << c.value;
    }
}

TEST(SavedText, HexText) {
    EXPECT_EQ(hex_text(std::string("\x00\xab\xff", 3)), "00abff");
    EXPECT_EQ(bytes_of_hex("00abff"), std::string("\x00\xab\xff", 3));
    EXPECT_EQ(bytes_of_hex("00ABFF"), std::string("\x00\xab\xff", 3));
    EXPECT_EQ(bytes_of_hex("abc"), "");
    EXPECT_EQ(bytes_of_hex("0g"), "");
    EXPECT_EQ(bytes_of_hex(""), "");
}

// ---- Crash-safe files ------------------------------------------------------------------------

class Files : public vornel_test::data_folder_test {
  protected:
    void SetUp() override {
        data_folder_test::SetUp();
        set_store_fault(store_fault_t::NONE);
    }
    void TearDown() override {
        set_store_fault(store_fault_t::NONE);
        data_folder_test::TearDown();
    }
    static uint32_t mode_of(const std::string& path) {
        struct stat st;
        stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
    // Every name in the folder that ends in ".tmp".
    std::vector<std::string> temporaries() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".tmp") out.push_back(e.path().string());
        return out;
    }
};

TEST_F(Files, NewAndPrivateFilesArePlacedWhole) {
    std::string path = at("settings.cfg");
    store_status_t s = write_saved_file(path, "a: 1\n", true, false);
    EXPECT_TRUE(s.ok) << s.error;
    EXPECT_EQ(contents(path), "a: 1\n");
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_TRUE(temporaries().empty());

    // Over a file that others could read: the new file is private again.
    chmod(path.c_str(), 0644);
    EXPECT_TRUE(write_saved_file(path, "a: 2\n", true, false).ok);
    EXPECT_EQ(contents(path), "a: 2\n");
    EXPECT_EQ(mode_of(path), 0600u);

    // A user's own file keeps its permissions.
    std::string mine = at("query.sql");
    put(mine, "old");
    chmod(mine.c_str(), 0640);
    EXPECT_TRUE(write_saved_file(mine, "new", false, false).ok);
    EXPECT_EQ(contents(mine), "new");
    EXPECT_EQ(mode_of(mine), 0640u);
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(Files, TemporaryNameLiesBesideTheTarget) {
    std::string t = saved_file_temporary(at("x.cfg"));
    ASSERT_EQ(t.size(), at("x.cfg").size() + 1 + 16 + 4);
    EXPECT_EQ(t.substr(0, at("x.cfg.").size()), at("x.cfg."));
    EXPECT_EQ(t.substr(t.size() - 4), ".tmp");
    EXPECT_NE(t, saved_file_temporary(at("x.cfg")));
}

// A user's file with a second hard link: both names see the new contents. (A private file's
// other name keeps the old ones: see PrivateFilesAreNeverWrittenThroughALink.)
TEST_F(Files, HardLinkedTargetIsRewrittenInPlace) {
    std::string path = at("a.sql"), other = at("b.sql");
    put(path, "old");
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    EXPECT_TRUE(saved_file_is_shared(path));
    EXPECT_FALSE(saved_file_is_shared(dir));
    EXPECT_TRUE(write_saved_file(path, "new contents", false, false).ok);
    EXPECT_EQ(contents(path), "new contents");
    EXPECT_EQ(contents(other), "new contents");
    EXPECT_TRUE(same_file(path, other));
    EXPECT_TRUE(same_file(path, dir + "/./a.sql"));
    EXPECT_FALSE(same_file(path, at("missing")));
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(Files, ReadOnlyTargetIsReplacedOnlyWhenAsked) {
    std::string path = at("tab.sql");
    put(path, "old");
    chmod(path.c_str(), 0400);
    store_status_t s = write_saved_file(path, "new", true, false);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, "could not write " + path + " (is the disk full?)");
    EXPECT_EQ(contents(path), "old");
    EXPECT_TRUE(temporaries().empty());

    s = write_saved_file(path, "new", true, true);
    EXPECT_TRUE(s.ok) << s.error;
    EXPECT_EQ(contents(path), "new");

    // The same for a user's file with a second hard link, which is written in place.
    ASSERT_EQ(link(path.c_str(), at("other").c_str()), 0);
    chmod(path.c_str(), 0400);
    EXPECT_FALSE(write_saved_file(path, "newer", false, false).ok);
    EXPECT_EQ(contents(at("other")), "new");
    EXPECT_TRUE(write_saved_file(path, "newer", false, true).ok);
    EXPECT_EQ(contents(at("other")), "newer");
}

// A write interrupted at each step leaves the old file whole and no temporary file behind.
TEST_F(Files, FailureAtAnyStepKeepsTheOldFile) {
    for (store_fault_t fault : {store_fault_t::WRITE, store_fault_t::FLUSH, store_fault_t::PLACE}) {
        std::string path = at("connections.vault");
        put(path, "the old text");
        set_store_fault(fault);
        store_status_t s = write_saved_file(path, "the new text", true, false);
        EXPECT_FALSE(s.ok) << (int)fault;
        EXPECT_EQ(s.error, "could not write " + path + " (is the disk full?)");
        EXPECT_EQ(contents(path), "the old text");
        EXPECT_TRUE(temporaries().empty()) << (int)fault;
    }
    // Given up by the caller: the same.
    saved_file_t file;
    ASSERT_TRUE(begin_saved_file(file, at("export.csv"), false, false).ok);
    EXPECT_TRUE(write_saved_bytes(file, "half"));
    EXPECT_FALSE(finish_saved_file(file, false).ok);
    EXPECT_FALSE(fs::exists(at("export.csv")));
    EXPECT_TRUE(temporaries().empty());
    EXPECT_TRUE(file.path.empty() && file.temporary_path.empty() && file.handle < 0);
}

// An in-place copy that fails after truncating the target keeps the temporary file as the only
// whole copy and says where it is.
TEST_F(Files, FailedInPlaceCopyNamesTheKeptText) {
    std::string path = at("a.sql"), other = at("b.sql");
    put(path, "old");
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    saved_file_t file;
    ASSERT_TRUE(begin_saved_file(file, path, false, false).ok);
    ASSERT_TRUE(write_saved_bytes(file, "the new text"));
    std::string temporary = file.temporary_path;
    set_store_fault(store_fault_t::WRITE);  // the next write is the copy into the target
    store_status_t s = finish_saved_file(file, true);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, "could not write " + path + " (is the disk full?); the new text is in " + temporary);
    EXPECT_EQ(contents(temporary), "the new text");
}

// Private files under links: the vault, the key file and the state files get a real file of
// their own, mode 0600 whatever the umask; what a link pointed to, and a second hard link,
// keep their old contents and mode.
TEST_F(Files, PrivateFilesAreNeverWrittenThroughALink) {
    struct case_t {
        const char* name;
        const char* file;   // the private file's name in the data folder
        const char* setup;  // "symlink+hardlink", "hardlink", "symlink", "dangling", "read-only symlink", "none"
        bool create;        // written by create_saved_file (vault.key's first creation)
        mode_t umask_value;
        const char* error;  // the expected error; empty when the write succeeds
    };
    const case_t cases[] = {
        {"link to a shared file", "connections.vault", "symlink+hardlink", false, 022, ""},
        {"second hard link", "vault.key", "hardlink", false, 022, ""},
        {"link to a plain file", "activity.cfg", "symlink", false, 022, ""},
        {"link to nothing", "session.cfg", "dangling", false, 022, ""},
        {"link to a read-only file", "settings.cfg", "read-only symlink", false, 022, ""},
        {"new key file over a link to nothing", "vault.key", "dangling", true, 022, ""},
        {"new key file over a link to a file", "vault.key", "symlink", true, 022, "could not create %"},
        {"umask 0", "connections.vault", "none", false, 0, ""},
        {"umask 0277", "connections.vault", "none", false, 0277, ""},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string path = at(c.file), elsewhere = at("elsewhere"), second = at("second name");
        std::string setup = c.setup;
        if (setup != "dangling" && setup != "none") {
            put(elsewhere, "old");
            chmod(elsewhere.c_str(), setup == "read-only symlink" ? 0444 : 0644);
        }
        bool linked = setup.find("symlink") != std::string::npos || setup == "dangling";
        if (setup == "symlink+hardlink") {
            ASSERT_EQ(link(elsewhere.c_str(), second.c_str()), 0);
        }
        if (setup == "hardlink") {
            ASSERT_EQ(link(elsewhere.c_str(), path.c_str()), 0);
        }
        if (linked) {
            ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
        }

        mode_t old_mask = umask(c.umask_value);
        store_status_t s = c.create ? create_saved_file(path, "secret") : write_saved_file(path, "secret", true, false);
        umask(old_mask);

        std::string error = c.error;
        if (!error.empty()) error.replace(error.find('%'), 1, path);
        EXPECT_EQ(s.error, error);
        EXPECT_EQ(s.ok, error.empty());
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        if (s.ok) {
            EXPECT_TRUE(S_ISREG(st.st_mode)) << "the name is still a link";
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_EQ(st.st_nlink, 1u);
            EXPECT_EQ(contents(path), "secret");
        }
        // Nothing was written through the link, and what it pointed to kept its mode.
        if (setup == "dangling") {
            EXPECT_FALSE(fs::exists(elsewhere));
        } else if (setup != "none") {
            EXPECT_EQ(contents(elsewhere), "old");
            EXPECT_EQ(mode_of(elsewhere), setup == "read-only symlink" ? 0444u : 0644u);
        }
        if (setup == "symlink+hardlink") {
            EXPECT_EQ(contents(second), "old");
        }
        EXPECT_TRUE(temporaries().empty());
    }
}

TEST_F(Files, CreateRefusesAnExistingFile) {
    std::string path = at("vault.key");
    EXPECT_TRUE(create_saved_file(path, "sealed:00").ok);
    EXPECT_EQ(mode_of(path), 0600u);
    store_status_t s = create_saved_file(path, "other");
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, "could not create " + path);
    EXPECT_EQ(contents(path), "sealed:00");
    EXPECT_EQ(create_saved_file(at("no/such/folder/x"), "x").error, "could not create " + at("no/such/folder/x"));
}

TEST_F(Files, SizeLimitedReads) {
    std::string path = at("f");
    put(path, std::string(100, 'x'));
    saved_read_t r = read_saved_file(path, 100);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes.size(), 100u);
    r = read_saved_file(path, 99);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.read_failed);
    EXPECT_EQ(r.error, path + " is too large (100 bytes)");

    r = read_saved_file(at("missing"), 10);
    EXPECT_FALSE(r.ok || r.read_failed);
    EXPECT_EQ(r.error, "");
    r = read_saved_file(at("missing-folder/f"), 10);
    EXPECT_FALSE(r.ok || r.read_failed);
    EXPECT_EQ(r.error, "");

    put(at("empty"), "");
    r = read_saved_file(at("empty"), 10);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, "");

    fs::create_directory(at("folder"));
    r = read_saved_file(at("folder"), 10);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.read_failed);
    EXPECT_EQ(r.error, "could not read " + at("folder"));
}

TEST_F(Files, TooLargeStateFileIsSetAsideUnderAFreeName) {
    std::string path = at("settings.cfg");
    put(path + ".old", "first");
    fs::create_directory(path + ".old2");
    put(path, "too large");
    saved_read_t r = read_state_file(path, 4, true);
    EXPECT_FALSE(r.ok || r.read_failed);
    EXPECT_EQ(r.error, path + " is too large (9 bytes); it was moved to settings.cfg.old3");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(contents(path + ".old3"), "too large");
    EXPECT_EQ(contents(path + ".old"), "first");

    // Without setting aside the file stays.
    put(path, "too large");
    r = read_state_file(path, 4, false);
    EXPECT_EQ(r.error, path + " is too large (9 bytes)");
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(set_aside_saved_file(at("missing")), "");
}

TEST_F(Files, PrivateFoldersAreMadeWithParents) {
    std::string deep = at("a/b/c");
    EXPECT_TRUE(make_private_directory(deep));
    EXPECT_EQ(mode_of(at("a")), 0700u);
    EXPECT_EQ(mode_of(deep), 0700u);
    EXPECT_TRUE(make_private_directory(deep));
    put(at("file"), "x");
    EXPECT_FALSE(make_private_directory(at("file/sub")));

    // A data folder that others may enter or read is tightened; its parents are not ours to change.
    chmod(at("a").c_str(), 0755);
    chmod(deep.c_str(), 0775);
    EXPECT_TRUE(make_private_directory(deep));
    EXPECT_EQ(mode_of(deep), 0700u);
    EXPECT_EQ(mode_of(at("a")), 0755u);
}

// The lock is held across processes: a second process is refused with no error.
TEST_F(Files, LockRefusesASecondProcess) {
    std::string path = at("vornel.lock");
    store_status_t mine = lock_file_for_life(path);
    ASSERT_TRUE(mine.ok) << mine.error;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        store_status_t other = lock_file_for_life(path);
        _exit(!other.ok && other.error.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    store_status_t broken = lock_file_for_life(at("missing/vornel.lock"));
    EXPECT_FALSE(broken.ok);
    EXPECT_EQ(broken.error, "could not open " + at("missing/vornel.lock") + "; remove or repair it");
}

// ---- The data folder ---------------------------------------------------------------------------

class Environment : public ::testing::Test {
  protected:
    vornel_test::environment_t env;
};

TEST_F(Environment, DataFolderChoice) {
    env.set("VORNEL_DIR", "/d/v");
    env.set("XDG_DATA_HOME", "/x");
    env.set("HOME", "/h");
    EXPECT_EQ(settings_dir(), "/d/v");
    EXPECT_EQ(log_directory(), "/d/v/logs");
    setenv("VORNEL_DIR", "", 1);
    EXPECT_EQ(settings_dir(), "/x/Vornel");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(settings_dir(), "/h/.local/share/Vornel");
    unsetenv("HOME");
    EXPECT_EQ(settings_dir(), "");
    EXPECT_EQ(log_directory(), "");
    store_status_t s = take_settings_dir();
    EXPECT_TRUE(s.ok && s.error.empty());
}

TEST_F(Environment, TakingTheDataFolderMakesAndLocksIt) {
    char tmpl[] = "/tmp/vornel-dir-XXXXXX";
    std::string root = mkdtemp(tmpl);
    env.set("VORNEL_DIR", (root + "/new/data").c_str());
    store_status_t s = take_settings_dir();
    EXPECT_TRUE(s.ok) << s.error;
    EXPECT_TRUE(fs::exists(root + "/new/data/vornel.lock"));
    fs::remove_all(root);
}

// The lock means no other run writes in the folder, so the writer's temporaries found when taking
// it are left over from runs that ended early: they go, and only they.
TEST_F(Environment, TakingTheDataFolderRemovesStaleTemporariesOnly) {
    char tmpl[] = "/tmp/vornel-dir-XXXXXX";
    std::string root = mkdtemp(tmpl);
    env.set("VORNEL_DIR", root.c_str());
    fs::create_directories(root + "/tabs");
    fs::create_directories(root + "/tables");
    fs::create_directories(root + "/logs");
    fs::create_directories(root + "/folder.0123456789abcdef.tmp");
    const std::vector<std::string> stale = {"settings.cfg.0123456789abcdef.tmp", "tabs/q-1.sql.fedcba9876543210.tmp",
                                            "tables/c-1.cfg.00000000000000aa.tmp"};
    const std::vector<std::string> kept = {"settings.cfg",
                                           "tabs/q-1.sql",
                                           "notes.tmp",
                                           "x.0123.tmp",
                                           ".0123456789abcdef.tmp" /* no name before the digits */,
                                           "a.0123456789ABCDEF.tmp" /* upper case: not the writer's */,
                                           "a.0123456789abcdefg.tmp",
                                           "logs/l.0123456789abcdef.tmp" /* not a folder the writer uses */};
    for (const std::string& name : stale) put(root + "/" + name, "half a save");
    for (const std::string& name : kept) put(root + "/" + name, "kept");

    ASSERT_TRUE(take_settings_dir().ok);
    EXPECT_EQ(stale_temporaries_removed, 3);
    for (const std::string& name : stale) EXPECT_FALSE(fs::exists(root + "/" + name)) << name;
    for (const std::string& name : kept) EXPECT_EQ(contents(root + "/" + name), "kept") << name;
    EXPECT_TRUE(fs::is_directory(root + "/folder.0123456789abcdef.tmp"));
    fs::remove_all(root);
}

}  // namespace
