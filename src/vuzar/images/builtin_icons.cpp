// The built-in icon table and the template that wraps a body; see builtin_icons.h.
#include "vuzar/images/builtin_icons.h"

#include <array>

#include "base/message.h"

namespace vuzar {

namespace {

// name                   body
constexpr std::array<builtin_icon_t, BUILTIN_ICON_COUNT> BUILTIN_ICONS = {{
    {"add", "<path d='M7 2.5v9M2.5 7h9'/>"},
    {"align-centre", "<path d='M2.5 3.5h9M4.5 7h5M3.5 10.5h7'/>"},
    {"align-justify", "<path d='M2.5 3.5h9M2.5 7h9M2.5 10.5h9'/>"},
    {"align-left", "<path d='M2.5 3.5h9M2.5 7h6M2.5 10.5h8'/>"},
    {"align-right", "<path d='M2.5 3.5h9M5.5 7h6M3.5 10.5h8'/>"},
    {"arrow-down", "<path d='M7 2.5v9M4 8.5l3 3 3-3'/>"},
    {"arrow-up", "<path d='M7 11.5V2.5M4 5.5l3-3 3 3'/>"},
    {"autocomplete", "<path d='M2 2.5h5M8.5 1.5v2'/><path d='M4.5 5.5H12v7H4.5zM4.5 9h7.5'/>"},
    {"check", "<path d='M2.5 7.5l3 3 6-7'/>"},
    {"chevron", "<path d='M5.25 2.5 9.75 7l-4.5 4.5'/>"},
    {"chevron-back", "<path d='M8.75 2.5 4.25 7l4.5 4.5'/>"},
    {"chevron-down", "<path d='M2.5 5.25 7 9.75l4.5-4.5'/>"},
    {"chevron-up", "<path d='M2.5 8.75 7 4.25l4.5 4.5'/>"},
    {"close", "<path d='M3 3l8 8M11 3l-8 8'/>"},
    {"code", "<path d='M5 3.5 1.75 7 5 10.5M9 3.5 12.25 7 9 10.5'/>"},
    {"code-comment", "<path d='M6.5 2.5 3.5 11.5M10.5 2.5 7.5 11.5'/>"},
    {"command-line", "<path d='M2.5 3.5 6 7l-3.5 3.5M7.5 10.5h4'/>"},
    {"connect", "<path d='M1.5 7h2M6 4.5v5a2.5 2.5 0 010-5zM6 5.5h2M6 8.5h2M8 3.5h2.5v7H8zM10.5 7h2'/>"},
    {"copy", "<rect x='5' y='2' width='7' height='8' rx='1.2'/><path d='M9 12H3.2a1.2 1.2 0 01-1.2-1.2V5'/>"},
    {"crop", "<path d='M4 1.5V10h8.5M1.5 4H10v8.5'/>"},
    {"cut",
     "<circle cx='3.75' cy='10.5' r='1.75'/><circle cx='10.25' cy='10.5' r='1.75'/><path d='M4.75 9 10 2M9.25 9 4 "
     "2'/>"},
    {"disconnect", "<path d='M1.5 7h1M5 4.5v5a2.5 2.5 0 010-5zM5 5.5h1.5M5 8.5h1.5M9 3.5h2.5v7H9zM11.5 7h1'/>"},
    {"document", "<path d='M3 1.5h5l3 3v8H3z'/>"},
    {"duplicate",
     "<rect x='5' y='2' width='7' height='8' rx='1.2'/><path d='M9 12H3.2a1.2 1.2 0 01-1.2-1.2V5M8.5 4.5v3M7 6h3'/>"},
    {"export", "<path d='M2.5 8.5v3h9v-3M7 9V2.5M4.5 5 7 2.5 9.5 5'/>"},
    {"focus",
     "<path d='M2 5V2h3M9 2h3v3M12 9v3H9M5 12H2V9'/><circle cx='7' cy='7' r='0.8' fill='currentColor' stroke='none'/>"},
    {"folder", "<path d='M2 3h3.5l1.5 1.5h5v7H2z'/>"},
    {"format-bold", "<path d='M4 2.5h3.25a2.25 2.25 0 010 4.5H4zM4 7h3.75a2.25 2.25 0 010 4.5H4z'/>"},
    {"format-bold-off", "<path d='M4 2.5h3.25a2.25 2.25 0 010 4.5H4zM4 7h3.75a2.25 2.25 0 010 4.5H4zM2 12 12 2'/>"},
    {"format-italic", "<path d='M8.5 2.5 5.5 11.5M6 2.5h5M3 11.5h5'/>"},
    {"format-italic-off", "<path d='M8.5 2.5 5.5 11.5M6 2.5h5M3 11.5h5M2 12 12 2'/>"},
    {"format-underline", "<path d='M4 2.5v4.5a3 3 0 006 0V2.5M3 12.25h8'/>"},
    {"format-underline-off", "<path d='M4 2.5v4.5a3 3 0 006 0V2.5M3 12.25h8M2 12 12 2'/>"},
    {"grid", "<path d='M2.5 2.5h3.5v3.5H2.5zM8 2.5h3.5v3.5H8zM2.5 8h3.5v3.5H2.5zM8 8h3.5v3.5H8z'/>"},
    {"hidden",
     "<path d='M2.6 4.9C1.9 5.8 1.5 7 1.5 7S3.5 10.5 7 10.5c.9 0 1.7-.2 2.4-.6M11.4 9.1c.8-1 1.1-2.1 1.1-2.1S10.5 3.5 "
     "7 3.5c-.5 0-1 .1-1.5.2M2 12 12 2'/>"},
    {"highlight", "<path d='M8.5 2.5l3 3-5 5H3.5v-3zM2 12.5h10'/>"},
    {"highlight-off", "<path d='M8.5 2.5l3 3-5 5H3.5v-3zM2 12.5h10M2 2l9.5 9.5'/>"},
    {"history", "<circle cx='7' cy='7' r='5'/><path d='M7 4.25V7l2 1.5'/>"},
    {"image",
     "<rect x='2' y='2.5' width='10' height='9' rx='1.2'/><circle cx='5.25' cy='5.5' r='1'/><path d='M2 10l3-2.75 2.5 "
     "2 2-1.5L12 9.5'/>"},
    {"import", "<path d='M2.5 8.5v3h9v-3M7 2.5V9M4.5 6.5 7 9l2.5-2.5'/>"},
    {"indent", "<path d='M2.5 2.5h9M6.5 5.83h5M6.5 8.17h5M2.5 11.5h9M2.5 5.5 4.5 7l-2 1.5'/>"},
    {"info",
     "<circle cx='7' cy='7' r='5'/><path d='M7 6.5V10'/><circle cx='7' cy='4.25' r='0.8' fill='currentColor' "
     "stroke='none'/>"},
    {"layers", "<path d='M7 2.5 11.5 5 7 7.5 2.5 5zM2.5 8 7 10.5 11.5 8'/>"},
    {"layout-reset", "<path d='M2 2.5h10v9H2zM5 2.5v9M9 2.5v9'/>"},
    {"link",
     "<path d='M6.2 4.8 7.5 3.5a2.1 2.1 0 013 3L9.2 7.8M7.8 9.2 6.5 10.5a2.1 2.1 0 01-3-3l1.3-1.3M5.5 8.5l3-3'/>"},
    {"list-bullet",
     "<circle cx='3' cy='3.5' r='1' fill='currentColor' stroke='none'/><circle cx='3' cy='7' r='1' fill='currentColor' "
     "stroke='none'/><circle cx='3' cy='10.5' r='1' fill='currentColor' stroke='none'/><path d='M6 3.5h5.5M6 7h5.5M6 "
     "10.5h5.5'/>"},
    {"list-ordered",
     "<path d='M2.25 2.25 3.25 1.75v4M2.25 5.75h2M2.25 9.25a1 1 0 011.9.4c0 .8-1.9 1.4-1.9 2.6h2.1'/><path d='M6.5 "
     "3.5h5M6.5 7h5M6.5 10.5h5'/>"},
    {"lock",
     "<path d='M4.5 6.5V4.5a2.5 2.5 0 015 0v2'/><rect x='3' y='6.5' width='8' height='5.5' rx='1.2'/><circle cx='7' "
     "cy='9.25' r='0.9' fill='currentColor' stroke='none'/>"},
    {"lower", "<path d='M7 4v7.5M4.25 8.75 7 11.5l2.75-2.75M2.5 2.5V1.5h9v1'/>"},
    {"minus", "<path d='M2.5 7h9'/>"},
    {"more",
     "<circle cx='3' cy='7' r='1' fill='currentColor' stroke='none'/><circle cx='7' cy='7' r='1' fill='currentColor' "
     "stroke='none'/><circle cx='11' cy='7' r='1' fill='currentColor' stroke='none'/>"},
    {"new-document", "<path d='M3 1.5h5l3 3v8H3z'/><path d='M7 6.5v4M5 8.5h4'/>"},
    {"new-folder", "<path d='M2 3h3.5l1.5 1.5h5v7H2z'/><path d='M7 6.25v3.5M5.25 8h3.5'/>"},
    {"open", "<path d='M2 11.5V3h3.5L7 4.5h4v2M2 11.5 4 6.5h8.5l-2 5z'/>"},
    {"outdent", "<path d='M2.5 2.5h9M6.5 5.83h5M6.5 8.17h5M2.5 11.5h9M4.5 5.5 2.5 7l2 1.5'/>"},
    {"override", "<rect x='3' y='3' width='8' height='8' rx='1.5' fill='currentColor' stroke='none'/>"},
    {"pane-toggle", "<rect x='1.5' y='2.5' width='11' height='9' rx='1.2'/><path d='M5.5 2.5v9'/>"},
    {"pane-toggle-bottom", "<rect x='1.5' y='2.5' width='11' height='9' rx='1.2'/><path d='M1.5 8.5h11'/>"},
    {"pane-toggle-right", "<rect x='1.5' y='2.5' width='11' height='9' rx='1.2'/><path d='M8.5 2.5v9'/>"},
    {"paragraph", "<path d='M7.5 2.5v9M10 2.5v9M11.5 2.5H6.25a2.5 2.5 0 000 5H7.5'/>"},
    {"paste", "<rect x='3' y='2.5' width='8' height='10' rx='1.2'/><path d='M5 2.5v1.75h4V2.5'/>"},
    {"play", "<path d='M4.5 2.5v9l7-4.5z'/>"},
    {"quit", "<path d='M4.5 4.2a4 4 0 105 0M7 2.5V7'/>"},
    {"quote", "<path d='M3 2.5v9M5.5 4h6M5.5 7h6M5.5 10h4'/>"},
    {"raise", "<path d='M7 10V2.5M4.25 5.25 7 2.5l2.75 2.75M2.5 11.5v1h9v-1'/>"},
    {"redo", "<path d='M9 3l2.5 2.5L9 8M11.5 5.5h-6a3 3 0 000 6H8'/>"},
    {"refresh", "<path d='M2 7a5 5 0 018.54-3.54L12 5M12 2v3H9M12 7a5 5 0 01-8.54 3.54L2 9M2 12V9h3'/>"},
    {"rename", "<path d='M9.5 2.5l2 2-7 7-2.75.75.75-2.75z'/>"},
    {"reopen", "<path d='M1.5 12h11M3 12V5a1 1 0 011-1h6a1 1 0 011 1v7M7 10V6M4.75 8.25 7 6l2.25 2.25'/>"},
    {"reorder-v", "<path d='M7 2.5v9M4.5 5 7 2.5 9.5 5M4.5 9 7 11.5 9.5 9'/>"},
    {"revert", "<path d='M3 7a4.5 4.5 0 111.3 3.2M1.5 5.25 3 7l1.75-1.5'/>"},
    {"save", "<path d='M2 2h7.5L12 4.5V12H2z'/><path d='M4.5 2v3h4V2M4.5 12V8.5h5V12'/>"},
    {"save-as", "<path d='M6 12H2V2h6.5L11 4.5V6M4.5 2v3h3.5V2'/><path d='M11 7l1.5 1.5L9 12l-2 .5.5-2z'/>"},
    {"search", "<circle cx='6' cy='6' r='3.75'/><path d='M8.75 8.75 12 12'/>"},
    {"select-all",
     "<path d='M2 3.2V2h1.2M5.9 2h2.2M10.8 2H12v1.2M12 5.9v2.2M12 10.8V12h-1.2M8.1 12H5.9M3.2 12H2v-1.2M2 "
     "8.1V5.9'/><path d='M5 5h4v4H5z'/>"},
    {"settings",
     "<path d='M2.5 4.5h1.2M6.3 4.5h5.2M2.5 9.5h5.2M10.3 9.5h1.2'/><circle cx='5' cy='4.5' r='1.3'/><circle cx='9' "
     "cy='9.5' r='1.3'/>"},
    {"stop", "<rect x='3' y='3' width='8' height='8' rx='1.2'/>"},
    {"style", "<path d='M2 11.5 4.75 2.5 7.5 11.5M3 8.5h3.5M9.5 5h2.5M9.5 8.25h2.5M9.5 11.5h2.5'/>"},
    {"text-larger", "<path d='M2.5 11.5l3-8.5 3 8.5M3.7 8.5h3.6M10.5 4v3M9 5.5h3'/>"},
    {"text-size", "<path d='M3 11.5 7 2.5l4 9M4.6 8h4.8'/>"},
    {"text-smaller", "<path d='M2.5 11.5l3-8.5 3 8.5M3.7 8.5h3.6M9 5.5h3'/>"},
    {"trash", "<path d='M2.5 4h9M5.5 4V2.5h3V4M3.5 4v8h7V4'/>"},
    {"undo", "<path d='M5 3 2.5 5.5 5 8M2.5 5.5h6a3 3 0 010 6H6'/>"},
    {"visible",
     "<path d='M1.5 7S3.5 3.5 7 3.5 12.5 7 12.5 7 10.5 10.5 7 10.5 1.5 7 1.5 7z'/><circle cx='7' cy='7' r='1.75'/>"},
    {"wrap", "<path d='M2.5 4h7.5a1.75 1.75 0 010 3.5H4.5M6.5 5.5l-2 2 2 2'/>"},
    {"zoom-fit",
     "<path d='M2.5 5V2.5H5M3.5 3.5l2.25 2.25M9 2.5h2.5V5M10.5 3.5 8.25 5.75M11.5 9v2.5H9M10.5 10.5 8.25 8.25M5 "
     "11.5H2.5V9M3.5 10.5l2.25-2.25'/>"},
    {"zoom-reset",
     "<path d='M3 5l1.5-1.5v7M9.5 5 11 3.5v7'/><circle cx='7' cy='5.5' r='0.8' fill='currentColor' "
     "stroke='none'/><circle cx='7' cy='8.5' r='0.8' fill='currentColor' stroke='none'/>"},
}};

}  // namespace

std::string icon_builtin_source(std::string_view name) {
    for (const builtin_icon_t& icon : BUILTIN_ICONS)
        if (icon.name == name) return base::message(BUILTIN_ICON_TEMPLATE, icon.body);
    return {};
}

const builtin_icon_t* builtin_icons() {
    return BUILTIN_ICONS.data();
}

}  // namespace vuzar
