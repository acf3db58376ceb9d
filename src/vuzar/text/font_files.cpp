// Font names, files, installed fonts and previews; see font_files.h.
#include "vuzar/text/font_files.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>

#include "base/ascii.h"
#include "base/message.h"

namespace vuzar {

FT_Library font_freetype();

namespace {

// The default family of each kind, and the files that serve it, in order of preference.
struct default_family_t {
    const char* name;
    std::vector<const char*> paths;
};
const default_family_t& default_family(font_kind_t kind) {
    static const default_family_t DEFAULTS[] = {
        {"system", {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}},
        {"Times", {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"}},
        {"mono",
         {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
          "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf"}},
    };
    return DEFAULTS[static_cast<int>(kind) <= 2 ? static_cast<int>(kind) : 0];
}

void log_to_stderr(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

// Process-wide caches, never freed.
struct files_state_t {
    std::string files_folder;
    font_log_t log = log_to_stderr;
    bool directories_set = false;
    std::vector<std::string> directories;
    std::vector<font_family_t> families;
    std::string app_fonts_folder;
    std::unordered_map<std::string, std::string> bytes;        // path -> whole file, empty when unreadable
    std::unordered_map<std::string, font_file_faces_t> faces;  // path -> faces of the file
    bool files_listed = false;
    std::vector<std::string> files;
    bool scanned = false;
    std::vector<font_installed_t> installed;
    std::map<std::string, std::vector<font_installed_t>, std::less<>> by_family;
    std::set<std::string, std::less<>> warned;
    std::unordered_map<std::string, std::unique_ptr<font_t>> previews;
    std::deque<std::string> preview_keys;
};

files_state_t& state() {
    static files_state_t& s = *new files_state_t;
    return s;
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string paths_text(const std::vector<font_candidate_t>& candidates, size_t first, size_t end) {
    std::string out = "[";
    for (size_t i = first; i < end; ++i) {
        if (i > first) out += ", ";
        out += candidates[i].path;
    }
    return out + "]";
}

struct opened_t {
    FT_Face face = nullptr;
    size_t position = 0;
};

opened_t open_from(const std::vector<font_candidate_t>& candidates, size_t first, font_style_t style,
                   int64_t pixel_size) {
    for (size_t i = first; i < candidates.size(); ++i)
        if (FT_Face face = font_open_candidate(candidates[i], style, pixel_size)) return {face, i};
    return {nullptr, candidates.size()};
}

bool contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

}  // namespace

// ---- Set-up -----------------------------------------------------------------------------------

void font_set_files_folder(std::string_view folder) {
    state().files_folder = std::string(folder);
}

std::string font_app_file(std::string_view path) {
    if (path.empty() || path.front() == '/') return std::string(path);
    if (state().files_folder.empty()) return {};
    return base::message("%/%", state().files_folder, path);
}

void font_set_log(font_log_t log) {
    state().log = log ? log : log_to_stderr;
}

void font_set_directories(std::vector<std::string> folders) {
    state().directories = std::move(folders);
    state().directories_set = true;
}

void font_register_family(std::string_view name, std::string_view regular, std::string_view bold,
                          std::string_view italic, std::string_view bold_italic, std::string_view medium,
                          std::string_view semibold) {
    state().families.push_back({std::string(name), font_app_file(regular), font_app_file(bold), font_app_file(italic),
                                font_app_file(bold_italic), font_app_file(medium), font_app_file(semibold)});
}

void font_register_app_families(std::string_view f) {
    state().app_fonts_folder = font_app_file(f);
    font_register_family("Geist", base::message("%/Geist-Regular.ttf", f), base::message("%/Geist-Bold.ttf", f),
                         base::message("%/Geist-Italic.ttf", f), "", base::message("%/Geist-Medium.ttf", f),
                         base::message("%/Geist-SemiBold.ttf", f));
    font_register_family("Geist Mono", base::message("%/GeistMono-Regular.ttf", f),
                         base::message("%/GeistMono-Bold.ttf", f), "", "", base::message("%/GeistMono-Medium.ttf", f),
                         base::message("%/GeistMono-SemiBold.ttf", f));
}

const std::string& font_app_fonts_folder() {
    return state().app_fonts_folder;
}

std::string font_p_family_file(const font_family_t& family, font_style_t style) {
    int w = static_cast<int>(font_style_weight(style));
    if (style & FONT_ITALIC) {
        if (w > 0 && !family.bold_italic.empty() && (w >= 2 || family.italic.empty())) return family.bold_italic;
        return family.italic;
    }
    const std::string* files[4] = {&family.regular, &family.medium, &family.semibold, &family.bold};
    const std::string* best = nullptr;
    int best_distance = 0, best_weight = 0;
    for (int weight = 0; weight < 4; ++weight) {
        if (files[weight]->empty()) continue;
        int distance = std::abs(weight - w);
        if (!best || distance < best_distance || (distance == best_distance && weight > best_weight)) {
            best = files[weight];
            best_distance = distance;
            best_weight = weight;
        }
    }
    return best ? *best : family.regular;
}

// ---- Resolving a name -------------------------------------------------------------------------

void font_add_candidates(std::vector<font_candidate_t>& candidates, std::string_view name, font_style_t style) {
    for (const font_family_t& family : state().families) {
        if (family.name != name) continue;
        std::string path = font_p_family_file(family, style);
        if (!path.empty()) candidates.push_back({path, -1});
        if (family.regular != path) candidates.push_back({family.regular, -1});
        return;
    }
    if (contains(name, "/") || ends_with(name, ".ttf") || ends_with(name, ".ttc") || ends_with(name, ".otf")) {
        candidates.push_back({std::string(name), -1});
        return;
    }
    for (font_kind_t kind : {font_kind_t::UI, font_kind_t::DOCUMENT, font_kind_t::MONO}) {
        const default_family_t& d = default_family(kind);
        if (name != d.name) continue;
        for (const char* path : d.paths) candidates.push_back({path, -1});
        return;
    }
    font_add_installed(candidates, name, style);
}

font_open_result_t font_open_resolved(std::string_view name, font_style_t style, font_kind_t kind, int64_t pixel_size) {
    if (name.empty() || name == "builtin") return {};
    std::vector<font_candidate_t> candidates;
    font_add_candidates(candidates, name, style);
    size_t own_count = candidates.size();
    opened_t opened = open_from(candidates, 0, style, pixel_size);
    if (opened.face) return {opened.face, candidates[opened.position].path};
    std::string_view fallback_name = default_family(kind).name;
    bool appended = false;
    if (name != fallback_name) {
        font_add_candidates(candidates, fallback_name, style);
        appended = true;
        opened = open_from(candidates, own_count, style, pixel_size);
    }
    std::string key = base::message("%#%", name, static_cast<int>(kind));
    if (state().warned.insert(key).second) {
        std::string tried = paths_text(candidates, 0, own_count);
        std::string line;
        if (opened.face) {
            const std::string& path = candidates[opened.position].path;
            line = own_count > 0
                       ? base::message("vuzar: could not load font '%' (tried %); using '%' (%) instead.", name, tried,
                                       fallback_name, path)
                       : base::message("vuzar: no font named '%'; using '%' (%) instead.", name, fallback_name, path);
        } else {
            std::string extra = appended ? base::message("; '%' did not load either (tried %)", fallback_name,
                                                         paths_text(candidates, own_count, candidates.size()))
                                         : std::string();
            line = own_count > 0 ? base::message("vuzar: could not load font '%' (tried %)%; using the builtin font.",
                                                 name, tried, extra)
                                 : base::message("vuzar: no font named '%'%; using the builtin font.", name, extra);
        }
        state().log(line);
    }
    if (!opened.face) return {};
    return {opened.face, candidates[opened.position].path};
}

ft_face_t font_open_candidate(const font_candidate_t& candidate, font_style_t style, int64_t pixel_size) {
    font_ensure_freetype();
    const std::string& bytes = font_file_data(candidate.path);
    if (bytes.empty()) return nullptr;
    FT_Face face = candidate.face_index < 0 ? font_open_styled_face(candidate, bytes, style)
                                            : font_open_face_index(bytes, candidate.face_index);
    if (face) font_size_face(face, pixel_size);
    return face;
}

// ---- Files and faces --------------------------------------------------------------------------

const std::string& font_file_data(const std::string& path) {
    auto& bytes = state().bytes;
    if (auto it = bytes.find(path); it != bytes.end()) return it->second;
    std::string data;
    std::ifstream in(path, std::ios::binary);
    if (in) data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) data.clear();
    return bytes.emplace(path, std::move(data)).first->second;
}

ft_face_t font_open_face_index(const std::string& bytes, int64_t face_index) {
    font_ensure_freetype();
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(font_freetype(), reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), static_cast<FT_Long>(face_index), &face) != 0)
        return nullptr;
    return face;
}

font_face_weight_t font_p_face_style(ft_face_t face) {
    std::string_view name = face->style_name ? face->style_name : "";
    font_face_weight_t out;
    if (contains(name, "Semibold") || contains(name, "SemiBold") || contains(name, "Demibold") ||
        contains(name, "DemiBold"))
        out.weight = font_weight_t::SEMIBOLD;
    else if (contains(name, "Medium"))
        out.weight = font_weight_t::MEDIUM;
    else if ((face->style_flags & FT_STYLE_FLAG_BOLD) || contains(name, "Bold"))
        out.weight = font_weight_t::BOLD;
    out.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) || contains(name, "Italic") || contains(name, "Oblique");
    return out;
}

font_file_faces_t& font_file_faces_of(const std::string& path, const std::string& bytes) {
    auto& faces = state().faces;
    if (auto it = faces.find(path); it != faces.end()) return it->second;
    font_file_faces_t record;
    if (FT_Face face = font_open_face_index(bytes, 0)) {
        record.file_faces = face->num_faces;
        record.count = record.file_faces + (face->style_flags >> 16);
        font_face_weight_t s = font_p_face_style(face);
        record.styles.push_back({0, s.weight, s.italic});
        FT_Done_Face(face);
    }
    return faces.emplace(path, std::move(record)).first->second;
}

ft_face_t font_open_styled_face(const font_candidate_t& candidate, const std::string& bytes, font_style_t style) {
    int target = static_cast<int>(font_style_weight(style));
    bool slant = style & FONT_ITALIC;
    font_file_faces_t& file = font_file_faces_of(candidate.path, bytes);
    int64_t best = -1;
    int best_distance = 0, best_weight = 0;
    for (int64_t i = 0; i < file.count; ++i) {
        if (static_cast<int64_t>(file.styles.size()) <= i) {
            int64_t index = i < file.file_faces ? i : (i - file.file_faces + 1) * 65536;
            font_face_style_t entry{-1, font_weight_t::REGULAR, false};
            if (FT_Face face = font_open_face_index(bytes, index)) {
                font_face_weight_t s = font_p_face_style(face);
                entry = {index, s.weight, s.italic};
                FT_Done_Face(face);
            }
            file.styles.push_back(entry);
        }
        const font_face_style_t& entry = file.styles[static_cast<size_t>(i)];
        if (entry.italic != slant || entry.index < 0) continue;
        int weight = static_cast<int>(entry.weight);
        int distance = std::abs(weight - target);
        if (best < 0 || distance < best_distance || (distance == best_distance && weight > best_weight)) {
            best = entry.index;
            best_distance = distance;
            best_weight = weight;
        }
        if (best_distance == 0) break;
    }
    return font_open_face_index(bytes, best < 0 ? 0 : best);
}

// ---- Installed fonts --------------------------------------------------------------------------

const std::vector<std::string>& font_directories() {
    files_state_t& s = state();
    if (!s.directories_set) {
        s.directories_set = true;
        s.directories = {"/usr/share/fonts", "/usr/local/share/fonts"};
        if (const char* home = std::getenv("HOME"); home && *home)
            s.directories.push_back(base::message("%/.local/share/fonts", home));
    }
    return s.directories;
}

const std::vector<std::string>& font_installed_files() {
    files_state_t& s = state();
    if (s.files_listed) return s.files;
    s.files_listed = true;
    for (const std::string& folder : font_directories()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) continue;
        std::vector<std::string> found;
        auto it = std::filesystem::recursive_directory_iterator(
            folder, std::filesystem::directory_options::skip_permission_denied, ec);
        for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code type_ec;
            if (it->is_directory(type_ec)) continue;
            std::string lower = base::ascii_lower_copy(it->path().filename().string());
            if (ends_with(lower, ".ttf") || ends_with(lower, ".otf") || ends_with(lower, ".ttc"))
                found.push_back(it->path().string());
        }
        // The walk's order is the file system's; sorting makes scans repeatable.
        std::sort(found.begin(), found.end());
        s.files.insert(s.files.end(), found.begin(), found.end());
    }
    return s.files;
}

void font_read_installed(std::vector<font_installed_t>& faces, const std::string& path, std::string_view family) {
    font_ensure_freetype();
    for (FT_Long index = 0, count = 1; index < count; ++index) {
        FT_Face face = nullptr;
        if (FT_New_Face(font_freetype(), path.c_str(), index, &face) != 0) break;
        count = face->num_faces;
        std::string_view name = face->family_name ? face->family_name : "";
        bool has_unicode = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
        if (!name.empty() && (family.empty() || name == family) && has_unicode) {
            font_face_weight_t s = font_p_face_style(face);
            faces.push_back({std::string(name), face->style_name ? face->style_name : "", path, index, s.weight,
                             s.italic, FT_Get_Char_Index(face, 'A') != 0});
        }
        FT_Done_Face(face);
    }
}

const std::vector<font_installed_t>& font_scan_installed() {
    files_state_t& s = state();
    if (!s.scanned) {
        s.scanned = true;
        for (const std::string& path : font_installed_files()) font_read_installed(s.installed, path, "");
    }
    return s.installed;
}

const std::vector<font_installed_t>& font_installed_of(std::string_view family) {
    files_state_t& s = state();
    if (auto it = s.by_family.find(family); it != s.by_family.end()) return it->second;
    std::vector<font_installed_t> faces;
    for (const font_installed_t& face : font_scan_installed())
        if (face.family == family) faces.push_back(face);
    return s.by_family.emplace(std::string(family), std::move(faces)).first->second;
}

const font_installed_t* font_installed_pick(const std::vector<font_installed_t>& faces, font_weight_t weight,
                                            bool italic) {
    static constexpr const char* NAMES[] = {"Regular", "Medium", "Semibold", "Bold"};
    std::string wanted = NAMES[static_cast<int>(weight)];
    if (italic) wanted = weight == font_weight_t::REGULAR ? std::string("Italic") : wanted + " Italic";
    const font_installed_t* loose = nullptr;
    for (const font_installed_t& face : faces) {
        if (face.weight != weight || face.italic != italic) continue;
        if (face.style == wanted) return &face;
        if (!loose) loose = &face;
    }
    return loose;
}

const font_installed_t* font_installed_face(std::string_view family, font_weight_t weight, bool italic) {
    return font_installed_pick(font_installed_of(family), weight, italic);
}

void font_add_installed(std::vector<font_candidate_t>& candidates, std::string_view family, font_style_t style) {
    font_weight_t weight = font_style_weight(style);
    bool italic = style & FONT_ITALIC;
    const font_installed_t* styled = font_installed_face(family, weight, italic);
    const font_installed_t* plain = (weight != font_weight_t::REGULAR || italic)
                                        ? font_installed_face(family, font_weight_t::REGULAR, false)
                                        : styled;
    if (styled) candidates.push_back({styled->path, styled->face_index});
    if (plain && plain != styled) candidates.push_back({plain->path, plain->face_index});
}

// ---- Previews ---------------------------------------------------------------------------------

font_t* font_preview(std::string_view family, int64_t pixel_size) {
    files_state_t& s = state();
    int64_t size = pixel_size < 2 ? 1 : pixel_size > 192 ? 192 : pixel_size;
    std::string key = base::message("%#%", family, size);
    if (auto it = s.previews.find(key); it != s.previews.end()) return it->second.get();
    std::string path;
    int64_t index = 0;
    for (const font_family_t& f : s.families)
        if (f.name == family && !f.regular.empty()) {
            path = f.regular;
            break;
        }
    if (path.empty()) {
        const font_installed_t* face = font_installed_pick(font_installed_of(family), font_weight_t::REGULAR, false);
        if (!face || !face->has_latin) return nullptr;
        path = face->path;
        index = face->face_index;
    }
    font_ensure_freetype();
    FT_Face face = nullptr;
    if (FT_New_Face(font_freetype(), path.c_str(), static_cast<FT_Long>(index), &face) != 0) return nullptr;
    if (FT_Get_Char_Index(face, 'A') == 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    font_size_face(face, size);
    std::unique_ptr<font_t> font = font_new(size, face, path);
    if (s.preview_keys.size() >= 96) {
        s.previews.erase(s.preview_keys.front());
        s.preview_keys.pop_front();
    }
    font_t* result = font.get();
    s.previews.emplace(key, std::move(font));
    s.preview_keys.push_back(std::move(key));
    return result;
}

void font_forget_previews() {
    state().previews.clear();
    state().preview_keys.clear();
}

void font_drop_preview_letters() {
    for (auto& entry : state().previews) font_drop_letters(entry.second.get());
}

}  // namespace vuzar
