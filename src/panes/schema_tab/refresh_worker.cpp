// The refresh worker: one thread, started on first use, that recomputes the pending change of a
// big schema tab (the comparison, the engine's and the change's problems, the plan check), after
// reading the SQL typed in its ALTER view into a model where that is what changed, so that the
// frame of the change is not held for it. The UI thread hands it copies
// (pending_inputs_t) and takes the answer back in a later frame by its generation; an answer
// whose generation is no longer the tab's is dropped, so a stale plan never reaches the tab.
//
// Threads: the UI thread owns every tab record and the generation counter; the worker owns only
// the job it is computing. The queue, the answers and the name of the running job are shared
// under `mutex`.
#include <algorithm>
#include <deque>
#include <limits>
#include <mutex>
#include <semaphore>
#include <thread>

#include "panes/schema_tab/refresh.h"
#include "vuzar/ui.h"

namespace vornel {

// About 50 tables of 20 columns in the model and as many saved: such a recompute takes a few
// milliseconds and stays in the frame, where its answer is seen at once.
int64_t schema_refresh_inline_columns = 2000;

namespace {

struct job_t {
    int64_t generation = 0;
    pending_inputs_t in;
};

struct answer_t {
    std::string tab_id;
    int64_t generation = 0;
    pending_change_t change;
};

struct worker_t {
    std::mutex mutex;
    std::deque<job_t> jobs;         // at most one per tab, oldest first
    std::vector<answer_t> answers;  // at most one per tab
    std::string running_tab;
    int64_t running_generation = -1;
    bool stopping = false;
    std::counting_semaphore<std::numeric_limits<int32_t>::max()> wake{0};      // a job was queued, or stop
    std::counting_semaphore<std::numeric_limits<int32_t>::max()> answered{0};  // an answer was put
    std::thread thread;

    ~worker_t() {
        if (!thread.joinable()) return;
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.release();
        thread.join();
    }
};

worker_t& worker() {
    static worker_t w;
    return w;
}

int64_t next_generation = 0;  // UI thread only

void run_worker(worker_t& w) {
    for (;;) {
        w.wake.acquire();
        job_t job;
        {
            std::lock_guard lock(w.mutex);
            if (w.stopping) return;
            if (w.jobs.empty()) continue;  // its job was taken back or replaced
            job = std::move(w.jobs.front());
            w.jobs.pop_front();
            w.running_tab = job.in.tab_id;
            w.running_generation = job.generation;
        }
        std::string tab_id = job.in.tab_id;
        pending_change_t change = compute_schema_refresh(std::move(job.in));
        {
            std::lock_guard lock(w.mutex);
            w.running_tab.clear();
            w.running_generation = -1;
            std::erase_if(w.answers, [&](const answer_t& a) { return a.tab_id == tab_id; });
            w.answers.push_back({std::move(tab_id), job.generation, std::move(change)});
        }
        w.answered.release();
        vuzar::request_frame_from_thread();
    }
}

int64_t column_count(const zevod::schema_t& schema) {
    int64_t count = 0;
    for (const zevod::schema_table_t& t : schema.tables) count += (int64_t)t.columns.size();
    return count;
}

// The tab's answer taken out of the list: its change when it is of that generation, else none
// (a stale answer is dropped). With the lock held.
std::optional<pending_change_t> take_answer(worker_t& w, std::string_view tab_id, int64_t generation) {
    auto it = std::find_if(w.answers.begin(), w.answers.end(), [&](const answer_t& a) { return a.tab_id == tab_id; });
    if (it == w.answers.end()) return std::nullopt;
    answer_t answer = std::move(*it);
    w.answers.erase(it);
    if (answer.generation != generation) return std::nullopt;
    return std::move(answer.change);
}

}  // namespace

bool refresh_goes_to_worker(const pending_inputs_t& in) {
    return in.known && refresh_goes_to_worker(in.schema, in.saved_schema);
}

bool refresh_goes_to_worker(const zevod::schema_t& model, const zevod::schema_t& saved) {
    return column_count(model) + column_count(saved) > schema_refresh_inline_columns;
}

int64_t post_schema_refresh(pending_inputs_t in) {
    worker_t& w = worker();
    int64_t generation = next_generation++;
    {
        std::lock_guard lock(w.mutex);
        if (!w.thread.joinable()) w.thread = std::thread(run_worker, std::ref(w));
        std::erase_if(w.jobs, [&](const job_t& j) { return j.in.tab_id == in.tab_id; });
        std::erase_if(w.answers, [&](const answer_t& a) { return a.tab_id == in.tab_id; });
        w.jobs.push_back({generation, std::move(in)});
    }
    w.wake.release();
    return generation;
}

std::optional<pending_change_t> take_schema_refresh(std::string_view tab_id, int64_t generation) {
    worker_t& w = worker();
    std::lock_guard lock(w.mutex);
    return take_answer(w, tab_id, generation);
}

std::optional<pending_change_t> wait_schema_refresh(std::string_view tab_id, int64_t generation) {
    worker_t& w = worker();
    for (;;) {
        {
            std::unique_lock lock(w.mutex);
            if (std::optional<pending_change_t> done = take_answer(w, tab_id, generation)) return done;
            auto queued =
                std::find_if(w.jobs.begin(), w.jobs.end(), [&](const job_t& j) { return j.in.tab_id == tab_id; });
            if (queued != w.jobs.end()) {
                if (queued->generation != generation) return std::nullopt;
                // Not started: made here rather than waiting behind the other tabs' jobs.
                pending_inputs_t in = std::move(queued->in);
                w.jobs.erase(queued);
                lock.unlock();
                return compute_schema_refresh(std::move(in));
            }
            if (w.running_tab != tab_id || w.running_generation != generation) return std::nullopt;
        }
        w.answered.acquire();
    }
}

bool schema_refresh_pending(std::string_view active_tab_id, int64_t active_generation) {
    worker_t& w = worker();
    std::lock_guard lock(w.mutex);
    if (!w.jobs.empty() || w.running_generation >= 0) return true;
    for (const answer_t& a : w.answers)
        if (a.tab_id == active_tab_id && a.generation == active_generation) return true;
    return false;
}

}  // namespace vornel
