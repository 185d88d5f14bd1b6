/*
 * Builds a rename request from what the window's fields hold at the moment of the call, with the
 * preview's options applied last, over the fields' values.
 */
#include "ui/WindowRequest.h"

#include "ui/PreviewDialog.h"
#include "ui/RenameOptionsPanel.h"
#include "ui/main.h"

#include <QCheckBox>
#include <QLineEdit>

namespace marv {
namespace {

std::string bytesOf(const QString& typed)
{
    // The length goes along, so an embedded NUL does not cut the text; "é" gives two bytes.
    const QByteArray bytes = typed.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

RenameRequest requestFromWindow(const TForm1& form)
{
    // Without a preview as the form's direct child, members not set here keep their defaults.
    RenameRequest request;
    request.search = bytesOf(form.search->text());
    request.replacement = bytesOf(form.replace->text());
    request.lowerCase = form.lcase->isChecked() ? LowerCase::On : LowerCase::Off;
    // The rules' options count only while the live preview shows them.
    if (const auto* preview = form.findChild<const PreviewDialog*>(QString(), Qt::FindDirectChildrenOnly);
        preview != nullptr && preview->isVisible())
        if (const auto* options = qobject_cast<const RenameOptionsPanel*>(preview->optionsPanel()))
            options->applyTo(request);
    return request;
}

} // namespace marv
