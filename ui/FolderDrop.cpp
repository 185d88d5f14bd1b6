#include "ui/FolderDrop.h"

#include "ui/DirectoryListBox.h"
#include "ui/ExceptionDisplay.h"
#include "ui/StartFolder.h"
#include "ui/main.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include <cctype>
#include <unistd.h>

namespace marv {

namespace {

const QString kUriListType = QStringLiteral("text/uri-list");

// Nothing is moved or copied: the file manager keeps its files, so a link is
// the honest answer, a copy the next; a move only where nothing else is offered.
Qt::DropAction actionFor(const QDropEvent& event)
{
    for (Qt::DropAction action : {Qt::LinkAction, Qt::CopyAction})
        if (event.possibleActions() & action)
            return action;
    return event.proposedAction();
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%2F" and the like back to their bytes; a "%" without two hex digits stays.
std::string percentDecoded(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            bytes += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

bool isThisMachine(std::string_view host)
{
    if (host.empty() || host == "localhost")
        return true;
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 && host == name;
}

// The path of one "file:" URI on this machine.
std::optional<std::string> localPathOf(std::string_view uri)
{
    if (!startsWithNoCase(uri, "file:"))
        return std::nullopt;
    std::string_view rest = uri.substr(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos || !isThisMachine(rest.substr(0, slash)))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/')
        return std::nullopt;
    // A query or fragment is no part of a file's path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    return percentDecoded(rest);
}

std::optional<std::string> droppedPath(const QMimeData* data)
{
    if (data == nullptr || !data->hasFormat(kUriListType))
        return std::nullopt;
    const QByteArray list = data->data(kUriListType);
    return firstLocalPath(std::string_view(list.constData(), std::size_t(list.size())));
}

} // namespace

std::optional<std::string> firstLocalPath(std::string_view uriList)
{
    while (!uriList.empty()) {
        const std::size_t end = uriList.find('\n');
        std::string_view line = uriList.substr(0, end);
        uriList = end == std::string_view::npos ? std::string_view() : uriList.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (std::optional<std::string> path = localPathOf(line))
            return path;
    }
    return std::nullopt;
}

FolderDrop::FolderDrop(TForm1* window) : QObject(window), m_window(window)
{
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

bool FolderDrop::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (droppedPath(drag->mimeData())) {
            drag->setDropAction(actionFor(*drag));
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::optional<std::string> path = droppedPath(drop->mimeData());
        if (!path) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(actionFor(*drop));
        drop->accept();
        // A path that is gone, or a folder that cannot be entered, shows the
        // error box and leaves every list where it was.
        runGuarded([&] { m_window->dirbox->moveTo(folderForPath(*path)); });
        return true;
    }
    default:
        return false;
    }
}

} // namespace marv
