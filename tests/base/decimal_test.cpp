// The strict decimal reader: what counts as one plain number.
#include "base/decimal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace decimal_test {

TEST(Decimal, ReadsOnePlainNumber) {
    struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12", true, 12},     {"-1.5", true, -1.5}, {"+.25", true, 0.25}, {"3.", true, 3},   {"1e3", true, 1000},
        {"2E-2", true, 0.02}, {"", false, 0},       {".", false, 0},      {"1e", false, 0},  {"1 ", false, 0},
        {"inf", false, 0},    {"nan", false, 0},    {"0x10", false, 0},   {"--1", false, 0}, {"1,5", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double value = 0;
        EXPECT_EQ(base::p_read_decimal(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }
    double huge = 0;
    EXPECT_TRUE(base::p_read_decimal("-1e999", huge));
    EXPECT_TRUE(std::isinf(huge) && huge < 0);
}

}  // namespace
