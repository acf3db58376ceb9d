// The film of a script run on POSIX: the external encoder "ffmpeg" runs as a child process found
// on the search path, started from an argument array (never through a shell, so the film path
// may hold any character), and reads raw frames on a pipe. The write end closes at the end of
// the film or with the process, which ends the encoder either way. UI thread only.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "base/message.h"
#include "vuzar/input/script_run.h"

extern char** environ;

namespace vuzar {

void script_ignore_broken_pipes() {
    // A dead encoder then fails the write with EPIPE, which the run reports, instead of killing
    // the process without a word.
    std::signal(SIGPIPE, SIG_IGN);
}

namespace {

[[noreturn]] void film_stops(const std::string& line) {
    script_log(line);
    script_exit(1);
}

bool start_encoder(script_film_t& film, int64_t width, int64_t height) {
    const std::string& path = script_run().film_path;
    std::string size = base::message("%x%", width, height);
    const char* argv[] = {"ffmpeg",     "-loglevel",  "error",      "-y",
                          "-f",         "rawvideo",   "-pix_fmt",   "rgb0",
                          "-s",         size.c_str(), "-framerate", "60",
                          "-i",         "-",          "-vf",        "pad=ceil(iw/2)*2:ceil(ih/2)*2",
                          "-c:v",       "libx264",    "-pix_fmt",   "yuv420p",
                          "-crf",       "18",         "-movflags",  "+faststart",
                          path.c_str(), nullptr};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (error != 0) {
        close(fds[1]);
        return false;
    }
    film.pid = pid;
    film.fd = fds[1];
    film.width = static_cast<uint32_t>(width);
    film.height = static_cast<uint32_t>(height);
    return true;
}

}  // namespace

void script_write_film_frame(int64_t width, int64_t height) {
    script_state_t& state = script_run();
    script_film_t& film = state.film;
    std::vector<uint8_t>& pixels = state.picture;
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width * height * 4)) return;
    if (film.frames > 0 && (film.width != width || film.height != height)) {
        film_stops(base::message(
            "vuzar script: the window went from %x% to %x% pixels during the film; a film keeps one size.", film.width,
            film.height, width, height));
    }
    if (film.pid == 0 && !start_encoder(film, width, height)) {
        film_stops(
            base::message("vuzar script: couldn't start ffmpeg to film \"%\"; is it installed?", state.film_path));
    }
    script_draw_pointer(pixels.data(), width, height);
    size_t done = 0;
    while (done < pixels.size()) {
        ssize_t wrote = write(film.fd, pixels.data() + done, pixels.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            film_stops(base::message("vuzar script: ffmpeg stopped taking the frames of \"%\".", state.film_path));
        }
        done += static_cast<size_t>(wrote);
    }
    ++film.frames;
}

void script_end_film() {
    script_state_t& state = script_run();
    script_film_t& film = state.film;
    if (film.frames == 0 || film.pid == 0) return;
    close(film.fd);
    int status = 0;
    pid_t waited = 0;
    do {
        waited = waitpid(static_cast<pid_t>(film.pid), &status, 0);
    } while (waited < 0 && errno == EINTR);
    film = {};
    std::string_view ending;
    int64_t code = -1;
    if (waited < 0) {
        ending = "STILL_RUNNING";
    } else if (WIFEXITED(status)) {
        code = WEXITSTATUS(status);
        if (code == 0) return;
        ending = "EXITED";
    } else {
        ending = "SIGNALED";
    }
    script_log(base::message("vuzar script: ffmpeg couldn't finish the film \"%\" (%, exit code %).", state.film_path,
                             ending, code));
    ++state.failures;
}

}  // namespace vuzar
