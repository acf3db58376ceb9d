// Fuzz target of the diagram's layout, placement and routing: the input, two bytes per number,
// picks a schema of up to 40 tables (columns, foreign keys to any table, cycles and self
// references), the canvas, a dragged table and a block of new tables; the pipeline of
// support/diagram_pipeline.h runs them and checks the layout's invariants after every step. A
// broken invariant aborts; so does the layout's own bounds check. The boxes are measured with the
// program's fonts from VORNEL_SOURCE_DIR (else the working folder).
#include "support/diagram_pipeline.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "../tests/panes/pane_assets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pane_test::use_pane_assets();
    // Numbers from the input, two bytes each; zeros once it runs out.
    size_t at = 0;
    auto next = [&] {
        uint64_t v = 0;
        for (int i = 0; i < 2; i++) v = v << 8 | (at < size ? data[at++] : 0);
        return v;
    };
    diagram_pipeline::pipeline_t p;
    p.text = diagram_pipeline::random_schema_text(next);
    p.run(next);
    if (!p.failure.empty()) {
        std::fprintf(stderr, "%s\n--- schema\n%s", p.failure.c_str(), p.text.c_str());
        std::abort();
    }
    return 0;
}
