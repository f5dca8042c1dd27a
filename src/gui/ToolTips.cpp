/*
 * Answers a tooltip request with text chosen by the caller's function for the mouse point, hiding
 * any shown tooltip and ignoring the event where it gives none.
 */
#include "gui/ToolTips.h"

#include <QHelpEvent>
#include <QString>
#include <QToolTip>
#include <QWidget>

bool AnswerToolTip(QWidget* w, QEvent* event, const std::function<std::string(QPoint)>& tipAt) {
    if (event->type() != QEvent::ToolTip) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    const std::string tip = tipAt(help->pos());
    if (tip.empty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), QString::fromStdString(tip), w);
    }
    return true;
}
