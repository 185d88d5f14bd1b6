#include "ui/ShownName.h"

#include "core/NameDisplay.h"

#include <QTextBoundaryFinder>

namespace marv {

namespace {

// Characters a tooltip line holds before it breaks; a name has no blanks to
// break at, and Qt's tooltips break only there.
constexpr qsizetype kToolTipLineLength = 64;

// The length of the escape that starts at `at` ("\\", "\n", "\xHH",
// "\uHHHH", "\UHHHHHHHH"), so that a line never breaks inside one.
qsizetype escapeLength(const QString& text, qsizetype at)
{
    if (text[at] != u'\\' || at + 1 >= text.size())
        return 0;
    switch (text[at + 1].unicode()) {
    case u'x':
        return 4;
    case u'u':
        return 6;
    case u'U':
        return 10;
    default:
        return 2;
    }
}

} // namespace

QString shownName(std::string_view bytes)
{
    const std::string escaped = escapeForDisplay(bytes);
    return QString::fromUtf8(escaped.data(), qsizetype(escaped.size()));
}

QString shownNameToolTip(std::string_view bytes)
{
    const QString text = shownName(bytes);
    // Lines of whole characters (grapheme clusters) and whole escapes; a
    // break here cannot be mistaken for one in the name, which shows as "\n".
    QString html = QStringLiteral("<p style=\"white-space:pre-wrap\">");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype lineStart = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype next = at + escapeLength(text, at);
        if (next == at) {
            graphemes.setPosition(at);
            next = graphemes.toNextBoundary();
            if (next < 0)
                next = text.size();
        }
        if (next - lineStart > kToolTipLineLength && at > lineStart) {
            html += text.mid(lineStart, at - lineStart).toHtmlEscaped() + QStringLiteral("<br>");
            lineStart = at;
        }
        at = next;
    }
    html += text.mid(lineStart).toHtmlEscaped() + QStringLiteral("</p>");
    return html;
}

} // namespace marv
