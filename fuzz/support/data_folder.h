// A private data folder for the file readers' targets: VORNEL_DIR points at a folder of this
// process, emptied before each input, and an input runs from an empty working folder of its own
// (a relative path in an input then never depends on where the fuzzer was started; a finding
// written meanwhile needs an absolute -artifact_prefix, which tools/fuzz-run gives). The folder
// goes when the process exits; one left by a process that died is removed by the next target
// that starts.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace fuzz_folder {

inline constexpr std::string_view PREFIX = "vornel-fuzz-";

// In memory where the system has it: the crash-safe writer syncs every file it writes.
inline const std::filesystem::path& base() {
    static const std::filesystem::path path =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    return path;
}

// The process's folder, made once: <base>/vornel-fuzz-<pid>, holding data/ and work/.
inline const std::filesystem::path& own() {
    // Never destroyed: the exit handler below still needs it.
    static const std::filesystem::path& path = *[] {
        std::error_code ec;
        // Folders of processes that are gone (a finding ends a fuzzer without running atexit).
        for (const auto& entry : std::filesystem::directory_iterator(base(), ec)) {
            std::string name = entry.path().filename().string();
            if (name.rfind(PREFIX, 0) != 0) continue;
            char* end = nullptr;
            long pid = std::strtol(name.c_str() + PREFIX.size(), &end, 10);
            if (pid <= 0 || *end != '\0' || pid == (long)getpid()) continue;
            if (kill((pid_t)pid, 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), ec);
        }
        auto* dir = new std::filesystem::path(base() / (std::string(PREFIX) + std::to_string(getpid())));
        std::filesystem::remove_all(*dir, ec);
        std::filesystem::create_directories(*dir);
        std::filesystem::permissions(*dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(own(), ignored);
        });
        return dir;
    }();
    return path;
}

}  // namespace fuzz_folder

// While alive, the process works in the empty folder work/ beside the data folder.
class working_folder_t {
  public:
    working_folder_t() : before_(std::filesystem::current_path()) {
        const std::filesystem::path work = fuzz_folder::own() / "work";
        std::error_code ec;
        std::filesystem::remove_all(work, ec);
        std::filesystem::create_directories(work);
        std::filesystem::current_path(work);
    }
    ~working_folder_t() { std::filesystem::current_path(before_); }
    working_folder_t(const working_folder_t&) = delete;
    working_folder_t& operator=(const working_folder_t&) = delete;

  private:
    std::filesystem::path before_;
};

// The data folder, emptied, with VORNEL_DIR pointing at it.
inline std::string fresh_fuzz_folder() {
    const std::string dir = (fuzz_folder::own() / "data").string();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    setenv("VORNEL_DIR", dir.c_str(), 1);
    return dir;
}

inline void put_fuzz_file(const std::filesystem::path& path, std::string_view bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
}

inline std::string fuzz_file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
