// Results (see result.h): filling, keeping and dropping result sets, cells as slices of one byte
// buffer, notices with their cap, live progress, and the failure outcomes. Called by the engines
// while they read a reply, and by the owners of results (worker, query sessions, grid).
#include "zevod/result.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "base/fatal.h"
#include "base/message.h"
#include "base/physical_memory.h"
#include "base/utf8.h"
#include "zevod/dialect.h"
#include "zevod/name_bytes.h"
#include "zevod/socket.h"

namespace zevod {

void free_result(result_t& result) {
    result = result_t{};
}

//============================================================================================
// Result sets
//============================================================================================

static int64_t column_description_bytes(const result_column_t& column) {
    return (int64_t)(sizeof(result_column_t) + column.name.size() + column.name_bytes.size() + column.type_name.size() +
                     column.source_table.size() + column.source_database.size() + column.source_table_alias.size() +
                     column.source_column.size());
}

// All a kept set holds: its cells, its columns, its texts and its record.
static int64_t set_bytes(const result_t& result) {
    int64_t bytes = (int64_t)sizeof(result_t) + result.cell_bytes.count +
                    (int64_t)(result.cells.size() * sizeof(uint32_t)) +
                    (int64_t)(result.message.size() + result.notices.size() + result.database.size() +
                              result.error_state.size() + result.error.size());
    for (const result_column_t& column : result.columns) bytes += column_description_bytes(column);
    return bytes;
}

bool next_result_set(std::vector<result_t>* list, result_t& current, int64_t result_limit, int64_t& kept_sets,
                     results_not_kept_t& not_kept) {
    int64_t row_limit = current.row_limit;
    query_progress_t* progress = current.progress;
    int64_t earlier_bytes = current.earlier_bytes;
    int64_t sets_before = current.sets_before + 1;
    std::string database;

    bool keep = true;
    if (current.kind == result_kind_t::ROWS && !current.columns.empty()) {
        keep = result_limit <= 0 || kept_sets < result_limit;
        if (keep) kept_sets++;
    }
    // A reply that keeps no earlier sets (the program's own queries) still had each one whole in
    // memory: they count, so a peer can't have it read wide sets without end.
    if (!list) earlier_bytes += set_bytes(current);
    if (keep) {
        if (list) {
            earlier_bytes += set_bytes(current);
            list->push_back(std::move(current));
        }
    } else {
        not_kept.count++;
        if (!current.notices.empty()) not_kept.with_notices++;
        // A database switch reported by a dropped set must not be lost.
        database = std::move(current.database);
    }
    free_result(current);
    current.row_limit = row_limit;
    current.progress = progress;
    current.database = std::move(database);
    current.earlier_bytes = earlier_bytes;
    current.sets_before = sets_before;
    (void)result_has_room(current, 0);  // past the budget: no_memory, which ends the reply
    return keep;
}

//============================================================================================
// The cell list
//============================================================================================

// Chunk k starts at cell FIRST_CHUNK * (2^k - 1).
static size_t chunk_of(size_t index) {
    return (size_t)std::bit_width(index / result_cells_t::FIRST_CHUNK + 1) - 1;
}
static size_t chunk_start(size_t chunk) {
    return (result_cells_t::FIRST_CHUNK << chunk) - result_cells_t::FIRST_CHUNK;
}

static_assert(result_cells_t::GROUP == 32, "p_sum_lengths sums groups of 32 cells");

// Epochs are never 0, which names none, and never repeat.
static std::atomic<uint64_t> epochs{1};
void result_cells_t::renew_epoch() {
    epoch = epochs.fetch_add(1, std::memory_order_relaxed);
}

// The groups' words, then the cells: a byte each or, with a packing, half a byte and the packing.
result_cells_t::chunk_t result_cells_t::new_chunk(size_t k, const uint8_t* packing) {
    const size_t size = FIRST_CHUNK << k;
    const size_t groups = size / GROUP;
    const size_t bytes = packing ? size / 2 + PACKING : size;
    chunk_t chunk;
    chunk.groups = std::make_unique_for_overwrite<uint32_t[]>(groups + (bytes + 3) / 4);
    chunk.cells = reinterpret_cast<packed_t*>(chunk.groups.get() + groups);
    if (packing) {
        uint8_t* copy = chunk.cells + size / 2;
        std::memcpy(copy, packing, PACKING);
        chunk.packing = copy;
    }
    return chunk;
}

// A chunk is packed when the last rows of the chunk before it are of a regular shape: in each
// column, lengths within RANGE of each other, and few cells kept on the side. Each column's base
// is one below its least length there, so a column may shrink by one and grow by a few.
result_cells_t::chunk_t result_cells_t::new_chunk(size_t k) const {
    constexpr size_t SAMPLE = 1024;
    constexpr uint32_t RANGE = PACKED_ABOVE - 3;
    if (k < FIRST_PACKED_CHUNK || row_width == 0 || row_width > PACKED_WIDTH || chunks.size() != k)
        return new_chunk(k, nullptr);
    const chunk_t& before = chunks[k - 1];
    const size_t size = FIRST_CHUNK << (k - 1);
    uint32_t least[PACKED_WIDTH], most[PACKED_WIDTH];
    std::fill_n(least, row_width, UINT32_MAX);
    std::fill_n(most, row_width, 0);
    size_t kept_whole = 0;
    for (size_t at = size - SAMPLE, column = (chunk_start(k - 1) + at) % row_width; at < size; at++) {
        const packed_t mark = cell_mark(before, at);
        if (mark == ASIDE_WIDE) kept_whole++;
        if (mark != NULL_CELL && mark != ASIDE_NULL && mark != ASIDE_WIDE) {
            const uint32_t length =
                mark == ASIDE_PLAIN ? end_of(before, at) - end_before(before, at) : cell_byte(before, at, column);
            least[column] = std::min(least[column], length);
            most[column] = std::max(most[column], length);
        }
        if (++column == row_width) column = 0;
    }
    if (kept_whole > SAMPLE / 64) return new_chunk(k, nullptr);
    uint8_t packing[PACKING] = {};
    for (size_t column = 0; column < row_width; column++) {
        if (least[column] == UINT32_MAX) {  // only NULLs
            least[column] = 0;
        } else {
            if (most[column] - least[column] > RANGE || least[column] > LONGEST_PLAIN - PACKED_ABOVE + 1)
                return new_chunk(k, nullptr);
            least[column] = least[column] > 0 ? least[column] - 1 : 0;
        }
        for (uint32_t nibble = 0; nibble < 16; nibble++)
            packing[column * 16 + nibble] =
                (uint8_t)(nibble > PACKED_ABOVE ? nibble + PACKED_MARKS : least[column] + nibble);
    }
    for (size_t i = 0; i < PACKED_WIDTH + GROUP; i++) packing[PACKING_BASES + i] = (uint8_t)least[i % row_width];
    packing[PACKING_WIDTH] = (uint8_t)row_width;
    packing[PACKING_PHASE] = (uint8_t)(chunk_start(k) % row_width);
    return new_chunk(k, packing);
}

result_cells_t::packed_t result_cells_t::cell_byte(const chunk_t& chunk, size_t at, size_t column) {
    if (!chunk.packing) return chunk.cells[at];
    return chunk.packing[column * 16 + nibble_of(chunk.cells, at)];
}

// A packed chunk's caller has made sure a length fits its column.
void result_cells_t::put_cell_byte(chunk_t& chunk, size_t at, size_t column, packed_t byte) {
    if (!chunk.packing) {
        chunk.cells[at] = byte;
        return;
    }
    const uint8_t base = chunk.packing[PACKING_BASES + column];
    const uint8_t nibble = (uint8_t)(byte >= ASIDE_PLAIN ? byte - PACKED_MARKS : byte - base);
    uint8_t& pair = chunk.cells[at / 2];
    const unsigned shift = at % 2 * 4;
    pair = (uint8_t)((pair & ~(15u << shift)) | (unsigned)nibble << shift);
}

// Only its first `n` lengths are ever counted: those after may be anything (cells not yet written).
uint32_t result_cells_t::sum_first(const chunk_t& chunk, size_t at, size_t n) {
    const size_t first = at - at % GROUP;
    if (!chunk.packing) return p_sum_lengths(chunk.cells + first, n);
    alignas(16) uint8_t lengths[GROUP];
    const uint8_t* bases = chunk.packing + PACKING_BASES + column_of(chunk, first);
#if defined(__SSE2__)
    const __m128i nibbles = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk.cells + first / 2));
    const __m128i low = _mm_set1_epi8(15);
    const __m128i even = _mm_and_si128(nibbles, low), odd = _mm_and_si128(_mm_srli_epi16(nibbles, 4), low);
    auto half = [&](__m128i cells, const uint8_t* base) {
        const __m128i null = _mm_cmpeq_epi8(cells, low);
        const __m128i sum = _mm_add_epi8(cells, _mm_loadu_si128(reinterpret_cast<const __m128i*>(base)));
        return _mm_or_si128(sum, null);  // a NULL reads NULL_CELL
    };
    _mm_store_si128(reinterpret_cast<__m128i*>(lengths), half(_mm_unpacklo_epi8(even, odd), bases));
    _mm_store_si128(reinterpret_cast<__m128i*>(lengths + 16), half(_mm_unpackhi_epi8(even, odd), bases + 16));
#else
    for (size_t i = 0; i < n; i++) {
        const uint8_t nibble = nibble_of(chunk.cells, first + i);
        lengths[i] = nibble == 15 ? NULL_CELL : (uint8_t)(nibble + bases[i]);
    }
#endif
    return p_sum_lengths(lengths, n);
}

void result_cells_t::unpack(chunk_t& chunk, size_t k) {
    const size_t size = FIRST_CHUNK << k;
    const size_t used = std::min(size, count - chunk_start(k));
    chunk_t plain = new_chunk(k, nullptr);  // throws before anything changed
    std::memcpy(plain.groups.get(), chunk.groups.get(), (used + GROUP - 1) / GROUP * sizeof(uint32_t));
    for (size_t at = 0; at < used; at++) plain.cells[at] = cell_byte(chunk, at, column_of(chunk, at));
    chunk.groups = std::move(plain.groups);
    chunk.cells = plain.cells;
    chunk.packing = nullptr;
    renew_epoch();
}

p_cell_found_t result_cells_t::locate_anew(size_t index, size_t column) const {
    const size_t k = chunk_of(index);
    const chunk_t& chunk = chunks[k];
    const size_t at = index - chunk_start(k);
    const packed_t cell = cell_byte(chunk, at, column);
    p_cell_found_t found;
    if (cell >= ASIDE_PLAIN && cell != NULL_CELL) {
        const result_cell_t aside = aside_cell(index);
        found.offset = aside.offset;
        found.length = aside.length;
        found.is_null = aside.is_null;
        return found;
    }
    found.is_null = cell == NULL_CELL;
    // A NULL of a chunk with no text yet says nowhere: the first text to come sets the chunk's base.
    if (found.is_null && chunk.base < 0) return found;
    const int64_t start = chunk.base + chunk.groups[at / GROUP] + sum_first(chunk, at, at % GROUP);
    const size_t first = chunk_start(k);
    found.next = {index + 1,
                  epoch,
                  first + (FIRST_CHUNK << k),
                  (uintptr_t)chunk.cells - (chunk.packing ? first / 2 : first),
                  (uintptr_t)chunk.packing,
                  row_width,
                  start + (found.is_null ? 0 : cell)};
    if (!found.is_null) {
        found.offset = start;
        found.length = cell;
    }
    return found;
}

result_cells_t::result_cells_t(const result_cells_t& other)
    : wide(other.wide),
      forms(other.forms),
      count(other.count),
      room(other.room),
      last_end(other.last_end),
      row_width(other.row_width),
      next_column(other.next_column) {
    renew_epoch();
    chunks.reserve(other.chunks.size());
    for (size_t k = 0; k < other.chunks.size(); k++) {
        const chunk_t& from = other.chunks[k];
        const size_t used = std::min(FIRST_CHUNK << k, count - chunk_start(k));
        chunk_t chunk = new_chunk(k, from.packing);
        std::memcpy(chunk.groups.get(), from.groups.get(), (used + GROUP - 1) / GROUP * sizeof(uint32_t));
        std::memcpy(chunk.cells, from.cells, (from.packing ? (used + 1) / 2 : used) * sizeof(packed_t));
        chunk.base = from.base;
        chunk.big = from.big;
        chunks.push_back(std::move(chunk));
    }
}

result_cells_t::result_cells_t(result_cells_t&& other) noexcept
    : chunks(std::move(other.chunks)),
      wide(std::move(other.wide)),
      forms(std::move(other.forms)),
      count(std::exchange(other.count, 0)),
      room(std::exchange(other.room, 0)),
      last_end(std::exchange(other.last_end, 0)),
      row_width(other.row_width),
      next_column(std::exchange(other.next_column, 0)) {
    renew_epoch();
    other.clear();
}

result_cells_t& result_cells_t::operator=(const result_cells_t& other) {
    if (this != &other) *this = result_cells_t(other);
    return *this;
}

result_cells_t& result_cells_t::operator=(result_cells_t&& other) noexcept {
    if (this != &other) {
        chunks = std::move(other.chunks);
        wide = std::move(other.wide);
        forms = std::move(other.forms);
        count = std::exchange(other.count, 0);
        room = std::exchange(other.room, 0);
        last_end = std::exchange(other.last_end, 0);
        row_width = other.row_width;
        next_column = std::exchange(other.next_column, 0);
        renew_epoch();
        other.clear();
    }
    return *this;
}

uint32_t result_cells_t::end_of(const chunk_t& chunk, size_t at) {
    const uint32_t group = chunk.groups[at / GROUP];
    if (group & BIG_BIT) return chunk.big[(group & ~BIG_BIT) * BLOCK + at % GROUP + 1];
    return group + sum_first(chunk, at, at % GROUP + 1);
}

uint32_t result_cells_t::end_before(const chunk_t& chunk, size_t at) {
    return at == 0 ? 0 : end_of(chunk, at - 1);
}

// The group's first `written` cells move into a new block, with their NULLs as flags; the cells
// after them are written into it.
void result_cells_t::set_aside(chunk_t& chunk, size_t at, size_t written) {
    uint32_t& group = chunk.groups[at / GROUP];
    if (group & BIG_BIT) return;
    if (chunk.big.size() + BLOCK > chunk.big.capacity())  // throws before anything changed
        chunk.big.reserve(std::max(2 * chunk.big.capacity(), chunk.big.size() + BLOCK));
    const size_t block = chunk.big.size() / BLOCK;
    chunk.big.resize(chunk.big.size() + BLOCK);
    uint32_t* ends = chunk.big.data() + block * BLOCK;
    ends[0] = group;
    const size_t first = at - at % GROUP;
    for (size_t i = 0; i < written; i++) {
        const packed_t cell = cell_byte(chunk, first + i, column_of(chunk, first + i));
        const bool null = cell == NULL_CELL;
        ends[i + 1] = ends[i] + (null ? 0 : cell);
        put_cell_byte(chunk, first + i, 0, null ? ASIDE_NULL : ASIDE_PLAIN);
    }
    group = BIG_BIT | (uint32_t)block;
}

result_cell_t result_cells_t::aside_cell(size_t index) const {
    const size_t k = chunk_of(index);
    const chunk_t& chunk = chunks[k];
    const size_t at = index - chunk_start(k);
    const packed_t flags = cell_mark(chunk, at);
    if (flags == ASIDE_WIDE) return wide.find(index)->second;
    if (flags == ASIDE_NULL) return {0, 0, true};
    const uint32_t* ends = chunk.big.data() + (chunk.groups[at / GROUP] & ~BIG_BIT) * BLOCK + at % GROUP;
    return {chunk.base + ends[0], ends[1] - ends[0], false};
}

void result_cells_t::push_back(const result_cell_t& cell) {
    // Most cells follow on, short, in a group kept plain, and fit their chunk.
    if (room != 0 && !cell.is_null) {
        chunk_t& chunk = chunks.back();
        const size_t at = (FIRST_CHUNK << (chunks.size() - 1)) - room;
        const uint32_t length = cell.length;
        if (chunk.base >= 0 && cell.offset - chunk.base == last_end && length <= LONGEST_PLAIN &&
            last_end + length <= END_MASK && (at % GROUP == 0 || !(chunk.groups[at / GROUP] & BIG_BIT))) {
            bool written = true;
            if (!chunk.packing) {
                chunk.cells[at] = (packed_t)length;
            } else if (packs(chunk, next_column, length)) {
                const uint32_t above = length - chunk.packing[PACKING_BASES + next_column];
                // Cells come in turn: the pair's other half isn't written yet when this is the first.
                uint8_t& pair = chunk.cells[at / 2];
                pair = at % 2 ? (uint8_t)((pair & 15u) | above << 4) : (uint8_t)above;
            } else {
                written = false;
            }
            if (written) {
                if (at % GROUP == 0) chunk.groups[at / GROUP] = last_end;
                last_end += length;
                room--;
                count++;
                if (row_width && ++next_column == row_width) next_column = 0;
                return;
            }
        }
    }
    if (room == 0) {
        chunks.reserve(chunks.size() + 1);           // throws before anything changed
        chunks.push_back(new_chunk(chunks.size()));  // likewise
        if (chunks.size() == 1) renew_epoch();
        room = FIRST_CHUNK << (chunks.size() - 1);
        last_end = 0;
    }
    chunk_t& chunk = chunks.back();
    const size_t at = (FIRST_CHUNK << (chunks.size() - 1)) - room;
    const size_t in_group = at % GROUP;
    const uint32_t start = last_end;

    // A cell that follows on within reach packs; any other is kept whole, and text further on
    // within reach moves the chunk's end past it, so the cells after it pack.
    bool null = cell.is_null, wide_cell = false;
    uint32_t end = start;
    int64_t base = chunk.base;
    if (!null) {
        if (base < 0) base = cell.offset;
        const int64_t from_base = cell.offset - base;
        const int64_t to = from_base + (int64_t)cell.length;
        wide_cell = from_base != start || to > END_MASK;
        if (from_base >= start && to <= END_MASK) end = (uint32_t)to;
    }

    // A packed chunk whose column can't hold the length becomes one of a byte a cell, unless
    // the cell goes aside anyway.
    const size_t column = next_column;
    const bool aside =
        wide_cell || end - start > LONGEST_PLAIN || (in_group != 0 && (chunk.groups[at / GROUP] & BIG_BIT) != 0);
    if (chunk.packing && !null && !aside && !packs(chunk, column, end - start))
        unpack(chunk, chunks.size() - 1);  // throws before anything changed

    if (in_group == 0) chunk.groups[at / GROUP] = start;
    if (wide_cell || end - start > LONGEST_PLAIN) {
        // set_aside takes the cell as NULL, then it is written below.
        put_cell_byte(chunk, at, column, NULL_CELL);
        set_aside(chunk, at, in_group + 1);  // throws before anything changed
    }
    if (wide_cell) wide[count] = cell;  // likewise

    const uint32_t group = chunk.groups[at / GROUP];
    if (group & BIG_BIT) {
        chunk.big[(group & ~BIG_BIT) * BLOCK + in_group + 1] = end;
        put_cell_byte(chunk, at, column, wide_cell ? ASIDE_WIDE : null ? ASIDE_NULL : ASIDE_PLAIN);
    } else {
        put_cell_byte(chunk, at, column, null ? NULL_CELL : (packed_t)(end - start));
    }
    if (!null) chunk.base = base;
    last_end = end;
    room--;
    count++;
    if (row_width && ++next_column == row_width) next_column = 0;
}

size_t result_cells_t::p_packed_chunks() const {
    return (size_t)std::count_if(chunks.begin(), chunks.end(),
                                 [](const chunk_t& chunk) { return chunk.packing != nullptr; });
}

void result_cells_t::set_width(size_t cells_per_row) {
    if (count != 0) return;
    row_width = cells_per_row;
    next_column = 0;
}

// A written cell keeps its end: the cell after it starts there. Its group is kept on the side,
// where a cell has room for the flags.
void result_cells_t::set(size_t index, const result_cell_t& cell) {
    base::fatal_if(index >= count, "A result cell outside the result's cells was addressed.");
    size_t k = chunk_of(index);
    chunk_t& chunk = chunks[k];
    const size_t at = index - chunk_start(k);
    const uint32_t end = end_of(chunk, at);
    const uint32_t start = end_before(chunk, at);
    const size_t group_start = at - at % GROUP;
    // Whatever may throw comes first, so that a failed set leaves the cell as it was: the group
    // kept on the side reads the same cells, and the side table takes the cell before its byte
    // says so.
    set_aside(chunk, at, std::min(GROUP, std::min(FIRST_CHUNK << k, count - chunk_start(k)) - group_start));
    const bool kept_whole =
        !cell.is_null && !(chunk.base >= 0 && cell.offset - chunk.base == start && cell.length == end - start);
    if (kept_whole) wide.insert_or_assign(index, cell);
    if (!forms.empty()) set_form(index, cell_form_t::TEXT);
    if (kept_whole) {
        put_cell_byte(chunk, at, 0, ASIDE_WIDE);
        return;
    }
    wide.erase(index);
    put_cell_byte(chunk, at, 0, cell.is_null ? ASIDE_NULL : ASIDE_PLAIN);
}

void result_cells_t::truncate(size_t n) {
    base::fatal_if(n > count, "A result's cells were truncated to more cells than they hold.");
    if (n == 0) {
        clear();
        return;
    }
    size_t last = chunk_of(n - 1);
    // The side blocks of the groups cut off go while they are the last ones, as they are but
    // where an edit set a group aside after later ones: such blocks stay until the chunk goes.
    chunk_t& chunk = chunks[last];
    const size_t kept = n - chunk_start(last);
    const size_t used = std::min(FIRST_CHUNK << last, count - chunk_start(last));
    size_t blocks = chunk.big.size() / BLOCK;
    for (size_t g = (used + GROUP - 1) / GROUP; g-- > (kept + GROUP - 1) / GROUP;) {
        if (!(chunk.groups[g] & BIG_BIT)) continue;
        if ((chunk.groups[g] & ~BIG_BIT) + 1 != blocks) break;
        blocks--;
    }
    chunk.big.resize(blocks * BLOCK);
    chunks.resize(last + 1);
    renew_epoch();  // the cells from n on will be others
    std::erase_if(wide, [n](const auto& entry) { return entry.first >= n; });
    if (forms.size() > (n + 31) / 32) forms.resize((n + 31) / 32);
    if (!forms.empty() && n % 32 != 0) forms.back() &= (uint64_t(1) << (2 * (n % 32))) - 1;
    room = (FIRST_CHUNK << last) - kept;
    count = n;
    next_column = row_width ? n % row_width : 0;
    last_end = end_of(chunk, kept - 1);
}

cell_form_t result_cells_t::form(size_t index) const {
    if (index / 32 >= forms.size()) return cell_form_t::TEXT;
    return (cell_form_t)(forms[index / 32] >> (2 * (index % 32)) & 3);
}

void result_cells_t::set_form(size_t index, cell_form_t form) {
    base::fatal_if(index >= count, "A result cell outside the result's cells was addressed.");
    if (index / 32 >= forms.size()) {
        if (form == cell_form_t::TEXT) return;
        forms.resize(index / 32 + 1);
    }
    uint64_t& word = forms[index / 32];
    const unsigned shift = 2 * (unsigned)(index % 32);
    word = (word & ~(uint64_t(3) << shift)) | (uint64_t)form << shift;
}

void result_cells_t::clear() {
    chunks.clear();
    wide.clear();
    forms.clear();
    count = 0;
    room = 0;
    last_end = 0;
    next_column = 0;
    renew_epoch();
}

//============================================================================================
// Rows and cells
//============================================================================================

bool append_result_row(result_t& result) {
    result.rows_received++;
    if (result.progress) result.progress->rows_read.store(result.rows_received, std::memory_order_relaxed);
    return result.row_limit <= 0 || result.rows_received <= result.row_limit;
}

namespace {
std::atomic<int64_t> result_bytes_limit{0};
std::atomic<int64_t> memory_budget_for_tests{0};
std::atomic<int64_t> catalog_byte_bound_for_tests{0};
}  // namespace

void p_set_result_bytes_limit(int64_t bytes) {
    result_bytes_limit = bytes;
}

void p_set_result_memory_budget(int64_t bytes) {
    memory_budget_for_tests = bytes;
}

void p_set_catalog_byte_bound(int64_t bytes) {
    catalog_byte_bound_for_tests = bytes;
}

// Each place counts 4 bytes, more than the list takes for it, so the bounds stay simple to state.
int64_t result_memory(const result_t& result) {
    return result.cell_bytes.count + (int64_t)(result.cells.size() * sizeof(uint32_t)) + result.earlier_bytes +
           result.column_bytes;
}

// The share of physical memory one result may hold; without a figure from the system, only a
// failed allocation bounds it.
static int64_t result_memory_budget() {
    int64_t set = memory_budget_for_tests.load(std::memory_order_relaxed);
    if (set > 0) return set;
    static const int64_t budget = base::physical_memory_bytes() / RESULT_MEMORY_SHARE;
    return budget > 0 ? budget : INT64_MAX;
}

// `bytes` more keep the reply within its budget.
static bool fits_budget(const result_t& result, int64_t bytes) {
    return result_memory(result) + bytes <= result_memory_budget();
}

// One more cell of `text` keeps the result within its budget.
static bool within_budget(const result_t& result, std::string_view text) {
    return fits_budget(result, (int64_t)text.size() + (int64_t)sizeof(uint32_t));
}

// Makes room for `size` more cell bytes and places the cell there; false, with nothing appended,
// when they can't grow.
static bool grow_cell_bytes(result_t& result, size_t size, result_cell_t& cell) {
    base::fatal_if(size > UINT32_MAX, "A result cell was longer than 4 GiB.");
    cell.offset = result.cell_bytes.count;
    cell.length = (uint32_t)size;
    int64_t count = result.cell_bytes.count + (int64_t)size;
    int64_t limit = result_bytes_limit.load(std::memory_order_relaxed);
    if (limit > 0 && count > limit) return false;
    return try_grow_buffer(result.cell_bytes, count);
}

// Appends the text to the cell bytes; false, with nothing appended, when they can't grow.
static bool append_cell_bytes(result_t& result, std::string_view text, result_cell_t& cell) {
    if (!grow_cell_bytes(result, text.size(), cell)) return false;
    if (!text.empty()) memcpy(result.cell_bytes.data + cell.offset, text.data(), text.size());
    return true;
}

// Adds the cell to the list; false when the list can't grow (its chunks and side table come
// from the standard allocator, which reports that by throwing).
static bool push_cell(result_t& result, const result_cell_t& cell) {
    try {
        if (result.cells.empty()) result.cells.set_width(result.columns.size());
        result.cells.push_back(cell);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool result_has_room(result_t& result, int64_t bytes) {
    if (fits_budget(result, bytes)) return true;
    result.no_memory = true;
    return false;
}

bool hold_reply_bytes(result_t& result, int64_t bytes) {
    if (!result_has_room(result, bytes)) return false;
    result.earlier_bytes += bytes;
    return true;
}

bool hold_read_growth(result_t& result, const byte_buffer_t& buffer, int64_t at, int64_t count) {
    return hold_reply_bytes(result, read_growing_capacity(buffer, at, count) - buffer.capacity);
}

bool hold_result_columns(result_t& result, size_t from) {
    int64_t bytes = 0;
    for (size_t i = from; i < result.columns.size(); i++) bytes += column_description_bytes(result.columns[i]);
    if (!result_has_room(result, bytes)) return false;
    result.column_bytes += bytes;
    return true;
}

void append_result_cell(result_t& result, std::string_view text) {
    result_cell_t cell;
    int64_t bytes_before = result.cell_bytes.count;
    if (!within_budget(result, text) || !append_cell_bytes(result, text, cell) || !push_cell(result, cell)) {
        result.cell_bytes.count = bytes_before;
        result.no_memory = true;
    }
}

// Writes the bytes in hex at `out`, two digits each.
static void write_hex(char* out, std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    for (char c : bytes) {
        *out++ = DIGITS[(uint8_t)c >> 4];
        *out++ = DIGITS[(uint8_t)c & 15];
    }
}

void append_hex_cell(result_t& result, std::string_view bytes) {
    const size_t size = 2 + 2 * bytes.size();
    result_cell_t cell;
    int64_t bytes_before = result.cell_bytes.count;
    if (!fits_budget(result, (int64_t)size + (int64_t)sizeof(uint32_t)) || !grow_cell_bytes(result, size, cell) ||
        !push_cell(result, cell)) {
        result.cell_bytes.count = bytes_before;
        result.no_memory = true;
        return;
    }
    char* out = (char*)result.cell_bytes.data + cell.offset;
    *out++ = '0';
    *out++ = 'x';
    write_hex(out, bytes);
}

// Grows the cell bytes by `size` for a piece of a cell, counted first (with the cell's place);
// gives where the piece goes, or null with no_memory set and nothing grown.
static char* grow_cell_piece(result_t& result, size_t size) {
    const int64_t at = result.cell_bytes.count;
    const int64_t limit = result_bytes_limit.load(std::memory_order_relaxed);
    if (!fits_budget(result, (int64_t)size + (int64_t)sizeof(uint32_t)) || (limit > 0 && at + (int64_t)size > limit) ||
        !try_grow_buffer(result.cell_bytes, at + (int64_t)size)) {
        result.no_memory = true;
        return nullptr;
    }
    return (char*)result.cell_bytes.data + at;
}

void append_cell_piece(result_t& result, std::string_view text) {
    if (text.empty()) return;
    if (char* out = grow_cell_piece(result, text.size())) memcpy(out, text.data(), text.size());
}

void append_hex_piece(result_t& result, std::string_view bytes) {
    if (bytes.empty()) return;
    if (char* out = grow_cell_piece(result, 2 * bytes.size())) write_hex(out, bytes);
}

bool end_piecewise_cell(result_t& result, int64_t first_byte) {
    const int64_t size = result.cell_bytes.count - first_byte;
    base::fatal_if(size < 0 || size > (int64_t)UINT32_MAX, "A piecewise cell ended outside its bytes.");
    if (!fits_budget(result, (int64_t)sizeof(uint32_t)) ||
        !push_cell(result, result_cell_t{first_byte, (uint32_t)size, false})) {
        result.cell_bytes.count = first_byte;
        result.no_memory = true;
        return false;
    }
    return true;
}

bool append_text_cell(result_t& result, std::string_view bytes) {
    if (base::utf8_valid(bytes) || p_text_cells_as_bytes()) [[likely]] {
        append_result_cell(result, bytes);
        return true;
    }
    const size_t before = result.cells.size();
    append_hex_cell(result, bytes);
    // Marked, so that nothing takes the hex for the text (a key "0x6be9" is another row's).
    if (result.cells.size() > before) result.cells.set_form(before, cell_form_t::HEX_TEXT);
    return false;
}

std::string text_not_utf8_notice(std::string_view column) {
    // The name came in the same reply and may be no more UTF-8 than the values.
    std::string_view shown = base::utf8_valid(column) ? column.substr(0, base::utf8_clip(column, 64)) : "";
    return base::message("Column %: the server sent text that isn't UTF-8, which this client shows as its bytes in hex",
                         shown.empty() ? std::string_view("(unnamed)") : shown);
}

std::string server_text_not_utf8_notice(std::string_view what) {
    return base::message(
        "%: the server sent text that isn't UTF-8, which this client shows with each byte it "
        "can't read as \\xNN",
        what);
}

bool escape_server_text(result_t& result, std::string& text, std::string_view what) {
    if (!base::utf8_escape_invalid(text)) [[likely]]
        return false;
    append_result_notice(result, server_text_not_utf8_notice(what));
    return true;
}

void append_null_cell(result_t& result) {
    if (!within_budget(result, {}) || !push_cell(result, result_cell_t{0, 0, true})) result.no_memory = true;
}

std::string p_result_stop_text(const result_t& result, int64_t row_bound) {
    if (result.no_memory)
        return base::message("there was no memory to hold more of the result (% rows had come)", result.rows_received);
    if (row_bound > 0 && result.rows_received > row_bound)
        return base::message("the server sent more than % rows for the catalog, more than any real database holds",
                             row_bound);
    int64_t byte_bound = catalog_byte_bound_for_tests.load(std::memory_order_relaxed);
    if (byte_bound <= 0) byte_bound = CATALOG_BYTE_BOUND;
    if (row_bound > 0 && result_memory(result) > byte_bound)
        return base::message("the server sent more than % bytes for the catalog, more than any real database holds",
                             byte_bound);
    return {};
}

std::string p_result_sets_stop_text(const std::vector<result_t>* list, const result_t& current, int64_t row_bound) {
    // The current result is a set of its own: with RESULT_SETS_BOUND before it, the reply has more.
    if (current.sets_before >= RESULT_SETS_BOUND && row_bound > 0)
        return base::message("the server sent more than % results for the catalog, more than any real database holds",
                             RESULT_SETS_BOUND);
    if ((list && (int64_t)list->size() >= RESULT_SETS_BOUND) || current.sets_before >= RESULT_SETS_BOUND)
        return base::message("the server sent more than % results for one query, more than any real query makes",
                             RESULT_SETS_BOUND);
    return p_result_stop_text(current, row_bound);
}

void drop_last_row(result_t& result) {
    if (result.row_count <= 0) return;
    size_t width = result.columns.size();
    base::fatal_if(result.cells.size() < width, "A row was dropped from a result that holds fewer cells than a row.");
    size_t first = result.cells.size() - width;
    for (size_t i = first; i < result.cells.size(); i++) {
        result_cell_t cell = result.cells[i];
        if (!cell.is_null) {
            result.cell_bytes.count = cell.offset;
            break;
        }
    }
    result.cells.truncate(first);
    result.row_count--;
    result.rows_received--;
}

static size_t cell_index(const result_t& result, int64_t row, int64_t column) {
    int64_t width = (int64_t)result.columns.size();
    int64_t index = row * width + column;
    if (row < 0 || column < 0 || column >= width || index >= (int64_t)result.cells.size())
        base::fatal("A result cell outside the result's cells was addressed.");
    return (size_t)index;
}

bool set_result_cell(result_t& result, int64_t row, int64_t column, std::string_view text, cell_form_t form) {
    size_t index = cell_index(result, row, column);
    const int64_t bytes_before = result.cell_bytes.count;
    result_cell_t fresh;
    try {
        // The cell moves to its new bytes only once they are held: a place past the bytes would
        // have the next read run off their end.
        if (!append_cell_bytes(result, text, fresh)) return false;
        result.cells.set(index, fresh);
        if (form != cell_form_t::TEXT) result.cells.set_form(index, form);
    } catch (const std::bad_alloc&) {
        result.cell_bytes.count = bytes_before;
        return false;
    }
    return true;
}

cell_form_t result_cell_form(const result_t& result, int64_t row, int64_t column) {
    return result.cells.form(cell_index(result, row, column));
}

std::string p_hex_text_bytes(std::string_view text) {
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::string bytes;
    if (text.size() < 2) return bytes;
    bytes.reserve(text.size() / 2 - 1);
    for (size_t i = 2; i + 1 < text.size(); i += 2) bytes += (char)(digit(text[i]) << 4 | digit(text[i + 1]));
    return bytes;
}

std::string result_cell_bytes(const result_t& result, int64_t row, int64_t column) {
    cell_value_t cell = read_result_cell(result, row, column);
    if (result_cell_form(result, row, column) == cell_form_t::HEX_TEXT) return p_hex_text_bytes(cell.text);
    return std::string(cell.text);
}

void p_result_cell_outside() {
    base::fatal("A result cell outside the result's cells was addressed.");
}

int64_t result_column_index(const result_t& result, std::string_view name) {
    for (size_t i = 0; i < result.columns.size(); i++)
        if (result.columns[i].name == name) return (int64_t)i;
    return -1;
}

//============================================================================================
// Notices and progress
//============================================================================================

static bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

void append_result_notice(result_t& result, std::string_view notice) {
    if (!ends_with(result.notices, NOTICES_MORE_MARKER)) {
        bool fits = (int64_t)result.notices.size() + 1 + (int64_t)notice.size() <= NOTICES_LIMIT;
        std::string_view added = fits ? notice : NOTICES_MORE_MARKER;
        if (!result.notices.empty()) result.notices += '\n';
        result.notices.append(added);
    }
    if (!result.progress) return;

    // The progress message is the notice's first line, clipped on a character boundary.
    size_t feed = notice.find('\n');
    std::string_view line = notice.substr(0, feed);
    bool more_lines = feed != std::string_view::npos && feed + 1 < notice.size();
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t cut = base::utf8_clip(line, PROGRESS_MESSAGE_LIMIT);
    bool clipped = cut < line.size();
    std::string message(line.substr(0, cut));
    if (clipped || more_lines) message += "…";

    std::lock_guard<std::mutex> lock(result.progress->mutex);
    result.progress->message = std::move(message);
    result.progress->message_count++;
}

void publish_query_progress(result_t& result, double percent, std::string_view stage) {
    if (!result.progress) return;
    std::lock_guard<std::mutex> lock(result.progress->mutex);
    result.progress->percent_complete = percent;
    result.progress->stage.assign(stage);
}

std::string hex_text(std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    text.resize(2 + 2 * bytes.size());
    text[0] = '0';
    text[1] = 'x';
    for (size_t i = 0; i < bytes.size(); i++) {
        uint8_t b = (uint8_t)bytes[i];
        text[2 + 2 * i] = DIGITS[b >> 4];
        text[3 + 2 * i] = DIGITS[b & 15];
    }
    return text;
}

//============================================================================================
// Failures
//============================================================================================

std::string error_without_message(std::string_view sent) {
    if (sent.empty()) return "the server sent an error without a message";
    return base::message("the server sent an error without a message (%)", sent);
}

void set_result_error(result_t& result, int64_t code, std::string_view text) {
    result.kind = result_kind_t::ERROR;
    result.error_code = code;
    result.error.assign(text);
}

void set_not_connected(result_t& result) {
    set_result_error(result, 0, "not connected");
    result.not_sent = true;
}

void set_send_failure(result_t& result, const socket_t& socket, int64_t sent_before, bool transaction_may_be_open) {
    set_result_error(result, 0, "could not send the query");
    if (socket.sent != sent_before) return;  // part of the request went out: it may run
    if (transaction_may_be_open)
        result.transaction_lost = true;
    else
        result.not_sent = true;
}

void set_reply_failure(result_t& result, socket_t& socket, std::string_view failure) {
    free_result(result);  // a partly read row set is dropped
    if (socket_interrupted(socket.interrupt)) {
        // The user's stop pulled the switch, which closes the connection under the read.
        socket.closed_because = "the query was stopped";
        set_result_error(result, 0,
                         "the query was stopped and the connection closed before the server answered, so whether "
                         "the statement ran is unknown");
    } else if (socket.lost || socket.timed_out) {
        set_result_error(result, 0,
                         "the connection was lost before the server answered, so whether the statement ran is unknown");
    } else {
        socket.closed_because.assign(failure);
        set_result_error(result, 0, base::message("%; the connection was closed", failure));
    }
    result.outcome_unknown = true;
}

void drop_rows_and_columns(result_t& result) {
    result.columns.clear();
    result.cells.clear();
    result.cell_bytes.count = 0;
    result.row_count = 0;
}

void set_encoding_undone(result_t& result, std::string_view setting, std::string_view value, bool undone,
                         std::vector<result_t>* more, size_t more_before) {
    // The value is the server's to choose: shown short, and as a name text, so that a control byte
    // (an ESC that would start a terminal's sequence in a copied message) or a stray byte reads as
    // \xNN inside quotes rather than acting or drawing as U+FFFD.
    std::string shown =
        value.empty() ? std::string("another one") : name_text(value.substr(0, base::utf8_clip(value, 64)));
    drop_rows_and_columns(result);
    if (more)
        for (size_t i = more_before; i < more->size(); i++) drop_rows_and_columns((*more)[i]);
    set_result_error(
        result, 0,
        base::message(
            "the session's % was set to %, and this client reads and writes only UTF-8, %", setting, shown,
            undone ? "so the setting was undone" : "so the connection was closed, as the setting could not be undone"));
}

}  // namespace zevod
