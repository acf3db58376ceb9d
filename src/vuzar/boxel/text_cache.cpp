// The layout's text measure cache, text boxes and the shared UTF-8 character operations.
// Called by the controls' build (boxel_text), boxel_begin (dropping unused entries), wrapping
// (wrap.cpp) and every text routine that steps through characters. UI thread only.
//
// Index of this file
//   [SECTION] Characters
//   [SECTION] Hashing and lookup
//   [SECTION] Measuring words
//   [SECTION] Dropping and clearing
//   [SECTION] Text boxes
#include "vuzar/boxel/text_cache.h"

#include <algorithm>

#include "base/fatal.h"
#include "base/message.h"
#include "base/utf8.h"
#include "vuzar/boxel/core.h"
#include "vuzar/boxel/wrap.h"

namespace vuzar {

//==== [SECTION] Characters ====================================================================

boxel_character_t decode_character(std::string_view text, int64_t offset) {
    if (offset < 0 || offset >= (int64_t)text.size()) base::fatal(base::message("index = %", offset));
    base::utf8_decoded_t d = base::utf8_decode(text, (size_t)offset);
    return {d.code, offset + d.size};
}

int64_t text_p_character_start(std::string_view text, int64_t offset) {
    int64_t count = (int64_t)text.size();
    if (offset <= 0 || offset >= count) return offset;
    int64_t at = offset;
    for (int back = 0; back < 3 && at > 0 && base::utf8_is_continuation((uint8_t)text[(size_t)at]); ++back) --at;
    if (base::utf8_is_continuation((uint8_t)text[(size_t)at])) return offset;
    if (decode_character(text, at).next > offset) return at;
    return offset;
}

int64_t boxel_p_next_character(std::string_view text, int64_t offset) {
    int64_t count = (int64_t)text.size();
    if (offset >= count) return count;
    return decode_character(text, std::max<int64_t>(offset, 0)).next;
}

int64_t edit_p_previous_character(std::string_view text, int64_t offset) {
    if (offset <= 0) return 0;
    offset = std::min<int64_t>(offset, (int64_t)text.size());
    return text_p_character_start(text, offset - 1);
}

int64_t edit_p_character_count(std::string_view text) {
    const uint8_t* p = (const uint8_t*)text.data();
    int64_t count = (int64_t)text.size();
    int64_t at = 0;
    int64_t n = 0;
    while (at < count) {
        if (count - at >= 32) {
            bool ascii = true;
            for (int i = 0; i < 32; ++i) ascii &= p[at + i] < 0x80;
            if (ascii) {
                at += 32;
                n += 32;
                continue;
            }
        }
        at = p[at] < 0x80 ? at + 1 : decode_character(text, at).next;
        n += 1;
    }
    return n;
}

//==== [SECTION] Hashing and lookup ============================================================

static constexpr uint64_t FNV_PRIME = 0x100000001B3ull;

uint32_t boxel_text_hash(std::string_view text) {
    const uint8_t* p = (const uint8_t*)text.data();
    uint64_t count = text.size();
    uint64_t h;
    if (count <= 4096) {
        h = 5381;
        for (uint64_t i = 0; i < count; ++i) h = (h ^ p[i]) * FNV_PRIME;
    } else {
        // A long text is hashed from its length and 64 evenly spread samples of 64 bytes.
        h = ((count ^ 5381) * 0x9E3779B97F4A7C15ull) >> 32;
        for (uint64_t j = 0; j < 64; ++j) {
            uint64_t start = (count - 64) * j / 63;
            for (uint64_t i = 0; i < 64; ++i) h = (h ^ p[start + i]) * FNV_PRIME;
        }
    }
    return (uint32_t)h;
}

// A 32-bit finaliser step (murmur3's) over the text hash and the key's other parts: only the
// spread over the buckets depends on it.
static uint32_t mix32(uint32_t h, uint64_t v) {
    h ^= (uint32_t)v * 0xCC9E2D51u;
    h = (h << 15 | h >> 17) * 0x1B873593u;
    h ^= (uint32_t)(v >> 32) * 0x85EBCA6Bu;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h;
}

static uint32_t key_hash(std::string_view text, font_t* font, const text_options_t& options) {
    uint32_t h = boxel_text_hash(text);
    h = mix32(h, (uint64_t)(uintptr_t)font);
    h = mix32(h, options.font_id);
    return mix32(h, options.measure_key);
}

void boxel_text_grow(boxel_t& b, int64_t bucket_count) {
    b.text_buckets.assign((size_t)bucket_count, -1);
    for (int64_t i = 0; i < (int64_t)b.text_entries.size(); ++i) {
        boxel_text_cache_entry_t& e = b.text_entries[i];
        if (e.last_used == 0) continue;
        int64_t& bucket = b.text_buckets[e.hash % (uint64_t)bucket_count];
        e.next = bucket;
        bucket = i;
    }
}

boxel_text_cache_entry_t* boxel_text_entry(boxel_t& b, std::string_view text, font_t* font,
                                           boxel_measure_proc_t measure, const text_options_t& options) {
    uint32_t hash = key_hash(text, font, options);
    bool anywhere = options.wrap == text_wrap_t::ANYWHERE;
    uint64_t used = b.ids.frame == 0 ? 1 : b.ids.frame;
    if (!b.text_buckets.empty()) {
        for (int64_t i = b.text_buckets[hash % b.text_buckets.size()]; i != -1; i = b.text_entries[i].next) {
            boxel_text_cache_entry_t& e = b.text_entries[i];
            if (e.hash == hash && e.font == font && e.measure == measure &&
                e.letter_spacing == options.letter_spacing && e.font_id == options.font_id &&
                e.measure_key == options.measure_key && e.anywhere == anywhere && e.text == text) {
                e.last_used = used;
                return &e;
            }
        }
    }
    int64_t live = (int64_t)b.text_entries.size() - (int64_t)b.free_text_entries.size();
    if (live >= (int64_t)b.text_buckets.size()) {
        boxel_text_grow(b, std::max<int64_t>(64, 2 * (int64_t)b.text_buckets.size()));
    }
    int64_t index;
    if (!b.free_text_entries.empty()) {
        index = b.free_text_entries.back();
        b.free_text_entries.pop_back();
    } else {
        index = (int64_t)b.text_entries.size();
        b.text_entries.emplace_back();
    }
    boxel_text_cache_entry_t& e = b.text_entries[index];
    e = boxel_text_cache_entry_t{};
    e.text.assign(text);
    e.font = font;
    e.measure = measure;
    e.letter_spacing = options.letter_spacing;
    e.font_id = options.font_id;
    e.measure_key = options.measure_key;
    e.anywhere = anywhere;
    e.hash = hash;
    e.last_used = used;
    int64_t& bucket = b.text_buckets[hash % b.text_buckets.size()];
    e.next = bucket;
    bucket = index;
    return &e;
}

//==== [SECTION] Measuring words ===============================================================

boxel_next_word_t boxel_next_word(std::string_view text, int64_t p, font_t* font, boxel_measure_proc_t measure,
                                  const text_options_t& options, float space_width) {
    int64_t count = (int64_t)text.size();
    if (p < 0 || p >= count) base::fatal(base::message("index = %", p));
    if (text[(size_t)p] == '\n') return {{p + 1, 0, 0, -1, 0}, 0, 0};
    int64_t i = p;
    while (i < count && text[(size_t)i] != ' ' && text[(size_t)i] != '\n') ++i;
    text_size_t m{};
    if (i > p) m = measure(text.substr((size_t)p, (size_t)(i - p)), font, options);
    if (i < count && text[(size_t)i] == ' ') {
        float space = options.measure_data ? measure(text.substr((size_t)i, 1), font, options).width : space_width;
        return {{p, i - p + 1, m.width + space, -1, space}, m.width, m.height};
    }
    return {{p, i - p, m.width, -1, 0}, m.width, m.height};
}

void boxel_add_word(boxel_t& b, boxel_text_cache_entry_t& entry, int64_t& previous, const boxel_word_t& word) {
    int64_t index;
    if (!b.free_words.empty()) {
        index = b.free_words.back();
        b.free_words.pop_back();
        b.words[index] = word;
    } else {
        index = (int64_t)b.words.size();
        b.words.push_back(word);
    }
    if (previous == -1) {
        entry.first_word = index;
    } else {
        b.words[previous].next = index;
    }
    previous = index;
}

boxel_text_cache_entry_t* boxel_measure_cached(boxel_t& b, std::string_view text, font_t* font,
                                               boxel_measure_proc_t measure, const text_options_t& options) {
    boxel_text_cache_entry_t* e = boxel_text_entry(b, text, font, measure, options);
    if (e->measured) return e;
    // Words are measured from the caller's bytes (the same as the entry's), so that styled
    // measuring finds their runs by where they lie.
    e->measured = true;
    e->space_width = measure(" ", font, options).width;
    int64_t previous = -1;
    float line = 0;
    int64_t count = (int64_t)text.size();
    for (int64_t at = 0; at < count;) {
        boxel_next_word_t w = boxel_next_word(text, at, font, measure, options, e->space_width);
        e->min_width = std::max(e->min_width, w.width);
        e->height = std::max(e->height, w.height);
        boxel_add_word(b, *e, previous, w.word);
        if (w.word.length == 0) {
            e->natural_width = std::max(e->natural_width, line);
            e->has_newline = true;
            line = 0;
            at = w.word.start;
        } else {
            line += w.word.width;
            at = w.word.start + w.word.length;
        }
    }
    if (count > 0) e->natural_width = std::max(e->natural_width, line) - options.letter_spacing;
    if (e->anywhere) {
        e->min_width = 0;
        for (int64_t at = 0; at < count;) {
            int64_t next = decode_character(text, at).next;
            char c = text[(size_t)at];
            if (c != ' ' && c != '\n') {
                float w = measure(text.substr((size_t)at, (size_t)(next - at)), font, options).width;
                e->min_width = std::max(e->min_width, w - options.letter_spacing);
            }
            at = next;
        }
    }
    return e;
}

//==== [SECTION] Dropping and clearing =========================================================

void boxel_text_forget(boxel_t& b, int64_t index) {
    if (index < 0 || index >= (int64_t)b.text_entries.size()) base::fatal(base::message("index = %", index));
    boxel_text_cache_entry_t& e = b.text_entries[index];
    for (int64_t w = e.first_word; w != -1; w = b.words[w].next) b.free_words.push_back(w);
    e = boxel_text_cache_entry_t{};
    b.free_text_entries.push_back(index);
}

void boxel_text_drop_unused(boxel_t& b) {
    uint64_t frame = b.ids.frame;
    for (int64_t& head : b.text_buckets) {
        int64_t* link = &head;
        while (*link != -1) {
            int64_t i = *link;
            boxel_text_cache_entry_t& e = b.text_entries[i];
            if (frame - e.last_used > 2) {
                *link = e.next;
                boxel_text_forget(b, i);
            } else {
                link = &e.next;
            }
        }
    }
}

void boxel_text_clear(boxel_t& b) {
    b.text_entries.clear();
    b.free_text_entries.clear();
    b.words.clear();
    b.free_words.clear();
    std::fill(b.text_buckets.begin(), b.text_buckets.end(), -1);
}

//==== [SECTION] Text boxes ====================================================================

boxel_text_t boxel_p_text_part(const boxel_t& b, int64_t entry, std::string_view text, font_t* font,
                               boxel_measure_proc_t measure, const text_options_t& options) {
    const boxel_text_cache_entry_t& e = b.text_entries[(size_t)entry];
    boxel_text_t t;
    t.text = text;
    t.entry = entry;
    t.first_word = e.first_word;
    t.natural_width = e.natural_width;
    t.height = e.height;
    t.space_width = e.space_width;
    t.font = font;
    t.measure = measure;
    t.options = options;
    t.has_newline = e.has_newline;
    return t;
}

void boxel_text(boxel_t& b, id_t id, std::string_view text, font_t* font, boxel_measure_proc_t measure,
                const text_options_t& options) {
    if (b.open.empty()) base::fatal("A text box needs an open box");
    if (!b.wrap_words) b.wrap_words = boxel_wrap_words;
    boxel_text_cache_entry_t* e = boxel_measure_cached(b, text, font, measure, options);
    int64_t entry = e - b.text_entries.data();
    boxel_box_begin(b, id, boxel_box_config_t{});
    int64_t index = b.open.back();
    boxel_box_end(b);  // childless: off the open stack and pending under its parent
    boxel_box_t& box = b.boxes[index];
    box.is_text = true;
    box.text = boxel_p_text_part(b, entry, text, font, measure, options);
    float lh = boxel_p_line_height(options, e->height);
    box.size = {e->natural_width, lh};
    box.least = box.reported_least = {e->min_width, lh};
}

boxel_text_lines_at_t boxel_p_text_lines_at(const boxel_t& b, int64_t index) {
    const boxel_box_t& box = b.boxes[index];
    float lh = boxel_p_line_height(box.text.options, box.text.height);
    return {box.position[1] + (lh - box.text.height) * 0.5f, lh};
}

}  // namespace vuzar
