/*
 * Builds the accessible interface for DriveComboBox objects through a factory registered with Qt.
 * The interface stores nothing of its own: each answer is read from the combo box when asked, so
 * it follows the current row and the state of the popup.
 */
#include "ui/DriveComboBoxAccessible.h"

#include "ui/DriveComboBox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>

namespace marv {
namespace {

class DriveComboBoxAccessible : public QAccessibleWidget {
public:
    explicit DriveComboBoxAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) { }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            // An empty accessible name falls back to the row's text, so name and value are then
            // the same.
            return combo()->accessibleName().isEmpty() ? combo()->currentText() : combo()->accessibleName();
        case QAccessible::Value:
            return combo()->currentText();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = combo()->view()->isVisible();
        return state;
    }

    // The rows, as the list that drops down.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        // Must agree with indexOfChild: index 0 is the popup's view, and another index gives null.
        // Qt's cache owns the interface returned.
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child != nullptr && child->object() == combo()->view() ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        // Press opens the list too; other actions, such as setting the focus, go to the base
        // class.
        if (action == showMenuAction() || action == pressAction())
            combo()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    // The cast holds because the constructor accepts nothing but a QComboBox.
    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* driveComboBoxFactory(const QString& className, QObject* object)
{
    // Qt tries an object's class name and then those of its base classes, so a subclass is matched
    // here as well. Null leaves the object to other factories.
    if (className == QLatin1String(DriveComboBox::staticMetaObject.className()))
        if (auto* combo = qobject_cast<DriveComboBox*>(object))
            return new DriveComboBoxAccessible(combo);
    return nullptr;
}

} // namespace

void installDriveComboBoxAccessible()
{
    // A local static is initialised on the first call only, so later combo boxes register nothing.
    static const bool installed = [] {
        QAccessible::installFactory(driveComboBoxFactory);
        return true;
    }();
    static_cast<void>(installed);
}

} // namespace marv
