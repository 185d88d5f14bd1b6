#include "ui/ShownName.h"

#include "browse/NameDisplay.h"

namespace marv {

QString shownName(std::string_view bytes)
{
    const std::string escaped = escapeForDisplay(bytes);
    return QString::fromUtf8(escaped.data(), qsizetype(escaped.size()));
}

QString shownNameToolTip(std::string_view bytes)
{
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + shownName(bytes).toHtmlEscaped()
           + QStringLiteral("</p>");
}

} // namespace marv
