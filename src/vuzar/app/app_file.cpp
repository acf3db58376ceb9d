// The application's files folder and path resolution; see app_file.h.
#include "vuzar/app/app_file.h"

#include "vuzar/app/app_log_platform.h"

namespace vuzar {

namespace {

// The running program's folder until set_app_files_folder names another (or none).
std::string files_folder;
bool files_folder_set = false;

const std::string& folder() {
    if (!files_folder_set) {
        files_folder = platform_log::program_folder();
        files_folder_set = true;
    }
    return files_folder;
}

}  // namespace

void set_app_files_folder(std::string_view folder) {
    files_folder = folder;
    files_folder_set = true;
}

std::string_view app_files_folder() {
    return folder();
}

std::string app_file(std::string_view path) {
    if (path.empty() || path.front() == '/') return std::string(path);
    if (folder().empty()) return {};
    std::string joined = folder();
    if (joined.back() != '/') joined += '/';
    joined += path;
    return joined;
}

}  // namespace vuzar
