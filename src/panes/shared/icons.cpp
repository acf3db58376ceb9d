#include "panes/shared/icons.h"

#include <cstdio>

#include "base/message.h"
#include "vuzar/images/icons.h"

namespace vornel {

void register_icons(std::string_view folder) {
    for (std::string_view name : PANE_ICON_NAMES) {
        std::string path = base::message("%/%.svg", folder, name);
        if (vuzar::icon_add_svg_file(name, path, PANE_ICON_SIZE)) continue;
        std::string line = base::message("icon % did not load\n", name);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace vornel
