// The layout's bounds failure; see sort.h.
#include "panes/diagram_layout/sort.h"

namespace vornel {

void layout_index_failure() {
    base::fatal("A layout array was indexed outside its bounds.");
}

}  // namespace vornel
