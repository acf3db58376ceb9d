// Names as the bytes a server holds: a scope in which text cells keep their bytes whatever their
// encoding (the catalog reader's, whose names are sent back and must name the very objects), and
// the refusal of SQL holding such bytes on a session that speaks UTF-8.
//
// The scope lives on the worker thread that reads a catalog (catalog_read.cpp); append_text_cell
// (result.cpp) asks it on the same thread; the refusal comes from raw_query (connection.cpp).
#pragma once

#include <string_view>

namespace zevod {

// While one lives on a thread, append_text_cell keeps the bytes of every text cell appended there,
// UTF-8 or not, rather than their hex (which would stand for another name).
class text_bytes_scope_t {
  public:
    text_bytes_scope_t();
    ~text_bytes_scope_t();
    text_bytes_scope_t(const text_bytes_scope_t&) = delete;
    text_bytes_scope_t& operator=(const text_bytes_scope_t&) = delete;

  private:
    bool before;
};

// A text_bytes_scope_t lives on this thread.
bool p_text_cells_as_bytes();

// raw_query's error for a text that isn't UTF-8 on a session that speaks UTF-8 (every engine but
// SQLite): a name the server holds in other bytes has no exact form there.
inline constexpr std::string_view SQL_NOT_UTF8_ERROR =
    "The SQL names something whose name isn't UTF-8 (shown with \\xNN escapes). This session speaks UTF-8, "
    "in which that name has no exact form, so nothing was sent.";

}  // namespace zevod
