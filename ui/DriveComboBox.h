// The drive selector control: a drop-down list without text entry, one row
// per volume of a DriveSelector with its icon per kind. It reports
// its drive as a change once when first shown and whenever the user picks a row.
#pragma once

#include "listing/DriveSelector.h"

#include <QComboBox>
#include <QIcon>

namespace marv {

class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    // Reads the system's volumes; the drive is that of the current directory.
    explicit DriveComboBox(QWidget* parent = nullptr);
    DriveComboBox(DriveSelector selector, QWidget* parent);

    const DriveSelector& selector() const { return m_selector; }
    DriveSelector& selector() { return m_selector; }
    int drive() const { return m_selector.drive(); }

    // Tells the selector which directory the lists show: it is remembered
    // for its volume, and that volume's row is shown, without a change event.
    void noteDirectory(const std::string& directory);

    static QIcon iconFor(VolumeKind kind);

signals:
    void changed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillRows();
    void picked(int row);

    DriveSelector m_selector;
    bool m_shownOnce = false;
};

} // namespace marv
