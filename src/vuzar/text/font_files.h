// Font names, font files and installed fonts: turning a family name, a style and a kind into an
// open FreeType face. A name is a family the application registered from its own files, a path
// to a font file, one of the default families ("system", "Times", "mono") or the family of an
// installed font. Inside a file the face nearest the asked weight and slant is chosen, across
// collections and the named instances of variable fonts. A name that opens nowhere falls back
// to its kind's default family and then to the built-in letters, with one log line per name
// and kind. Font files are outside input: a missing or damaged file is a face that does not
// open, never a fault.
//
// Callers: font_get (font.cpp), the fallback search (fallback.cpp), start-up (registering the
// application's families, the files folder, the log sink) and font pickers (previews).
// UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/text/font.h"

namespace vuzar {

struct font_family_t {
    std::string name;
    std::string regular, bold, italic, bold_italic, medium, semibold;  // absolute paths or empty
};

struct font_candidate_t {
    std::string path;
    int64_t face_index = -1;  // -1: choose the face in the file by style
};

struct font_face_style_t {
    int64_t index = 0;  // the face index to open; -1 when it did not open
    font_weight_t weight = font_weight_t::REGULAR;
    bool italic = false;
};

struct font_file_faces_t {
    int64_t file_faces = 0;  // faces in the file
    int64_t count = 0;       // plus the named instances of face 0
    std::vector<font_face_style_t> styles;
};

struct font_installed_t {
    std::string family;
    std::string style;
    std::string path;
    int64_t face_index = 0;
    font_weight_t weight = font_weight_t::REGULAR;
    bool italic = false;
    bool has_latin = false;  // maps U+0041
};

// ---- Set-up -----------------------------------------------------------------------------------

// The folder relative paths of registered families are joined to (the program's files folder).
void font_set_files_folder(std::string_view folder);
// An absolute path is kept, an empty one stays empty, any other is joined to the files folder;
// empty when the folder is not known.
std::string font_app_file(std::string_view path);
// Where the font warnings and errors go; by default standard error. Tests capture them.
using font_log_t = void (*)(std::string_view line);
void font_set_log(font_log_t log);
// The folders scanned for installed fonts (set before the first scan; tests point them at
// their own fixtures). By default the system's and the user's font folders.
void font_set_directories(std::vector<std::string> folders);

void font_register_family(std::string_view name, std::string_view regular, std::string_view bold,
                          std::string_view italic, std::string_view bold_italic, std::string_view medium,
                          std::string_view semibold);
// "Geist" and "Geist Mono" from the fonts folder.
void font_register_app_families(std::string_view fonts_folder);
// The folder the application's families came from (joined to the files folder); empty before.
const std::string& font_app_fonts_folder();
std::string font_p_family_file(const font_family_t& family, font_style_t style);

// ---- Resolving a name -------------------------------------------------------------------------

struct font_open_result_t {
    ft_face_t face = nullptr;  // sized, Unicode map selected; null: built-in letters
    std::string path;
};
font_open_result_t font_open_resolved(std::string_view name, font_style_t style, font_kind_t kind, int64_t pixel_size);
void font_add_candidates(std::vector<font_candidate_t>& candidates, std::string_view name, font_style_t style);
ft_face_t font_open_candidate(const font_candidate_t& candidate, font_style_t style, int64_t pixel_size);

// ---- Files and faces --------------------------------------------------------------------------

const std::string& font_file_data(const std::string& path);
font_file_faces_t& font_file_faces_of(const std::string& path, const std::string& bytes);
ft_face_t font_open_face_index(const std::string& bytes, int64_t face_index);
ft_face_t font_open_styled_face(const font_candidate_t& candidate, const std::string& bytes, font_style_t style);
struct font_face_weight_t {
    font_weight_t weight = font_weight_t::REGULAR;
    bool italic = false;
};
font_face_weight_t font_p_face_style(ft_face_t face);

// ---- Installed fonts --------------------------------------------------------------------------

const std::vector<std::string>& font_directories();
const std::vector<std::string>& font_installed_files();
void font_read_installed(std::vector<font_installed_t>& faces, const std::string& path, std::string_view family);
// Every face of every installed file, scanned once.
const std::vector<font_installed_t>& font_scan_installed();
const std::vector<font_installed_t>& font_installed_of(std::string_view family);
const font_installed_t* font_installed_pick(const std::vector<font_installed_t>& faces, font_weight_t weight,
                                            bool italic);
const font_installed_t* font_installed_face(std::string_view family, font_weight_t weight, bool italic);
void font_add_installed(std::vector<font_candidate_t>& candidates, std::string_view family, font_style_t style);

// ---- Previews ---------------------------------------------------------------------------------

// A font showing the family in its own face, or null; at most 96 are kept, oldest freed first.
font_t* font_preview(std::string_view family, int64_t pixel_size);
void font_forget_previews();
void font_drop_preview_letters();

}  // namespace vuzar
