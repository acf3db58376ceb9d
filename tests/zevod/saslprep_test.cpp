// SASLprep of SCRAM passwords: what the mapping and normalisation change, and the password's own
// bytes wherever preparation fails, as the server does.
#include "zevod/saslprep.h"

#include <gtest/gtest.h>

using namespace zevod;

TEST(Saslprep, MapsNormalisesOrKeepsTheBytes) {
    struct {
        const char* name;
        std::string password;
        std::string hashed;
    } cases[] = {
        {"ASCII as it is", "pencil", "pencil"},
        {"ASCII with a control character", "a\x07z", "a\x07z"},
        {"soft hyphen mapped to nothing", "I\xC2\xADX", "IX"},
        {"no-break space mapped to a space", "a\xC2\xA0z", "a z"},
        {"ligature folded by NFKC", "\xEF\xAC\x81", "fi"},
        {"composed e acute kept", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"decomposed e acute composed", "cafe\xCC\x81", "caf\xC3\xA9"},
        {"roman numeral nine folded", "\xE2\x85\xA8", "IX"},
        {"prohibited control character: own bytes", "bell\x07\xC3\xA9", "bell\x07\xC3\xA9"},
        {"unassigned code point: own bytes", "x\xCD\xB8y", "x\xCD\xB8y"},
        {"right-to-left mixed with letters: own bytes",
         "\xD8\xA7"
         "a\xD8\xA7",
         "\xD8\xA7"
         "a\xD8\xA7"},
        {"not UTF-8: own bytes", "caf\xE9", "caf\xE9"},
        {"only a soft hyphen: own bytes", "\xC2\xAD", "\xC2\xAD"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(saslprep_password(c.password), c.hashed) << c.name;
}
