// The application's files folder and path resolution; see app_file.h.
#include "vuzar/app/app_file.h"

namespace vuzar {

namespace {

std::string files_folder;

}  // namespace

void set_app_files_folder(std::string_view folder) {
    files_folder = folder;
}

std::string_view app_files_folder() {
    return files_folder;
}

std::string app_file(std::string_view path) {
    if (path.empty() || path.front() == '/') return std::string(path);
    if (files_folder.empty()) return {};
    std::string joined = files_folder;
    if (joined.back() != '/') joined += '/';
    joined += path;
    return joined;
}

}  // namespace vuzar
