// The diagram's seams, filled at start-up.
#include "panes/diagram/diagram.h"

#include "app/schema_tab.h"
#include "app/tabs.h"
#include "app/workspace.h"
#include "panes/diagram/state.h"

namespace vornel {

void use_diagram() {
    workspace_hooks.save_diagram = [](std::string& builder, tab_t& tab) { save_diagram(builder, tab); };
    workspace_hooks.load_diagram = [](tab_t& tab, std::string_view key, std::string_view value, std::string_view text,
                                      size_t& position) { return load_diagram(tab, key, value, text, position); };
    schema_diagram_hooks.forget_diagram = [](std::string_view tab_id) { forget_diagram_state(tab_id); };
}

}  // namespace vornel
