// Drag and drop onto the window: a folder, or a file, dragged from a file
// manager (text/uri-list) opens that folder (a file's: the one that holds it)
// as opening a row of the directory list does; the file list follows. Only
// local paths are taken; other URIs are not accepted as a drop.
//
// The window class overrides no event handler, so this watches its events
// from outside as an event filter; drops that a child does not take (the
// lists, the labels, the button) reach the window.
#pragma once

#include <QObject>

#include <optional>
#include <string>
#include <string_view>

class TForm1;

namespace marv {

// The first local path of a text/uri-list (RFC 2483: one URI a line, lines
// from "#" are comments): a "file:" URI whose host is empty, "localhost" or
// this machine's name, percent-decoded to the path's bytes. None when the
// list holds no such URI.
[[nodiscard]] std::optional<std::string> firstLocalPath(std::string_view uriList);

class FolderDrop : public QObject {
public:
    // Makes the window accept drops; owned by it.
    explicit FolderDrop(TForm1* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TForm1* m_window;
};

} // namespace marv
