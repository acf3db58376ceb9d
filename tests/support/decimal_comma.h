// A locale whose decimal point is a comma, for tests that check that numbers in files and fields
// are read and written the same whatever the locale. tools/setup makes de_DE.UTF-8; a machine
// without it fails these tests rather than passing them unchecked.
#pragma once

#include <clocale>
#include <string>

namespace test {

class decimal_comma_t {
  public:
    // Switches LC_NUMERIC; `active` says whether the switch took and the point is now a comma.
    decimal_comma_t() {
        const char* now = std::setlocale(LC_NUMERIC, nullptr);
        before_ = now ? now : "C";
        active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr &&
                 std::string(std::localeconv()->decimal_point) == ",";
    }
    ~decimal_comma_t() { std::setlocale(LC_NUMERIC, before_.c_str()); }
    decimal_comma_t(const decimal_comma_t&) = delete;
    decimal_comma_t& operator=(const decimal_comma_t&) = delete;

    bool active = false;
    static constexpr const char* MISSING = "no de_DE.UTF-8 locale with a decimal comma (tools/setup makes it)";

  private:
    std::string before_;
};

}  // namespace test
