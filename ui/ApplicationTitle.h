// The name the running program shows outside its window caption: derived
// once from the executable's file name, and read back by the message boxes.
#pragma once

#include <QString>

#include <string>

namespace marv {

// The file name after the last "/", cut at its first ".", with every
// character after the first lower-cased ("/opt/MARV.TAR.GZ" gives "Marv").
QString titleFromExecutablePath(const std::string& executablePath);

// The full path of the running executable, from /proc/self/exe.
std::string runningExecutablePath();

void setApplicationTitle(const QString& title);
// Empty until the application object has set it.
QString applicationTitle();

} // namespace marv
