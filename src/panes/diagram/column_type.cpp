// The diagram's wording of column types.
#include "panes/diagram/column_type.h"

namespace vornel {

std::string diagram_column_type(std::string_view type) {
    constexpr std::string_view SHORT = "vc";
    constexpr std::string_view DEFAULT = "varchar(128)";
    if (type.substr(0, SHORT.size()) != SHORT) return std::string(type);
    if (type.size() == SHORT.size()) return std::string(DEFAULT);
    std::string_view rest = type.substr(SHORT.size());
    if (rest[0] == ' ') return std::string(DEFAULT) + std::string(rest);
    if (rest[0] != '(') return std::string(type);
    size_t close = rest.find(')');
    if (close == std::string_view::npos) return std::string(type);
    std::string_view digits = rest.substr(1, close - 1);
    for (char c : digits)
        if (c < '0' || c > '9') return std::string(type);
    return "varchar(" + std::string(digits) + ")" + std::string(rest.substr(close + 1));
}

}  // namespace vornel
