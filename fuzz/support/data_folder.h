// A private data folder for the file readers' targets: VORNEL_DIR points at a folder of this
// process, emptied before each input.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

inline std::string fresh_fuzz_folder(std::string_view name) {
    // In memory where the system has it: the crash-safe writer syncs every file it writes.
    static const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    static const std::string dir =
        (base / (std::string("vornel-fuzz-") + std::string(name) + "-" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    setenv("VORNEL_DIR", dir.c_str(), 1);
    return dir;
}

inline void put_fuzz_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
}

inline std::string fuzz_file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
