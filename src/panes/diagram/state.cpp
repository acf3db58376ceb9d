// The diagram states by tab id, the writer of places, and the diagram's session.cfg lines.
#include "panes/diagram/state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>

#include "app/tabs.h"
#include "base/decimal.h"
#include "vuzar/theme/theme_mode.h"

namespace vornel {

namespace {

// UI thread only. Node-based, so a state's address survives other tabs coming and going.
std::map<std::string, std::unique_ptr<diagram_state_t>, std::less<>>& states() {
    static std::map<std::string, std::unique_ptr<diagram_state_t>, std::less<>> table;
    return table;
}

constexpr float LEAST_ZOOM = 0.25f;
constexpr float MOST_ZOOM = 2.5f;

// Shortest text that reads back to the same float32, independent of the locale.
void append_float(std::string& b, float v) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v);
    (void)error;  // 32 bytes hold every float32
    b.append(buffer, end);
}

// A decimal number that is finite as a float32; "nan", "inf" and "1e999" do not read.
bool read_float(std::string_view text, float& out) {
    double d = 0;
    if (!base::p_read_decimal(text, d)) return false;
    float f = float(d);
    if (!std::isfinite(f)) return false;
    out = f;
    return true;
}

// A byte count as the line gives it: the digits it begins with after blanks and an optional
// sign; none count as 0. Saturates far beyond any file length.
int64_t read_count(std::string_view field) {
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) i++;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    int64_t n = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; i++)
        n = std::min<int64_t>(n * 10 + (field[i] - '0'), int64_t(1) << 60);
    return negative ? -n : n;
}

std::vector<std::string_view> split_at_blanks(std::string_view value) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        size_t blank = value.find(' ', start);
        fields.push_back(value.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
        if (blank == std::string_view::npos) return fields;
        start = blank + 1;
    }
}

// The counted blob at position: accepted when the count fits the text and a line feed (or the
// end) follows. Position moves past it and its line feed either way, never beyond the text.
bool read_blob(std::string_view text, size_t& position, int64_t n, std::string_view& out) {
    int64_t left = int64_t(text.size()) - int64_t(position);
    bool ok = n >= 0 && n <= left && (n == left || text[position + size_t(n)] == '\n');
    int64_t taken = std::clamp<int64_t>(n, 0, left);
    if (ok) out = text.substr(position, size_t(n));
    position = size_t(std::min<int64_t>(int64_t(position) + taken + 1, int64_t(text.size())));
    return ok;
}

}  // namespace

diagram_state_t& diagram_state(std::string_view tab_id) {
    auto& table = states();
    auto it = table.find(tab_id);
    if (it != table.end()) return *it->second;
    auto state = std::make_unique<diagram_state_t>();
    state->tab_id.assign(tab_id);
    return *table.emplace(std::string(tab_id), std::move(state)).first->second;
}

diagram_state_t& diagram_state(const tab_t& tab) {
    return diagram_state(tab.id);
}

diagram_state_t* find_diagram_state(std::string_view tab_id) {
    auto& table = states();
    auto it = table.find(tab_id);
    return it == table.end() ? nullptr : it->second.get();
}

void forget_diagram_state(std::string_view tab_id) {
    auto& table = states();
    auto it = table.find(tab_id);
    if (it != table.end()) table.erase(it);
}

int64_t diagram_state_count() {
    return int64_t(states().size());
}

void clear_diagram_boxes(diagram_state_t& state) {
    state.boxes.clear();
}

void clear_diagram_arrows(diagram_state_t& state) {
    state.edges.clear();
    state.bundles.clear();
}

void set_table_position(diagram_state_t& state, std::string_view name, float x, float y, bool auto_placed,
                        std::string_view links_signature, bool dropped) {
    auto it = std::find_if(state.positions.begin(), state.positions.end(),
                           [&](const table_position_t& p) { return p.dropped == dropped && p.name == name; });
    if (it == state.positions.end()) {
        table_position_t place;
        place.name.assign(name);
        place.dropped = dropped;
        state.positions.push_back(std::move(place));
        it = state.positions.end() - 1;
    }
    it->x = x;
    it->y = y;
    it->auto_placed = auto_placed;
    if (it->links_signature != links_signature) it->links_signature.assign(links_signature);
    state.positions_version++;
}

// ---- session.cfg ---------------------------------------------------------------------------
//
//   box: x y auto name-bytes signature-bytes     then a line with the name, a line with the signature
//   dropped_box: x y name-bytes                  then a line with the name
//   view: zoom pan_x/u pan_y/u                   only while the view is fitted

void save_diagram_lines(std::string& b, const diagram_state_t& state, float u) {
    for (const table_position_t& p : state.positions) {
        b += p.dropped ? "dropped_box: " : "box: ";
        append_float(b, p.x);
        b += ' ';
        append_float(b, p.y);
        if (!p.dropped) {
            b += p.auto_placed ? " 1 " : " 0 ";
            b += std::to_string(p.name.size());
            b += ' ';
            b += std::to_string(p.links_signature.size());
        } else {
            b += ' ';
            b += std::to_string(p.name.size());
        }
        b += '\n';
        b += p.name;
        b += '\n';
        if (!p.dropped) {
            b += p.links_signature;
            b += '\n';
        }
    }
    if (state.fitted) {
        b += "view: ";
        append_float(b, state.zoom);
        b += ' ';
        append_float(b, state.pan_x / u);
        b += ' ';
        append_float(b, state.pan_y / u);
        b += '\n';
    }
}

bool load_diagram_line(diagram_state_t& state, std::string_view key, std::string_view value, std::string_view text,
                       size_t& position, float u) {
    std::vector<std::string_view> fields = split_at_blanks(value);
    if (key == "view") {
        float zoom = 0, x = 0, y = 0;
        // A bad view line is ignored: the view stays unfitted and the next update fits it.
        if (fields.size() == 3 && read_float(fields[0], zoom) && read_float(fields[1], x) && read_float(fields[2], y)) {
            state.zoom = std::min(MOST_ZOOM, std::max(LEAST_ZOOM, zoom));
            state.pan_x = u * x;
            state.pan_y = u * y;
            state.fitted = true;
        }
        return true;
    }
    bool dropped = key == "dropped_box";
    if (!dropped && key != "box") return true;
    // With another field count the lines after it are left to the workspace as lines of their own.
    if (fields.size() != (dropped ? 3u : 5u)) return true;
    std::string_view name, signature;
    bool name_ok = read_blob(text, position, read_count(fields[dropped ? 2 : 3]), name);
    bool signature_ok = dropped || read_blob(text, position, read_count(fields[4]), signature);
    if (!name_ok || !signature_ok) return false;
    float x = 0, y = 0;
    if (read_float(fields[0], x) && read_float(fields[1], y))
        set_table_position(state, name, x, y, !dropped && fields[2] == "1", signature, dropped);
    return true;
}

void save_diagram(std::string& builder, const tab_t& tab) {
    if (const diagram_state_t* state = find_diagram_state(tab.id))
        save_diagram_lines(builder, *state, vuzar::ui_scale());
}

bool load_diagram(tab_t& tab, std::string_view key, std::string_view value, std::string_view text, size_t& position) {
    return load_diagram_line(diagram_state(tab), key, value, text, position, vuzar::ui_scale());
}

}  // namespace vornel
