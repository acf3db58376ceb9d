// Which dialog answers (the system's outside UI script runs), and the zenity arguments as pure
// functions; see file_dialog.h.
#include "vuzar/platform/file_dialog.h"

#include <utility>

#include "vuzar/input/script_run.h"
#include "vuzar/widgets/file_picker.h"

namespace vuzar {

file_dialog_result_t file_dialog_run(file_dialog_kind_t kind, std::string_view title, std::string_view folder,
                                     std::string_view name, const file_filter_t& filter, std::string_view ok_label) {
    // A script run never waits on a dialog the script can't see: the script answers it.
    if (script_run().running) {
        if (script_run().builtin_file_picker) return file_picker_run(kind, title, folder, name, filter, ok_label);
        script_answer_t answer = script_dialog_answer();
        return {answer.ok ? std::move(answer.path) : std::string(), answer.ok, {}};
    }
    return platform_file_dialog(kind, title, folder, name, filter, ok_label);
}

file_dialog_result_t choose_open_file(std::string_view title, std::string_view folder, const file_filter_t& filter,
                                      std::string_view ok_label) {
    return file_dialog_run(file_dialog_kind_t::OPEN_FILE, title, folder, {}, filter, ok_label);
}

file_dialog_result_t choose_save_file(std::string_view title, std::string_view folder, std::string_view name,
                                      const file_filter_t& filter, std::string_view ok_label) {
    return file_dialog_run(file_dialog_kind_t::SAVE_FILE, title, folder, name, filter, ok_label);
}

std::vector<std::string> platform_p_zenity_args(file_dialog_kind_t kind, std::string_view title,
                                                std::string_view folder, std::string_view name,
                                                const file_filter_t& filter, uint64_t parent) {
    std::vector<std::string> args{"--file-selection"};
    if (kind == file_dialog_kind_t::SAVE_FILE) {
        args.emplace_back("--save");
        args.emplace_back("--confirm-overwrite");
    } else if (kind == file_dialog_kind_t::CHOOSE_FOLDER) {
        args.emplace_back("--directory");
    }
    if (parent != 0) {
        args.emplace_back("--modal");
        args.push_back("--attach=" + std::to_string(parent));
    }
    if (!title.empty()) args.push_back("--title=" + std::string(title));
    if (!folder.empty() || !name.empty()) {
        // A folder alone ends in "/" so the dialog opens inside it.
        std::string start(folder);
        if (!start.empty() && start.back() != '/') start += '/';
        start += name;
        args.push_back("--filename=" + start);
    }
    if (kind != file_dialog_kind_t::CHOOSE_FOLDER && !filter.extensions.empty()) {
        std::string types = "--file-filter=" + std::string(filter.name) + " |";
        for (std::string_view extension : filter.extensions) types += " *." + std::string(extension);
        args.push_back(std::move(types));
        args.emplace_back("--file-filter=All files | *");
    }
    return args;
}

std::string platform_p_with_extension(std::string_view path, const file_filter_t& filter) {
    std::string result(path);
    if (filter.extensions.empty()) return result;
    size_t slash = path.rfind('/');
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // A dot that starts the name (".profile") is no extension.
    if (base.empty() || base.find('.', 1) != std::string_view::npos) return result;
    result += '.';
    result += filter.extensions[0];
    return result;
}

}  // namespace vuzar
