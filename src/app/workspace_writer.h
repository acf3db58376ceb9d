// The workspace's writer thread. The autosave and the quit build a job on the UI thread from
// what changed (session.cfg's text, and only those tab files whose content is new since they
// were last written) and hand it here; this thread writes each tab file crash-safely (a
// temporary file, flushed, renamed over the target, the folder flushed), then session.cfg,
// then removes the tab files that an earlier save listed and this one no longer does.
//
// Who owns what: the UI thread owns the tabs and builds each job; a handed job belongs to the
// writer thread from then on, and its outcome belongs to the UI thread once taken. The waiting
// job, the outcomes not yet taken and the busy flag sit in one record under its mutex, the only
// state both threads touch. A job handed while another waits takes its place (the newest wins)
// and takes over those of the waiting job's file writes that it lists and does not replace.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/store.h"
#include "app/tabs.h"

namespace vornel {

enum class tab_file_kind_t : uint8_t { TEXT = 0, BASELINE = 1, UNDO = 2 };

struct workspace_file_t {
    std::string name;  // in the tabs folder
    std::string bytes;
    // An undo file: the steps, serialized by the writer.
    std::vector<undo_step_t> undo;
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
void append_undo_lines(std::string& b, const std::vector<undo_step_t>& steps, size_t first, int64_t index);

// Writes one job, on the calling thread; keeps no state.
workspace_done_t write_workspace_job(workspace_job_t& job);

// UI thread. Hands the job to the writer thread (started on first use) and gives its number.
uint64_t hand_workspace_job(workspace_job_t job);
// A buffer of a written job to copy into (empty when none is spare): faster than a new one.
std::string spare_workspace_bytes();
std::vector<undo_step_t> spare_workspace_steps();
// The outcomes finished since the last call, oldest first.
std::vector<workspace_done_t> take_workspace_done();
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
