// The letter case a rename rule gives a new name: every letter lower case,
// upper case, or capitalised words.
//
//   changeCase("IMG_0001 été.JPG", NameCase::Title)   // "Img_0001 Été.jpg"
//
// A name is read as the masks read it (core/LetterCase.h): a well-formed
// UTF-8 sequence is one character, any other byte an undecoded one. Each
// decoded character is mapped by the C library in "C.UTF-8" (towlower_l,
// towupper_l), one character to one, so a character may change its length
// in bytes ("ı" -> "I", "ɐ" -> "Ɐ"); an undecoded byte is kept as it is and
// is no letter. Where the C library has no "C.UTF-8", only A-Z and a-z
// change.
//
// Capitalised words: a word is a run of letters and digits, with an
// apostrophe (' or U+2019) inside it when a letter or digit precedes it; the
// first character of each word is upper case, the others lower case ("2ND
// o'NEIL mc-donald" -> "2nd O'neil Mc-Donald").
#pragma once

#include "core/NameRewrite.h"

#include <string>
#include <string_view>

namespace marv {

// `text` in the letter case `nameCase` asks for; AsItIs gives it unchanged.
[[nodiscard]] std::string changeCase(std::string_view text, NameCase nameCase);

} // namespace marv
