// The schema tab's words that are pure: the status line's count forms and the zoom card's
// percentage.
#include <gtest/gtest.h>

#include <string>

#include "panes/schema_tab/screen.h"

namespace vornel {
namespace status_test {

TEST(SchemaStatus, CountForms) {
    struct form_case_t {
        int64_t changes, errors, warnings, form;
        const char* text;
    } cases[] = {
        {3, 1, 2, 0, "3 pending changes · 1 error · 2 warnings"},
        {3, 1, 2, 1, "3 changes · 1 error · 2 warnings"},
        {3, 1, 2, 2, "1 error · 2 warnings"},
        {1, 0, 0, 0, "1 pending change"},
        {1, 0, 0, 1, "1 change"},
        {1, 0, 0, 2, "1 change"},  // without problems the changes always stay
        {0, 2, 0, 0, "2 errors"},
        {0, 0, 1, 1, "1 warning"},
        {2, 0, 3, 2, "3 warnings"},
    };
    for (const form_case_t& c : cases)
        EXPECT_EQ(p_schema_counts_status(c.changes, c.errors, c.warnings, c.form).text, c.text)
            << c.changes << " " << c.errors << " " << c.warnings << " form " << c.form;
}

TEST(SchemaStatus, ZoomLabels) {
    const float five_sixths = 5.0f / 6.0f;
    const float twice = 1.2f * 1.2f;
    struct zoom_case_t {
        float zoom;
        const char* label;
    } cases[] = {{1.0f, "100%"}, {five_sixths, "83%"},     {1.2f, "120%"}, {twice, "144%"},
                 {0.25f, "25%"}, {ZOOM_OUT_FACTOR, "83%"}, {2.5f, "250%"}};
    for (const zoom_case_t& c : cases) EXPECT_EQ(zoom_label(c.zoom), c.label) << c.zoom;
}

}  // namespace
}  // namespace vornel
