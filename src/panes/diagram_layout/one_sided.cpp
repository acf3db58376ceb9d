// Tables linked on one side; see one_sided.h. Not built yet: nothing moves.
#include "panes/diagram_layout/one_sided.h"

namespace vornel {

int64_t move_one_sided(view_t<const box_size_t>, view_t<const table_link_t>, const lists_t<int64_t>&, view_t<int64_t>,
                       const placed_layers_t&, int64_t) {
    return 0;
}

}  // namespace vornel
