#include "support/fixture_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace test {

void load_fixture_environment() {
    const char* dir = std::getenv("VORNEL_TEST_ENV_DIR");
    if (!dir) return;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() != ".env") continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            auto eq = line.find('=');
            if (eq == std::string::npos || line[0] == '#') continue;
            setenv(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str(), 0);
        }
    }
}

}  // namespace test
