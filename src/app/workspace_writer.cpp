// The workspace's writer thread and the writing of one job. See workspace_writer.h.
#include "app/workspace_writer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <semaphore>
#include <span>
#include <thread>
#include <utility>

#include "app/store_platform.h"
#include "app/workspace.h"
#include "base/message.h"
#include "vuzar/ui.h"

namespace vornel {

std::function<void()> workspace_before_job;
std::function<bool(std::string_view path)> workspace_cut_before_rename;

namespace {

std::atomic<uint64_t> files_written{0};

bool listed_in(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The crash-safe write of the parts one after the other, or its first half only when a test
// cuts it there.
store_status_t write_file(const std::string& path, std::span<const std::string_view> parts, bool clear_read_only,
                          bool& cut) {
    cut = workspace_cut_before_rename && workspace_cut_before_rename(path);
    saved_file_t file;
    store_status_t begun = begin_saved_file(file, path, true, clear_read_only);
    bool wrote = begun.ok;
    for (std::string_view part : parts)
        if (wrote) wrote = write_saved_bytes(file, part);
    if (cut) {
        if (begun.ok) finish_saved_file(file, false);
        return {false, base::message("the write of % stopped before it was put in place", path)};
    }
    if (!begun.ok) return begun;
    store_status_t status = finish_saved_file(file, wrote);
    if (status.ok) files_written++;
    return status;
}

store_status_t write_file(const std::string& path, std::string_view bytes, bool clear_read_only, bool& cut) {
    return write_file(path, std::span<const std::string_view>(&bytes, 1), clear_read_only, cut);
}

// The writer thread's record. `pending`, `done`, `busy`, `stopping` and `warm_wanted` are read
// and written under `lock` only; `thread` by the UI thread only.
struct writer_t {
    std::mutex lock;
    std::optional<workspace_job_t> pending;
    std::vector<workspace_done_t> done;
    bool busy = false;  // a job waits or is being written
    bool stopping = false;
    int64_t warm_wanted = 0;  // bytes of warm chunks asked for
    uint64_t numbers = 0;
    std::counting_semaphore<1 << 30> wake{0};      // a job was handed, or the thread should end
    std::counting_semaphore<1 << 30> finished{0};  // a job was written
    std::thread thread;

    ~writer_t() { stop(); }

    void run() {
        for (;;) {
            wake.acquire();
            std::optional<workspace_job_t> job;
            int64_t warming = 0;
            {
                std::lock_guard<std::mutex> hold(lock);
                warming = std::exchange(warm_wanted, 0);
                if (pending) {
                    job = std::move(pending);
                    pending.reset();
                } else if (stopping) {
                    return;
                }
            }
            if (warming > 0) {
                warm_chunks(warming);
                vuzar::request_frame_from_thread();  // the save waiting for them goes on
            }
            if (!job) continue;
            if (workspace_before_job) workspace_before_job();
            workspace_done_t outcome = write_workspace_job(*job);
            // The job's hold on the snapshots' chunks ends here, off the UI thread.
            job.reset();
            {
                std::lock_guard<std::mutex> hold(lock);
                done.push_back(std::move(outcome));
                busy = pending.has_value();
            }
            finished.release();
            // The UI takes the outcome in its next frame.
            vuzar::request_frame_from_thread();
        }
    }

    void stop() {
        if (!thread.joinable()) return;
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        wake.release();
        thread.join();
        stopping = false;
    }
};

writer_t& writer() {
    static writer_t w;
    return w;
}

// The newer job takes over the older one's writes of files it lists and does not write itself;
// the rest are reported as not written.
void take_over(workspace_job_t& newer, workspace_job_t& older) {
    for (workspace_file_t& file : older.files) {
        bool replaced = std::any_of(newer.files.begin(), newer.files.end(),
                                    [&](const workspace_file_t& f) { return f.name == file.name; });
        if (!replaced && listed_in(newer.listed, file.name)) {
            newer.files.push_back(std::move(file));
        } else {
            newer.dropped.push_back({file.tab_id, file.kind, file.content, false, {}});
        }
    }
    for (workspace_file_done_t& d : older.dropped) newer.dropped.push_back(std::move(d));
    for (std::string& name : older.previously_listed)
        if (!listed_in(newer.previously_listed, name)) newer.previously_listed.push_back(std::move(name));
}

}  // namespace

void append_undo_index(std::string& b, int64_t index) {
    append_saved_field(b, "undo-index", base::message("%", index));
}

undo_step_lines_t undo_step_lines(int64_t at, int64_t cursor_before, int64_t anchor_before, int64_t cursor_after,
                                  int64_t anchor_after, int64_t removed, int64_t inserted) {
    undo_step_lines_t lines;
    append_saved_field(lines.before, "undo",
                       base::message("% % % % %", at, cursor_before, anchor_before, cursor_after, anchor_after));
    lines.before += base::message("undo-removed: %\n", removed);
    lines.between = base::message("\nundo-inserted: %\n", inserted);
    return lines;
}

void append_undo_step(std::string& b, const undo_step_t& step) {
    const undo_step_lines_t lines =
        undo_step_lines(step.change.at, step.cursor_before, step.anchor_before, step.cursor_after, step.anchor_after,
                        (int64_t)step.change.removed.size(), (int64_t)step.change.inserted.size());
    b += lines.before;
    b += step.change.removed;
    b += lines.between;
    b += step.change.inserted;
    b += '\n';
}

workspace_done_t write_workspace_job(workspace_job_t& job) {
    workspace_done_t done;
    done.number = job.number;
    done.listed = job.listed;
    for (const workspace_file_t& file : job.files)
        done.files.push_back({file.tab_id, file.kind, file.content, false, {}});
    for (workspace_file_done_t& d : job.dropped) done.files.push_back(std::move(d));

    if (!make_private_directory(job.dir)) {
        done.status = {false, base::message("could not make the directory %", job.dir)};
        return done;
    }
    std::string tabs_dir = p_join_path(job.dir, TABS_FOLDER);
    if (!make_private_directory(tabs_dir)) {
        done.status = {false, base::message("could not make the directory %", tabs_dir)};
        return done;
    }

    bool cut = false;
    std::vector<std::string> errors;
    for (size_t i = 0; i < job.files.size(); i++) {
        workspace_file_t& file = job.files[i];
        // The file's bytes in order: the lines around each undo step's bytes are made here, the
        // bytes themselves are written from the snapshot's chunks.
        std::string index;
        std::vector<undo_step_lines_t> lines;
        std::vector<std::string_view> parts;
        auto add = [&](const text_snapshot_t& text) {
            for (const text_piece_t& piece : text.pieces)
                parts.push_back(std::string_view(*piece.chunk).substr((size_t)piece.from, (size_t)piece.count));
        };
        if (file.kind == tab_file_kind_t::UNDO) {
            append_undo_index(index, file.undo_index);
            parts.push_back(index);
            lines.reserve(file.undo.size());  // the views below point into them
            for (const std::shared_ptr<const shared_step_t>& step : file.undo) {
                const shared_step_t& s = *step;
                lines.push_back(undo_step_lines(s.at, s.cursor_before, s.anchor_before, s.cursor_after, s.anchor_after,
                                                s.removed.size(), s.inserted.size()));
                parts.push_back(lines.back().before);
                add(s.removed);
                parts.push_back(lines.back().between);
                add(s.inserted);
                parts.push_back("\n");
            }
        } else {
            add(file.bytes);
        }
        std::string path = p_join_path(tabs_dir, file.name);
        store_status_t status = write_file(path, parts, true, cut);
        if (cut) {
            done.status = status;
            return done;
        }
        if (!status.ok) {
            errors.push_back(base::message("%: %", file.tab_name, status.error));
            continue;
        }
        done.files[i].written = true;
        done.files[i].stamp = file_stamp(path);
    }

    store_status_t status = write_file(p_join_path(job.dir, SESSION_FILE), job.session, false, cut);
    if (!status.ok) {
        done.status = status;
        return done;
    }
    done.session_written = true;

    for (const std::string& path : files_in(tabs_dir)) {
        std::string_view name = p_file_name(path);
        if (!listed_in(job.listed, name) && listed_in(job.previously_listed, name)) delete_file(path);
    }

    if (errors.empty()) {
        done.status = {true, {}};
        return done;
    }
    std::string joined;
    for (size_t i = 0; i < errors.size(); i++) {
        if (i) joined += '\n';
        joined += errors[i];
    }
    done.status = {false, joined};
    return done;
}

uint64_t hand_workspace_job(workspace_job_t job) {
    writer_t& w = writer();
    uint64_t number;
    {
        std::lock_guard<std::mutex> hold(w.lock);
        number = job.number = ++w.numbers;
        if (w.pending) take_over(job, *w.pending);
        w.pending = std::move(job);
        w.busy = true;
    }
    if (!w.thread.joinable()) w.thread = std::thread([&w] { w.run(); });
    w.wake.release();
    return number;
}

void warm_workspace_chunks(int64_t bytes) {
    writer_t& w = writer();
    {
        std::lock_guard<std::mutex> hold(w.lock);
        w.warm_wanted = std::max(w.warm_wanted, bytes);
    }
    if (!w.thread.joinable()) w.thread = std::thread([&w] { w.run(); });
    w.wake.release();
}

std::vector<workspace_done_t> take_workspace_done() {
    writer_t& w = writer();
    std::lock_guard<std::mutex> hold(w.lock);
    std::vector<workspace_done_t> taken = std::move(w.done);
    w.done.clear();
    return taken;
}

bool workspace_writer_busy() {
    writer_t& w = writer();
    std::lock_guard<std::mutex> hold(w.lock);
    return w.busy;
}

void wait_workspace_writer() {
    writer_t& w = writer();
    while (workspace_writer_busy()) w.finished.acquire();
}

void stop_workspace_writer() {
    wait_workspace_writer();
    writer().stop();
}

uint64_t workspace_files_written() {
    return files_written.load();
}

}  // namespace vornel
