#include "ui/DriveComboBox.h"

#include "ui/DriveComboBoxAccessible.h"

#include <QApplication>
#include <QSignalBlocker>
#include <QStyle>

namespace marv {

DriveComboBox::DriveComboBox(QWidget* parent) : DriveComboBox(DriveSelector(), parent) { }

DriveComboBox::DriveComboBox(DriveSelector selector, QWidget* parent)
    : QComboBox(parent), m_selector(std::move(selector))
{
    // Named for a screen reader by its accessible name, not by its row.
    installDriveComboBoxAccessible();
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    fillRows();
    connect(this, &QComboBox::activated, this, &DriveComboBox::picked);
}

void DriveComboBox::fillRows()
{
    const QSignalBlocker blocker(this);
    for (const Volume& volume : m_selector.volumes())
        addItem(iconFor(volume.kind), QString::fromUtf8(volume.rowText.data(), qsizetype(volume.rowText.size())));
    setCurrentIndex(m_selector.drive());
}

QIcon DriveComboBox::iconFor(VolumeKind kind)
{
    QStyle* style = QApplication::style();
    switch (kind) {
    case VolumeKind::Removable:
        return style->standardIcon(QStyle::SP_DriveFDIcon);
    case VolumeKind::Network:
        return style->standardIcon(QStyle::SP_DriveNetIcon);
    case VolumeKind::Optical:
        return style->standardIcon(QStyle::SP_DriveCDIcon);
    case VolumeKind::Ram:
        return style->standardIcon(QStyle::SP_ComputerIcon);
    case VolumeKind::Fixed:
        break;
    }
    return style->standardIcon(QStyle::SP_DriveHDIcon);
}

void DriveComboBox::noteDirectory(const std::string& directory)
{
    m_selector.noteDirectory(directory);
    const int volume = m_selector.volumeIndexOf(directory);
    if (volume < 0)
        return;
    m_selector.setDrive(volume);
    const QSignalBlocker blocker(this);
    setCurrentIndex(volume);
}

void DriveComboBox::picked(int row)
{
    m_selector.setDrive(row);
    emit changed();
}

void DriveComboBox::showEvent(QShowEvent* event)
{
    QComboBox::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The window starts with the focus here: its ring shows from the start,
    // as it does once Tab was pressed, so that a keyboard user sees where
    // the keys go. (Showing the window clears the flag; this comes after.)
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    emit changed();
}

} // namespace marv
