// Mnemonic markers in menu and button labels: "&File" shows "File" with F as
// its keyboard mnemonic; "&&" is a literal ampersand.
#ifndef ENGINE_VIEWS_MNEMONIC_TEXT_H_
#define ENGINE_VIEWS_MNEMONIC_TEXT_H_

#include <string>

namespace engine {

// The label without its markers. |position| is where the marked character
// is in the returned text (-1 when none is marked) and |span| its length in
// UTF-16 units (0 when none). A marker at the end of the text marks nothing
// and is dropped; only the first marked character counts.
std::u16string RemoveMnemonicMarker(const std::u16string& text,
                                    int* position,
                                    int* span);

}  // namespace engine

#endif  // ENGINE_VIEWS_MNEMONIC_TEXT_H_
