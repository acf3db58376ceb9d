// The workspace's writer thread. The autosave and the quit build a job on the UI thread from
// what changed (session.cfg's text, and only those tab files whose content is new since they
// were last written) and hand it here; this thread writes each tab file crash-safely (a
// temporary file, flushed, renamed over the target, the folder flushed), then session.cfg,
// then removes the tab files that an earlier save listed and this one no longer does. A tab
// file comes as a snapshot of the editor's text or history (shared_text.h), never as a copy
// made on the UI thread: this thread joins and serializes it as it writes.
//
// Who owns what: the UI thread owns the tabs and builds each job; a handed job belongs to the
// writer thread from then on, and its outcome belongs to the UI thread once taken. The waiting
// job, the outcomes not yet taken and the busy flag sit in one record under its mutex, the only
// state both threads touch. A job handed while another waits takes its place (the newest wins)
// and takes over those of the waiting job's file writes that it lists and does not replace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/store.h"
#include "app/tabs.h"
#include "editor/shared_text.h"

namespace vornel {

enum class tab_file_kind_t : uint8_t { TEXT = 0, BASELINE = 1, UNDO = 2 };

struct workspace_file_t {
    std::string name;  // in the tabs folder
    text_snapshot_t bytes;
    // An undo file: the steps, serialized by the writer.
    std::vector<std::shared_ptr<const shared_step_t>> undo;
    int64_t undo_index = 0;
    std::string tab_id;
    std::string tab_name;  // for its error line
    tab_file_kind_t kind = tab_file_kind_t::TEXT;
    file_content_t content;
};

struct workspace_file_done_t {
    std::string tab_id;
    tab_file_kind_t kind = tab_file_kind_t::TEXT;
    file_content_t content;
    bool written = false;  // false: it failed, or a newer job took its place without it
    file_stamp_t stamp;    // of the file after the write
};

struct workspace_job_t {
    uint64_t number = 0;  // given by hand_workspace_job
    std::string dir;      // the data folder
    std::string session;  // session.cfg's text
    std::vector<workspace_file_t> files;
    std::vector<std::string> listed;             // the tab files session.cfg names
    std::vector<std::string> previously_listed;  // those an earlier save named
    std::vector<workspace_file_done_t> dropped;  // file writes of replaced jobs that were left out
};

struct workspace_done_t {
    uint64_t number = 0;
    store_status_t status;
    bool session_written = false;
    std::vector<std::string> listed;
    std::vector<workspace_file_done_t> files;
};

// The undo group's lines ("undo-index", then one "undo", "undo-removed", "undo-inserted" triple
// per step), as session.cfg and an undo file hold them.
void append_undo_index(std::string& b, int64_t index);
void append_undo_step(std::string& b, const undo_step_t& step);
// A step's lines are `before`, its removed bytes, `between`, its inserted bytes and a line feed.
struct undo_step_lines_t {
    std::string before;
    std::string between;
};
undo_step_lines_t undo_step_lines(int64_t at, int64_t cursor_before, int64_t anchor_before, int64_t cursor_after,
                                  int64_t anchor_after, int64_t removed, int64_t inserted);

// Writes one job, on the calling thread; keeps no state.
workspace_done_t write_workspace_job(workspace_job_t& job);

// UI thread. Hands the job to the writer thread (started on first use) and gives its number.
uint64_t hand_workspace_job(workspace_job_t job);
// The outcomes finished since the last call, oldest first.
std::vector<workspace_done_t> take_workspace_done();
// Has the writer thread warm `bytes` of chunks for the next save's snapshots (shared_text.h).
void warm_workspace_chunks(int64_t bytes);
// A job waits or is being written.
bool workspace_writer_busy();
// Returns once no job waits and none is being written.
void wait_workspace_writer();
// Waits as above, then ends the thread (the next hand starts it again).
void stop_workspace_writer();

// Test seams. Tab files and session.cfg written by the writer thread since the start.
uint64_t workspace_files_written();
// Called on the writer thread before each job (a test holds the writer there).
extern std::function<void()> workspace_before_job;
// When it answers true for a target path, the write stops after the temporary file is written
// and before it is put in place, and the job ends there, as a crash would end it.
extern std::function<bool(std::string_view path)> workspace_cut_before_rename;

}  // namespace vornel
