// Wiping a text field's buffers. A field may hold a secret (a password, a pasted connection
// string): every buffer the edit core lets go of, grown, dropped or replaced, is wiped first, and
// so is every copy the field makes of pasted text.
#pragma once

#include <string>

namespace vuzar {

// Overwrites the string's whole buffer (spare capacity and a short string's inline bytes too) and
// leaves it empty.
void edit_wipe(std::string& text);

}  // namespace vuzar
