// Computing a file's new name: the repeated leftmost substitution and the
// A-to-Z lower-casing that follows it when asked for.
//
//   const RewrittenName name = rewriteName("IMG_0001.JPG", "IMG_", "photo_", LowerCase::On);
//   // name.text == "photo_0001.jpg", name.tooLong() == false
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace marv {

enum class LowerCase { Off, On };

// The kernel takes no path of PATH_MAX (4096) bytes or more: it refuses one
// with ENAMETOOLONG ("I/O error 206.") before it looks at any volume, so a
// name that long fails the same way everywhere, whatever follows its first
// 4096 bytes. Names any volume takes are far shorter (255 bytes on most,
// 255 UTF-16 units, up to 765 bytes, on exFAT and NTFS).
inline constexpr std::size_t kRefusedNameLength = PATH_MAX;

// A working text that grows more than this many bytes beyond the listed name
// is at least kRefusedNameLength + 1 bytes long, and since every substitution
// that can still follow only makes it longer, it can no longer end as a name
// any volume takes (see repl).
inline constexpr std::size_t kGrowthBound = kRefusedNameLength;

// Whether a new name is given whole, or cut because it is too long for any
// volume.
enum class NameCut { Whole, TooLong };

// A new name, and whether it is too long for any volume. A name that is
// TooLong is given as no more than its first L bytes, L being
// kRefusedNameLength or the listed name's length + 1, whichever is more:
//  - those bytes are already too long for every volume, and differ from the
//    listed name, so the rename of the cut name fails exactly as that of the
//    whole one would: "I/O error 206." on every volume;
//  - except where the whole name holds a "/" or a NUL: then the rename stops
//    with "Invalid filename." before any volume is asked. So that the cut
//    name stops with the same message, when its L bytes hold neither but
//    the bytes beyond them do, it ends with one more byte: "/" where the rest
//    holds one, else the NUL.
// Building no more than that keeps every absurd name cheap. The dry run and
// the preview show a TooLong name as cut and too long (the command line's dry
// run prints it as it is).
struct RewrittenName {
    std::string text;
    NameCut cut = NameCut::Whole;
    bool tooLong() const { return cut == NameCut::TooLong; }
};

// Replaces the leftmost occurrence of `search` in a working copy of `listed`
// by `replacement`, and searches again from the start of the new working
// text, until no occurrence is left. Byte-exact, no locale. An empty search
// text, or one that does not occur, gives `listed` back unchanged. A result
// longer than L bytes (see RewrittenName) is cut and TooLong.
//
// Endless cases. Where the substitutions may never end:
//  - when `replacement` contains `search` (equal texts included) they never
//    end for a name that holds `search`; the result is then one left-to-right
//    pass over `listed` that replaces each non-overlapping occurrence once,
//    leftmost first: "photo" -> "photo_old" turns "photo1.jpg" into
//    "photo_old1.jpg";
//  - when `replacement` is longer than a `search` of two or more bytes and
//    does not contain it, every substitution makes the working text longer,
//    and whether they end depends on the name ("ab" -> "bbaa" ends for "ab",
//    never for "aab"; "ab" -> "bba" ends for every name, but for thirteen
//    "a" and a "b" only at 8205 bytes). The rule runs until the working
//    text is more than kGrowthBound bytes longer than `listed`. Whatever it
//    would come to from there is too long for any volume: the result is
//    TooLong, the working text of that moment, cut. So a name whose
//    substitutions end within the bound gets the rule's own result, and
//    every other one fails its rename with "I/O error 206." (or "Invalid
//    filename.", see RewrittenName).
// Every other pair of texts ends by itself and gets the rule's own result.
//
// Cost: linear in the number of bytes the rule scans, which is the length of
// `listed` plus the length of `replacement` for every substitution (so a
// 1 MiB run of "a" with "aa" -> "a" is a few milliseconds); never the
// quadratic restart from the first byte. The number of substitutions is the
// rule's own: a few equal-length pairs need many ("ab" -> "ba" sorts the
// text, n * n / 4 of them), which for names of file-name length is still
// microseconds. A growing text reaches the bound within 4097 substitutions,
// and no result is built beyond L + 1 bytes.
[[nodiscard]] RewrittenName substitute(std::string_view listed, std::string_view search,
                                       std::string_view replacement);

// The text of substitute().
[[nodiscard]] std::string repl(std::string_view listed, std::string_view search, std::string_view replacement);

// Bytes 'A'..'Z' become 'a'..'z'; every other byte is kept. Same length.
[[nodiscard]] std::string lowerAscii(std::string_view text);

// substitute() followed by lowerAscii() when `lowerCase` is On: the new name
// a rename run gives the file, with whether it is too long.
[[nodiscard]] RewrittenName rewriteName(std::string_view listed, std::string_view search,
                                        std::string_view replacement, LowerCase lowerCase);

// How the search text is read: as a text (the repeated substitution above),
// or as a regular expression (core/NameRule.h).
enum class SearchKind { Text, Expression };

// Whether the search tells upper from lower case.
enum class SearchCase { Exact, Ignored };

// The letter case the new name is given after the substitution (before the
// A-to-Z lower-casing, when that is asked for too).
enum class NameCase { AsItIs, Lower, Upper, Title };

// Whether runs of "#" in the replacement are the name's number.
enum class Counting { Off, On };

// The counter of a batch: the name at list position i gets start + i * step,
// written with at least `width` digits (zero-padded, as printf's %0*lld).
struct Numbering {
    Counting counting = Counting::Off;
    long long start = 1;
    long long step = 1;
    int width = 1;
};

// What a batch asks of every listed name: the two texts and the check box,
// and the rules beyond them. Every field but the first three keeps its
// default unless the user chose an option: a request left at the defaults
// names every file as substitute() and lowerAscii() do.
struct RenameRequest {
    RenameRequest() = default;
    RenameRequest(std::string searchText, std::string replacementText, LowerCase lowerCasing = LowerCase::Off)
        : search(std::move(searchText)), replacement(std::move(replacementText)), lowerCase(lowerCasing)
    {
    }

    std::string search;
    std::string replacement;
    LowerCase lowerCase = LowerCase::Off;
    SearchKind searchKind = SearchKind::Text;
    SearchCase searchCase = SearchCase::Exact;
    NameCase nameCase = NameCase::AsItIs;
    Numbering numbering;
};

// The name `request` gives `listed`, as the first of a batch (number
// `start`). A batch builds one NameRule (core/NameRule.h) and asks it for
// each name with its position; this is for a single name.
[[nodiscard]] std::string newNameFor(std::string_view listed, const RenameRequest& request);

namespace detail {
// The two bounds, smaller in tests and the fuzz target so that small inputs
// reach them.
struct RewriteBounds {
    std::size_t growth = kGrowthBound;
    std::size_t cut = kRefusedNameLength;
};
// `text` as a new name for `listed`: cut as RewrittenName says when it is
// longer than the limit, and TooLong then or when `cut` says so already.
[[nodiscard]] RewrittenName boundNewName(std::string_view listed, std::string_view text, NameCut cut,
                                         RewriteBounds bounds);
[[nodiscard]] RewrittenName substituteWithBounds(std::string_view listed, std::string_view search,
                                                 std::string_view replacement, RewriteBounds bounds);
// The one left-to-right pass of the endless cases, whole.
[[nodiscard]] std::string replaceEachOnce(std::string_view listed, std::string_view search,
                                          std::string_view replacement);
} // namespace detail

// One byte of the lower-casing: A-Z become a-z, every other byte stays.
[[nodiscard]] constexpr char lowerAsciiByte(char byte)
{
    return (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte + ('a' - 'A')) : byte;
}

} // namespace marv
