// Files dropped on the window and files dragged over it, as the input state keeps them for the
// build: each drop goes to the mouse box under its point. The input layer's event routing calls
// input_file_drop for every files-dropped event of the pump and input_file_hover once a frame
// at the end of its passes; the records of a frame's drops are freed at the next frame's
// input_begin. Owners read them during their build. UI thread only.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "vuzar/boxel/ids.h"

namespace vuzar {

struct ui_t;
struct input_t;

// One drop, kept until the start of the next frame's input.
struct file_drop_t {
    id_t box = 0;  // the mouse box under the drop point; 0 when none
    float x = 0;   // the drop point in window pixels
    float y = 0;
    float box_x = 0;  // the drop point from the box's top-left; the window point without a box
    float box_y = 0;
    std::vector<std::string> paths;
};

// Files being dragged over the window, rebuilt every frame.
struct file_hover_t {
    bool active = false;
    id_t box = 0;  // the mouse box under the drag point; 0 when none
    float x = 0;
    float y = 0;
    std::vector<std::string> paths;
};

// Records a drop of these paths for the mouse box under the drop point (x, y: where the pointer
// was as it came, or where a script dropped them) and ends the drag.
void input_file_drop(ui_t& ui, std::span<const std::string> paths, float x, float y);
// Rebuilds the hovered-file record from the drag in progress.
void input_file_hover(ui_t& ui);
// The last-built mouse box on the top layer whose rect and clip both hold the point (edges
// inside); 0 when none.
id_t p_mouse_box_at(const input_t& input, float x, float y);
// Copies of the paths for the input state to keep; empty paths stay empty.
std::vector<std::string> input_copy_paths(std::span<const std::string> paths);
void file_drop_free(file_drop_t& drop);
void file_hover_free(input_t& input);

}  // namespace vuzar
