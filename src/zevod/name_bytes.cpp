// Names as the bytes a server holds (see name_bytes.h).
#include "zevod/name_bytes.h"

namespace zevod {

namespace {
thread_local bool text_cells_as_bytes = false;  // set by a text_bytes_scope_t on this thread
}  // namespace

text_bytes_scope_t::text_bytes_scope_t() : before(text_cells_as_bytes) {
    text_cells_as_bytes = true;
}

text_bytes_scope_t::~text_bytes_scope_t() {
    text_cells_as_bytes = before;
}

bool p_text_cells_as_bytes() {
    return text_cells_as_bytes;
}

}  // namespace zevod
