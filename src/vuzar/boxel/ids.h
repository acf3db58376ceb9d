// Layout ids and the id table. Every box, control, widget, layer and mouse box of the UI is
// known by an id_t: a hash of a readable text ("qpane/run"), with numbers mixed in for repeated
// parts (id_mix). The id table maps an id to its user's record for the current frame and
// notices two boxes claiming one id in a frame. The layout keeps one inside boxel_t; the
// controls' widget memory and the input layer's control lookup keep their own.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "vuzar/draw/rect.h"

namespace vuzar {

// 0 means no id; the layout reserves it for its root box. Spell it vuzar::id_t outside the
// namespace: <sys/types.h> has a global id_t of its own.
using id_t = uint32_t;

// The id of a text, hashed one byte at a time from `start` (0 for a plain id). Each byte is
// added as a signed 8-bit value. The empty text gives 1. Never fails.
id_t p_id(std::string_view text, uint32_t start = 0);

// The id of part `n` of `id`: the same hash carried on by one step that adds 48 + n on 32 bits
// (the digit "0" plus n, not cut to a byte). Ids of nested parts mix several numbers in a row:
// a choice cell is id_mix(id_mix(parent, 0), cell). Every widget that derives ids uses this.
id_t id_mix(id_t id, int64_t n);

struct boxel_id_entry_t {
    id_t id = 0;
    int64_t value = 0;   // the user's index for this id (the layout: the box index)
    int64_t next = -1;   // next entry of the same bucket chain, -1 at the end
    uint64_t frame = 0;  // the table's frame when last added; 0 marks a free entry
    rect_t rect;         // the layout's table: the box's rect from the last completed pass
};

// Open-hashed table with per-frame liveness. Invariants: every entry with frame != 0 sits in
// exactly the chain of bucket id % bucket count; free entries are in no chain and on `free`;
// live entries stay below the bucket count after every insertion (load at most 1).
struct boxel_id_table_t {
    std::vector<int64_t> buckets;  // chain heads, -1 empty; 0 until the first add, then 64, doubling
    std::vector<boxel_id_entry_t> entries;
    std::vector<int64_t> free;  // cleared entries, reused last-freed first
    uint64_t frame = 0;         // the user's frame number; ids added now are live in it
};

// Adds `id` for the current frame or renews it (keeping its entry and rect). Stops with
// "two boxes share id %" when it was already added in this frame. The pointer is valid until
// the next add.
boxel_id_entry_t* boxel_id_add(boxel_id_table_t& table, id_t id, int64_t value);

// Rebuilds the chains over `bucket_count` buckets; only boxel_id_add calls it.
void boxel_id_grow(boxel_id_table_t& table, int64_t bucket_count);

// Ends the user's frame: every entry not added during it is dropped and its index freed.
void boxel_id_end(boxel_id_table_t& table);

// Frees the arrays; the table is left empty and ready for reuse.
void boxel_id_destroy(boxel_id_table_t& table);

// The entry of `id` whatever its frame, or null.
boxel_id_entry_t* boxel_id_find(boxel_id_table_t& table, id_t id);

}  // namespace vuzar
