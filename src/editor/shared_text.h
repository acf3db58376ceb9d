// An editor's text and undo history as another thread may read them: immutable, refcounted
// chunks that the editor keeps beside its own bytes and shares with every snapshot taken. An
// edit drops the editor's hold on the chunks it touches and marks the bytes there stale; the
// next snapshot copies only the stale bytes into new chunks, so a snapshot of a 50 MB text
// after one letter typed copies about one chunk, and a snapshot taken earlier never changes.
//
// Callers: the workspace save (a tab's text file and undo file leave the UI thread as
// snapshots). The editor keeps the chunks only once a snapshot was asked for. The splice and
// the history's changes keep them current (text.cpp); snapshots are taken on the UI thread and
// read on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vornel {

struct editor_t;
struct undo_step_t;

// Bytes from..from+count of a chunk; a piece without a chunk is stale (the editor's own bytes
// there changed since the chunk's were copied).
struct text_piece_t {
    std::shared_ptr<const std::string> chunk;
    int64_t from = 0;
    int64_t count = 0;
};

// The text at one moment: the pieces in order, none stale.
struct text_snapshot_t {
    std::vector<text_piece_t> pieces;
    int64_t size() const;
    std::string joined() const;
};

// One undo step (undo_step_t) with its bytes in chunks.
struct shared_step_t {
    int64_t at = 0;
    int64_t cursor_before = 0;
    int64_t anchor_before = 0;
    int64_t cursor_after = 0;
    int64_t anchor_after = 0;
    text_snapshot_t removed;
    text_snapshot_t inserted;
};

// The undo history at one moment.
struct history_snapshot_t {
    std::vector<std::shared_ptr<const shared_step_t>> steps;
    int64_t index = 0;
};

// What the editor keeps for its snapshots (in editor_t): `pieces` make its text once the stale
// ones are copied; `steps` runs beside its undo steps, empty where a step is new or changed.
struct shared_text_t {
    bool kept = false;
    std::vector<text_piece_t> pieces;
    std::vector<std::shared_ptr<const shared_step_t>> steps;
};

// Chunks are at most this long: a letter typed stales one chunk's worth of bytes at most.
inline constexpr int64_t SHARED_CHUNK_BYTES = 1048576;

// Bytes in chunks: taken from the warm chunks while there are any.
text_snapshot_t chunked_copy(std::string_view bytes);
std::shared_ptr<const shared_step_t> shared_step(const undo_step_t& step);

// ---- Warm chunks ----------------------------------------------------------------------------------
// Copying into memory never touched costs its page faults: on a loaded machine a fresh 50 MB took
// 200 to 450 ms where the copy alone takes 4. So chunks are copied into buffers another thread
// touched first (the workspace writer warms them before a save that needs them), and buffers
// of chunks no one holds any more go back among the warm ones. Any thread; one lock.

// The bytes the editor's next snapshots copy (all of them before the first).
int64_t stale_shared_bytes(const editor_t& editor);
int64_t stale_shared_bytes(std::string_view id);
// The bytes of the warm buffers waiting.
int64_t warm_chunk_bytes();
// Touches new buffers until the warm ones hold `bytes`.
void warm_chunks(int64_t bytes);
// Drops the warm buffers past the few kept for reuse (a save that took fewer than were warmed).
void trim_warm_chunks();

// The splice's part: bytes from..to became `inserted` bytes.
void splice_shared_text(shared_text_t& shared, int64_t from, int64_t to, int64_t inserted);
// The history's parts: a step added at the end, the newest step changed, steps dropped from the
// front, steps past `count` dropped, the whole history replaced.
void shared_step_added(editor_t& editor);
void shared_newest_step_changed(editor_t& editor);
void shared_steps_dropped(editor_t& editor, int64_t count);
void shared_steps_cut(editor_t& editor, int64_t count);
void shared_history_replaced(editor_t& editor);
// A new text in place of the old.
void shared_text_replaced(editor_t& editor);

// The snapshots, copying only what changed since the last one (the first copies everything).
text_snapshot_t editor_text_snapshot(editor_t& editor);
history_snapshot_t editor_history_snapshot(editor_t& editor);
text_snapshot_t editor_text_snapshot(std::string_view id);
history_snapshot_t editor_history_snapshot(std::string_view id);

}  // namespace vornel
