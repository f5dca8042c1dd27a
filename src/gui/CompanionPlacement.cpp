/*
 * Places a move dialog relative to its parent and sets its list and buttons to rectangles from
 * CompanionLayout: PlaceBesideParent when opening, LayOutListAndButtons from each resize event.
 */
#include "gui/CompanionPlacement.h"

#include <QWidget>

#include "gui/QtRect.h"
#include "session/CompanionLayout.h"

void PlaceBesideParent(QWidget* dialog, int width, int height) {
    QPoint origin(0, 0);
    // A top-level parent is measured from its frame, title bar included; an embedded one from its
    // origin mapped to the screen.
    if (QWidget* parent = dialog->parentWidget())
        origin = parent->isWindow() ? parent->frameGeometry().topLeft() : parent->mapToGlobal(QPoint(0, 0));
    // An explicit move also keeps Qt from centring the dialog over its parent.
    dialog->move(origin + QPoint(10, 80));
    dialog->resize(width, height);
}

void LayOutListAndButtons(QWidget* dialog, QWidget* list, std::initializer_list<QWidget*> buttons) {
    const CompanionRects r =
        CompanionLayout(dialog->width(), dialog->height(), static_cast<int>(buttons.size()));
    list->setGeometry(ToQRect(r.list));
    size_t i = 0;
    for (QWidget* b : buttons) b->setGeometry(ToQRect(r.buttons[i++]));
}
