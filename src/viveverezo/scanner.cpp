// lighter_scan: the one door through which the lexing cache calls a scanner. Because the cache
// stores tokens and marks by chunk and re-bases them after edits, a token or mark outside the
// consumed prefix would be silently misplaced later; so the contract is checked on every call.
#include "viveverezo/scanner.h"

#include "base/fatal.h"

namespace viveverezo {

int64_t lighter_scan(const lighter_scanner_t& scanner, std::string_view text, std::vector<uint8_t>& state,
                     std::vector<lexer_token_t>& tokens, std::vector<lighter_mark_t>& marks) {
    base::fatal_if(scanner.scan == nullptr, "The scanner has no scan procedure");
    base::fatal_if(scanner.state_size < 0 || (int64_t)state.size() != scanner.state_size,
                   "The scanner state has the wrong size");
    tokens.clear();
    marks.clear();
    if (text.empty()) return 0;
    int64_t consumed = scanner.scan(text, scanner.data, state.data(), tokens, marks);
    base::fatal_if(consumed < 1 || consumed > (int64_t)text.size(), "Scanner must consume a nonempty prefix");
    int64_t end = 0;
    for (const lexer_token_t& token : tokens) {
        base::fatal_if(token.start < end || token.count < 1 || token.start + token.count > consumed,
                       "Invalid scanner token bounds");
        end = token.start + token.count;
    }
    int64_t last = 0;
    for (const lighter_mark_t& mark : marks) {
        base::fatal_if(mark.offset < last || mark.offset >= consumed, "Invalid scanner mark offsets");
        last = mark.offset;
    }
    return consumed;
}

}  // namespace viveverezo
