// Generated diagrams for the routing's tests and benchmark: boxes of varying sizes on a loose
// grid, arrows between neighbouring and far tables, some into shared rows, some self references.
// Fixed seeds give the same diagram every time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "panes/diagram/records.h"

namespace vornel {

struct generated_diagram_t {
    std::vector<std::string> names;
    std::vector<diagram_box_t> boxes;
    std::vector<diagram_arrow_t> arrows;
    std::vector<searched_route_t> cache;

    void box(float x, float y, float w, float h) {
        diagram_box_t b;
        b.x = x;
        b.y = y;
        b.width = w;
        b.height = h;
        boxes.push_back(b);
    }
    // An arrow from a row of one box to a row of another.
    void arrow(int64_t from, int64_t from_row, int64_t to, int64_t to_row) {
        diagram_arrow_t a;
        a.from_box = from;
        a.to_box = to;
        a.from_row = from_row;
        a.to_row = to_row;
        a.from_row_y = boxes[size_t(from)].y + diagram_row_middle(from_row);
        a.to_row_y = boxes[size_t(to)].y + diagram_row_middle(to_row);
        arrows.push_back(a);
    }
    void name_boxes() {
        names.resize(boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            names[i] = "table_" + std::to_string(i);
            boxes[i].name = names[i];
        }
    }
    // Moves box b and the arrow ends on it.
    void move_box(int64_t b, float dx, float dy) {
        boxes[size_t(b)].x += dx;
        boxes[size_t(b)].y += dy;
        for (diagram_arrow_t& a : arrows) {
            if (a.from_box == b) a.from_row_y += dy;
            if (a.to_box == b) a.to_row_y += dy;
        }
    }
};

// tables boxes; arrows arrows when given (>= 0), else 0 to 2 per table. scattered: the boxes of
// a row stand at random x, so that few stand in clean columns and most arrows need the grid
// search.
inline generated_diagram_t generate_diagram(int64_t tables, uint64_t seed, int64_t arrows = -1,
                                            bool scattered = false) {
    std::mt19937_64 random(seed);
    generated_diagram_t d;
    const int64_t per_row = 1 + int64_t(std::sqrt(double(tables) * 1.6));
    for (int64_t i = 0; i < tables; ++i) {
        const int64_t rows = 2 + int64_t(random() % 9);
        // Drawn last argument first, as named values: a call's argument order is the compiler's.
        const float width = float(180 + int64_t(random() % 90));
        const float y = float((i / per_row) * 420 + int64_t(random() % 60));
        const float x = scattered ? float(int64_t(random() % uint64_t(per_row * 330)))
                                  : float((i % per_row) * 330 + int64_t(random() % 40));
        d.box(x, y, width, float(44 + 30 * rows + 6));
    }
    auto link = [&](int64_t from) {
        int64_t to = (random() % 4 == 0) ? int64_t(random() % uint64_t(tables))
                                         : std::clamp<int64_t>(from + int64_t(random() % 7) - 3, 0, tables - 1);
        if (random() % 15 == 0) to = from;
        const int64_t from_rows = (int64_t(d.boxes[size_t(from)].height) - 50) / 30;
        d.arrow(from, 1 + int64_t(random() % uint64_t(from_rows - 1)), to, 0);
    };
    if (arrows < 0) {
        for (int64_t i = 0; i < tables; ++i) {
            const int64_t links = int64_t(random() % 3);
            for (int64_t k = 0; k < links; ++k) link(i);
        }
    } else {
        for (int64_t k = 0; k < arrows; ++k) link(int64_t(random() % uint64_t(tables)));
    }
    d.name_boxes();
    return d;
}

}  // namespace vornel
