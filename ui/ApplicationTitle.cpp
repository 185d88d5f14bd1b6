#include "ui/ApplicationTitle.h"

#include <QCoreApplication>
#include <QFile>

#include <climits>
#include <unistd.h>

namespace marv {

namespace {
QString g_title;
}

QString titleFromExecutablePath(const std::string& executablePath)
{
    std::string fileName = executablePath.substr(executablePath.find_last_of('/') + 1);
    fileName = fileName.substr(0, fileName.find('.'));

    // Decoded for display only; bytes that are not UTF-8 show as U+FFFD.
    const QString decoded = QString::fromUtf8(fileName.data(), qsizetype(fileName.size()));
    if (decoded.isEmpty())
        return {};
    const qsizetype firstLength = decoded.front().isHighSurrogate() && decoded.size() > 1 ? 2 : 1;
    return decoded.left(firstLength) + decoded.mid(firstLength).toLower();
}

std::string runningExecutablePath()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length > 0)
        return std::string(buffer, std::size_t(length));
    // Without /proc, Qt's own idea of the path (taken from argv[0]).
    return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
}

void setApplicationTitle(const QString& title)
{
    g_title = title;
}

QString applicationTitle()
{
    return g_title;
}

} // namespace marv
