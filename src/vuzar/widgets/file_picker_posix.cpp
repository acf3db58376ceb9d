// The file system as the file browser asks it: opendir(3), readdir(3) and stat(2), which follows
// links, so a link to a folder lists as a folder; getcwd(3) for the working folder.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vuzar/widgets/file_picker.h"

namespace vuzar::picker_fs {

bool is_folder(std::string_view path) {
    struct stat st {};
    return ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(std::string_view path) {
    struct stat st {};
    return ::stat(std::string(path).c_str(), &st) == 0;
}

std::string working_folder() {
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return "/";
    return buffer;
}

bool list(std::string_view folder, std::vector<dir_entry_t>& out) {
    std::string dir(folder);
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return false;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        out.push_back({name, is_folder(dir + name)});
    }
    ::closedir(d);
    return true;
}

}  // namespace vuzar::picker_fs
