#include "ui/CheckBoxStyle.h"

#include <QCheckBox>
#include <QProxyStyle>
#include <QStyleOption>

namespace marv {
namespace {

// Columns at the right that the focus frame leaves free: the one the file
// list's border shares with the check box, and one of air.
constexpr int kClearColumns = 2;

class CompactCheckBoxStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_CheckBoxLabelSpacing ? value / 2 : value;
    }

    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override
    {
        const QRect rect = QProxyStyle::subElementRect(element, option, widget);
        if (element != SE_CheckBoxFocusRect)
            return rect;
        return rect.intersected(option->rect.adjusted(0, 0, -kClearColumns, 0));
    }
};

} // namespace

void keepFocusFrameInside(QCheckBox* checkBox)
{
    auto* style = new CompactCheckBoxStyle;
    style->setParent(checkBox);
    checkBox->setStyle(style);
}

} // namespace marv
