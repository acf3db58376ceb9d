// Tall layers; see fans.h. Not built yet: nothing is found and nothing moves.
#include "panes/diagram_layout/fans.h"

namespace vornel {

view_t<fan_member_t> tall_fans(view_t<const box_size_t>, const lists_t<int64_t>&, view_t<const int64_t>, int64_t) {
    return {};
}

void wrap_hubs(view_t<const box_size_t>, view_t<const table_link_t>, const lists_t<int64_t>&, view_t<int64_t>,
               int64_t) {}

void even_sides(view_t<const box_size_t>, const lists_t<int64_t>&, view_t<int64_t>, int64_t) {}

}  // namespace vornel
