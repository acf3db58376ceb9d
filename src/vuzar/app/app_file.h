// Paths of the application's own files (themes, fonts, icons): a relative path is taken from the
// application's files folder, the folder that holds the program and its assets.
//
// The application core sets the folder once at start-up; the theme loader and the font and icon
// loaders resolve their paths here. UI thread only.
#pragma once

#include <string>
#include <string_view>

namespace vuzar {

// The application's files folder: the running program's folder until set_app_files_folder names
// another; empty when it is not known.
void set_app_files_folder(std::string_view folder);
std::string_view app_files_folder();

// An absolute path comes back unchanged, an empty path stays empty, any other path is joined to
// the files folder as "folder/path"; empty when the folder is not known.
std::string app_file(std::string_view path);

}  // namespace vuzar
