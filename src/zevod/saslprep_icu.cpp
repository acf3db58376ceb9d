// SASLprep through ICU's string preparation with its RFC 4013 profile (the Unicode 3.2 tables of
// RFC 3454), unassigned code points refused as for stored strings.
#include <unicode/usprep.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

#include "zevod/crypto.h"
#include "zevod/saslprep.h"

namespace zevod {

namespace {

// The profile is opened once; ICU's profiles are immutable and safe to share between threads.
const UStringPrepProfile* sasl_profile() {
    static const UStringPrepProfile* profile = [] {
        UErrorCode status = U_ZERO_ERROR;
        UStringPrepProfile* opened = usprep_openByType(USPREP_RFC4013_SASLPREP, &status);
        return U_SUCCESS(status) ? opened : nullptr;
    }();
    return profile;
}

void wipe(std::vector<UChar>& units) {
    wipe_secret(units.data(), units.size() * sizeof(UChar));
}

}  // namespace

bool prepare_sasl_text(std::string_view text, std::string& prepared) {
    const UStringPrepProfile* profile = sasl_profile();
    if (!profile || text.size() > ((size_t)1 << 20)) return false;
    UErrorCode status = U_ZERO_ERROR;
    // A UTF-8 text needs at most one UTF-16 unit per byte.
    std::vector<UChar> input(text.size() + 1);
    int32_t input_length = 0;
    u_strFromUTF8(input.data(), (int32_t)input.size(), &input_length, text.data(), (int32_t)text.size(), &status);
    bool ok = U_SUCCESS(status);
    // NFKC may grow a text; a few times its length is far more than any code point expands to.
    std::vector<UChar> output(ok ? (size_t)input_length * 4 + 16 : 0);
    int32_t output_length = 0;
    if (ok) {
        UParseError where;
        output_length = usprep_prepare(profile, input.data(), input_length, output.data(), (int32_t)output.size(),
                                       USPREP_DEFAULT, &where, &status);
        ok = U_SUCCESS(status) && output_length <= (int32_t)output.size();
    }
    if (ok) {
        int32_t bytes = 0;
        UErrorCode measure = U_ZERO_ERROR;
        u_strToUTF8(nullptr, 0, &bytes, output.data(), output_length, &measure);
        std::string utf8((size_t)bytes, '\0');
        status = U_ZERO_ERROR;
        u_strToUTF8(utf8.data(), bytes, &bytes, output.data(), output_length, &status);
        ok = U_SUCCESS(status);
        if (ok) {
            prepared = std::move(utf8);
        } else {
            wipe_secret(utf8);
        }
    }
    wipe(input);
    wipe(output);
    return ok;
}

}  // namespace zevod
