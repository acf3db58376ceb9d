// The chunks an editor shares with its snapshots. See shared_text.h.
#include "editor/shared_text.h"

#include <algorithm>
#include <mutex>

#include "base/fatal.h"
#include "editor/module.h"

namespace vornel {

namespace {

// Pieces shorter than this are copied again when the pieces grow too many: typing in many
// places cuts chunks into many short pieces.
constexpr int64_t SHORT_PIECE_BYTES = SHARED_CHUNK_BYTES / 4;

bool stale(const text_piece_t& piece) {
    return !piece.chunk;
}

// Drops empty pieces and joins neighbouring stale ones.
void tidy(std::vector<text_piece_t>& pieces) {
    size_t kept = 0;
    for (text_piece_t& piece : pieces) {
        if (piece.count == 0) continue;
        if (kept > 0 && stale(pieces[kept - 1]) && stale(piece)) {
            pieces[kept - 1].count += piece.count;
            continue;
        }
        if (&pieces[kept] != &piece) pieces[kept] = std::move(piece);
        kept++;
    }
    pieces.resize(kept);
}

// The warm buffers, each of SHARED_CHUNK_BYTES room, and a bound on those kept from chunks
// no one holds (a warming asks for as many as it needs).
constexpr size_t RETURNED_BUFFERS = 16;
struct warm_pool_t {
    std::mutex lock;
    std::vector<std::unique_ptr<std::string>> buffers;  // under lock
};
// Never destroyed: chunks that editors hold to the end of the process come back to it then.
warm_pool_t& pool() {
    static warm_pool_t* p = new warm_pool_t;
    return *p;
}

std::unique_ptr<std::string> warm_buffer() {
    std::lock_guard<std::mutex> hold(pool().lock);
    std::vector<std::unique_ptr<std::string>>& warm = pool().buffers;
    if (warm.empty()) return nullptr;
    std::unique_ptr<std::string> buffer = std::move(warm.back());
    warm.pop_back();
    return buffer;
}

void return_buffer(std::string* buffer) {
    std::unique_ptr<std::string> owned(buffer);
    owned->clear();
    if (owned->capacity() < (size_t)SHARED_CHUNK_BYTES) return;
    std::lock_guard<std::mutex> hold(pool().lock);
    if (pool().buffers.size() < RETURNED_BUFFERS) pool().buffers.push_back(std::move(owned));
}

std::shared_ptr<const std::string> chunk_of(std::string_view bytes) {
    std::unique_ptr<std::string> buffer = warm_buffer();
    if (!buffer) buffer = std::make_unique<std::string>();
    buffer->assign(bytes);
    return std::shared_ptr<const std::string>(buffer.release(),
                                              [](const std::string* b) { return_buffer(const_cast<std::string*>(b)); });
}

int64_t stale_bytes(const std::vector<text_piece_t>& pieces) {
    int64_t n = 0;
    for (const text_piece_t& piece : pieces)
        if (stale(piece)) n += piece.count;
    return n;
}

void keep_shared(editor_t& editor) {
    shared_text_t& s = editor.shared;
    if (s.kept) return;
    s.kept = true;
    shared_text_replaced(editor);
    s.steps.assign(editor.undo.size(), nullptr);
}

}  // namespace

text_snapshot_t chunked_copy(std::string_view bytes) {
    text_snapshot_t out;
    for (size_t done = 0; done < bytes.size(); done += (size_t)SHARED_CHUNK_BYTES) {
        const std::string_view part = bytes.substr(done, (size_t)SHARED_CHUNK_BYTES);
        out.pieces.push_back({chunk_of(part), 0, (int64_t)part.size()});
    }
    return out;
}

std::shared_ptr<const shared_step_t> shared_step(const undo_step_t& step) {
    auto shared = std::make_shared<shared_step_t>();
    shared->at = step.change.at;
    shared->cursor_before = step.cursor_before;
    shared->anchor_before = step.anchor_before;
    shared->cursor_after = step.cursor_after;
    shared->anchor_after = step.anchor_after;
    shared->removed = chunked_copy(step.change.removed);
    shared->inserted = chunked_copy(step.change.inserted);
    return shared;
}

int64_t stale_shared_bytes(const editor_t& editor) {
    const shared_text_t& s = editor.shared;
    int64_t n = s.kept ? stale_bytes(s.pieces) : (int64_t)editor.text.size();
    for (size_t i = 0; i < editor.undo.size(); i++)
        if (!s.kept || i >= s.steps.size() || !s.steps[i])
            n += (int64_t)(editor.undo[i].change.removed.size() + editor.undo[i].change.inserted.size());
    return n;
}

int64_t stale_shared_bytes(std::string_view id) {
    const editor_t* e = find_editor(id);
    return e ? stale_shared_bytes(*e) : 0;
}

int64_t warm_chunk_bytes() {
    std::lock_guard<std::mutex> hold(pool().lock);
    return (int64_t)pool().buffers.size() * SHARED_CHUNK_BYTES;
}

void warm_chunks(int64_t bytes) {
    while (warm_chunk_bytes() < bytes) {
        auto buffer = std::make_unique<std::string>();
        buffer->resize((size_t)SHARED_CHUNK_BYTES);  // written: its pages are faulted in here
        buffer->clear();
        std::lock_guard<std::mutex> hold(pool().lock);
        pool().buffers.push_back(std::move(buffer));
    }
}

void trim_warm_chunks() {
    std::lock_guard<std::mutex> hold(pool().lock);
    if (pool().buffers.size() > RETURNED_BUFFERS) pool().buffers.resize(RETURNED_BUFFERS);
}

int64_t text_snapshot_t::size() const {
    int64_t n = 0;
    for (const text_piece_t& piece : pieces) n += piece.count;
    return n;
}

std::string text_snapshot_t::joined() const {
    std::string out;
    out.reserve((size_t)size());
    for (const text_piece_t& piece : pieces) out.append(*piece.chunk, (size_t)piece.from, (size_t)piece.count);
    return out;
}

void splice_shared_text(shared_text_t& shared, int64_t from, int64_t to, int64_t inserted) {
    if (!shared.kept) return;
    std::vector<text_piece_t>& pieces = shared.pieces;
    // [i, j): the pieces the change touches, from the one holding `from` strictly inside (or
    // starting there) through the last one holding bytes before `to`.
    size_t i = 0;
    int64_t start = 0;
    while (i < pieces.size() && start + pieces[i].count <= from) start += pieces[i++].count;
    size_t j = i;
    int64_t end = start;
    while (j < pieces.size() && (end < to || (j == i && start < from))) end += pieces[j++].count;

    text_piece_t head, tail;
    if (j > i) {
        head = pieces[i];
        head.count = from - start;
        tail = pieces[j - 1];
        tail.from += tail.count - (end - to);
        tail.count = end - to;
    }
    const text_piece_t middle{nullptr, 0, inserted};
    pieces.erase(pieces.begin() + (ptrdiff_t)i, pieces.begin() + (ptrdiff_t)j);
    pieces.insert(pieces.begin() + (ptrdiff_t)i, {head, middle, tail});
    tidy(pieces);
}

void shared_text_replaced(editor_t& editor) {
    shared_text_t& s = editor.shared;
    if (!s.kept) return;
    s.pieces.clear();
    if (!editor.text.empty()) s.pieces.push_back({nullptr, 0, (int64_t)editor.text.size()});
}

void shared_step_added(editor_t& editor) {
    if (editor.shared.kept) editor.shared.steps.resize(editor.undo.size());
}

void shared_newest_step_changed(editor_t& editor) {
    if (editor.shared.kept && !editor.shared.steps.empty()) editor.shared.steps.back().reset();
}

void shared_steps_dropped(editor_t& editor, int64_t count) {
    std::vector<std::shared_ptr<const shared_step_t>>& steps = editor.shared.steps;
    if (editor.shared.kept) steps.erase(steps.begin(), steps.begin() + std::min<ptrdiff_t>(count, steps.size()));
}

void shared_steps_cut(editor_t& editor, int64_t count) {
    if (editor.shared.kept) editor.shared.steps.resize((size_t)count);
}

void shared_history_replaced(editor_t& editor) {
    if (editor.shared.kept) editor.shared.steps.assign(editor.undo.size(), nullptr);
}

text_snapshot_t editor_text_snapshot(editor_t& editor) {
    keep_shared(editor);
    std::vector<text_piece_t>& pieces = editor.shared.pieces;
    // Typing in many places leaves many short pieces; past a bound they are copied afresh.
    if ((int64_t)pieces.size() > 256 + 2 * (int64_t)editor.text.size() / SHARED_CHUNK_BYTES) {
        for (text_piece_t& piece : pieces)
            if (piece.count < SHORT_PIECE_BYTES) piece.chunk.reset();
        tidy(pieces);
    }
    std::vector<text_piece_t> filled;
    filled.reserve(pieces.size() + 2 * (size_t)(editor.text.size() / SHARED_CHUNK_BYTES));
    const std::string_view text = editor.text;
    int64_t at = 0;
    for (const text_piece_t& piece : pieces) {
        if (!stale(piece)) {
            filled.push_back(piece);
        } else {
            text_snapshot_t copied = chunked_copy(text.substr((size_t)at, (size_t)piece.count));
            for (text_piece_t& chunk : copied.pieces) filled.push_back(std::move(chunk));
        }
        at += piece.count;
    }
    base::fatal_if(at != (int64_t)text.size(), "An editor's shared pieces don't add up to its text");
    pieces = filled;
    return {std::move(filled)};
}

history_snapshot_t editor_history_snapshot(editor_t& editor) {
    keep_shared(editor);
    std::vector<std::shared_ptr<const shared_step_t>>& steps = editor.shared.steps;
    base::fatal_if(steps.size() != editor.undo.size(), "An editor's shared steps don't match its history");
    for (size_t i = 0; i < steps.size(); i++)
        if (!steps[i]) steps[i] = shared_step(editor.undo[i]);
    return {steps, editor.undo_index};
}

text_snapshot_t editor_text_snapshot(std::string_view id) {
    editor_t* e = find_editor(id);
    return e ? editor_text_snapshot(*e) : text_snapshot_t{};
}

history_snapshot_t editor_history_snapshot(std::string_view id) {
    editor_t* e = find_editor(id);
    return e ? editor_history_snapshot(*e) : history_snapshot_t{};
}

}  // namespace vornel
