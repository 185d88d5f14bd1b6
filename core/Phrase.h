// A sentence for the person using the program, kept as its English template
// and the values it names, so that the window and the command line each give
// it in the user's language from their own catalogue (Qt's for the window,
// GNU gettext for the command line) with the values in the translation's
// own order.
//
//   Phrase reason{MARV_PHRASE("A file named %1 is already in this folder."), {"'IMG_0002.JPG'"}};
//   english(reason) // "A file named 'IMG_0002.JPG' is already in this folder."
//
// Layers below the window and the command line make phrases and never
// translate them: they know no catalogue.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Marks a template for both catalogues (xgettext's keyword, and lupdate's
// alias of QT_TR_NOOP, which files it under the context "marv").
#define MARV_PHRASE(text) text

namespace marv {

// The context the window's catalogue files phrases under.
inline constexpr const char* kPhraseContext = "marv";

struct Phrase {
    const char* text = ""; // the English template, %1...%9 for the values; "" says nothing
    std::vector<std::string> values;

    [[nodiscard]] bool empty() const { return text == nullptr || *text == '\0'; }
};

// `pattern` with %1...%9 replaced by `values` in order; "%%" is "%"; a %N
// with no value stays as it is.
[[nodiscard]] std::string fillTemplate(std::string_view pattern, const std::vector<std::string_view>& values);
[[nodiscard]] std::string fillTemplate(std::string_view pattern, const std::vector<std::string>& values);

// The phrase in English, as the source writes it.
[[nodiscard]] std::string english(const Phrase& phrase);

} // namespace marv
