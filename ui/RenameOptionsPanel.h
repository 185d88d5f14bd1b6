// The window's rename options beyond the search and replace texts: a
// regular expression, ignored letter case, the new name's letter case and
// numbering, with a line that says what is wrong with an expression.
//
//   RenameOptionsPanel* options = new RenameOptionsPanel(parent);
//   connect(options, &RenameOptionsPanel::changed, this, &Preview::refresh);
//   marv::RenameRequest request{search, replacement, lowerCase};
//   options->applyTo(request);
//   if (!options->showProblemOf(request)) return;   // a bad expression: nothing runs
//
// Its controls start, and reset() brings them back, at the program's own
// rule: every option off, so that applyTo() leaves a request as it was.
#pragma once

#include "core/NameRewrite.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

class RenameOptionsPanel : public QWidget {
    Q_OBJECT
public:
    explicit RenameOptionsPanel(QWidget* parent = nullptr);

    // Puts the options shown into `request` (its texts and check box stay).
    void applyTo(marv::RenameRequest& request) const;
    // Whether any option differs from the program's own rule.
    [[nodiscard]] bool anyChosen() const;
    // Shows what is wrong with `request`'s expression or replacement, or
    // hides the line; true when nothing is.
    bool showProblemOf(const marv::RenameRequest& request);
    // Every option back off, the error line hidden.
    void reset();

    // The controls, for tests and for the window that places the panel.
    QCheckBox* expressionBox() const { return m_expression; }
    QCheckBox* ignoreCaseBox() const { return m_ignoreCase; }
    QComboBox* caseBox() const { return m_case; }
    QCheckBox* numberingBox() const { return m_numbering; }
    QSpinBox* startBox() const { return m_start; }
    QSpinBox* stepBox() const { return m_step; }
    QSpinBox* widthBox() const { return m_width; }
    QLabel* problemLine() const { return m_problem; }

signals:
    // Any option changed by the user or by reset().
    void changed();

private:
    void followNumbering();

    QCheckBox* m_expression;
    QCheckBox* m_ignoreCase;
    QComboBox* m_case;
    QCheckBox* m_numbering;
    QSpinBox* m_start;
    QSpinBox* m_step;
    QSpinBox* m_width;
    QLabel* m_problem;
};
