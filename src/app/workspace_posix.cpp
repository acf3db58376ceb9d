// Listing a folder on POSIX for the workspace's clean-up of old tab text files.
#include <dirent.h>
#include <sys/stat.h>

#include "app/store.h"
#include "app/workspace.h"

namespace vornel {

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> files;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return files;
    while (struct dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = p_join_path(folder, name);
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(std::move(path));
    }
    closedir(dir);
    return files;
}

}  // namespace vornel
