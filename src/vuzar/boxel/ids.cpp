// Layout ids (p_id, id_mix) and the open-hashed id table with per-frame liveness.
// Called by the layout for every box of a pass, and by the controls and input layer for
// their own tables.
#include "vuzar/boxel/ids.h"

#include <algorithm>

#include "base/fatal.h"
#include "base/message.h"

namespace vuzar {

// One step of the one-at-a-time hash and its finish; all on 32 bits, wrapping.
static inline uint32_t hash_step(uint32_t h, uint32_t add) {
    h += add;
    h += h << 10;
    h ^= h >> 6;
    return h;
}

static inline id_t hash_finish(uint32_t h) {
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h + 1;
}

id_t p_id(std::string_view text, uint32_t start) {
    uint32_t h = start;
    for (char c : text) h = hash_step(h, (uint32_t)(int32_t)(int8_t)c);
    return hash_finish(h);
}

id_t id_mix(id_t id, int64_t n) {
    return hash_finish(hash_step(id, (uint32_t)(48 + n)));
}

static inline int64_t bucket_of(const boxel_id_table_t& table, id_t id) {
    return (int64_t)(id % (uint32_t)table.buckets.size());
}

boxel_id_entry_t* boxel_id_add(boxel_id_table_t& table, id_t id, int64_t value) {
    if (!table.buckets.empty()) {
        for (int64_t i = table.buckets[bucket_of(table, id)]; i >= 0; i = table.entries[i].next) {
            boxel_id_entry_t& e = table.entries[i];
            if (e.id != id) continue;
            if (e.frame == table.frame) base::fatal(base::message("two boxes share id %", id));
            e.frame = table.frame;
            e.value = value;
            return &e;
        }
    }
    // Grow before the new entry would bring the live entries up to the bucket count, so the
    // load stays below 1 after every insertion (the 64th live id makes 128 buckets).
    int64_t live = (int64_t)table.entries.size() - (int64_t)table.free.size();
    int64_t count = (int64_t)table.buckets.size();
    if (live + 1 >= count) boxel_id_grow(table, std::max<int64_t>(64, 2 * count));

    int64_t index;
    if (!table.free.empty()) {
        index = table.free.back();
        table.free.pop_back();
    } else {
        index = (int64_t)table.entries.size();
        table.entries.emplace_back();
    }
    int64_t bucket = bucket_of(table, id);
    boxel_id_entry_t& e = table.entries[index];
    e.id = id;
    e.value = value;
    e.next = table.buckets[bucket];
    e.frame = table.frame;
    e.rect = {};
    table.buckets[bucket] = index;
    return &e;
}

void boxel_id_grow(boxel_id_table_t& table, int64_t bucket_count) {
    table.buckets.assign((size_t)bucket_count, -1);
    for (int64_t i = 0; i < (int64_t)table.entries.size(); ++i) {
        boxel_id_entry_t& e = table.entries[i];
        if (e.frame == 0) continue;
        int64_t bucket = bucket_of(table, e.id);
        e.next = table.buckets[bucket];
        table.buckets[bucket] = i;
    }
}

void boxel_id_end(boxel_id_table_t& table) {
    for (int64_t& head : table.buckets) {
        int64_t previous = -1;
        int64_t i = head;
        while (i >= 0) {
            boxel_id_entry_t& e = table.entries[i];
            int64_t next = e.next;
            if (e.frame == table.frame) {
                previous = i;
            } else {
                if (previous < 0) {
                    head = next;
                } else {
                    table.entries[previous].next = next;
                }
                e = boxel_id_entry_t{};
                table.free.push_back(i);
            }
            i = next;
        }
    }
}

void boxel_id_destroy(boxel_id_table_t& table) {
    table = boxel_id_table_t{};
}

boxel_id_entry_t* boxel_id_find(boxel_id_table_t& table, id_t id) {
    if (table.buckets.empty()) return nullptr;
    for (int64_t i = table.buckets[bucket_of(table, id)]; i >= 0; i = table.entries[i].next) {
        if (table.entries[i].id == id) return &table.entries[i];
    }
    return nullptr;
}

}  // namespace vuzar
