#include "gui/CompanionPlacement.h"

#include <QWidget>

#include "session/CompanionLayout.h"

void PlaceBesideParent(QWidget* dialog, int width, int height) {
    QPoint origin(0, 0);
    if (QWidget* parent = dialog->parentWidget())
        origin = parent->isWindow() ? parent->frameGeometry().topLeft() : parent->mapToGlobal(QPoint(0, 0));
    // An explicit move also keeps Qt from centring the dialog over its parent.
    dialog->move(origin + QPoint(10, 80));
    dialog->resize(width, height);
}

void LayOutListAndButtons(QWidget* dialog, QWidget* list, std::initializer_list<QWidget*> buttons) {
    const CompanionRects r =
        CompanionLayout(dialog->width(), dialog->height(), static_cast<int>(buttons.size()));
    const auto toQt = [](const VxRect& v) { return QRect(v.left, v.top, v.Width(), v.Height()); };
    list->setGeometry(toQt(r.list));
    size_t i = 0;
    for (QWidget* b : buttons) b->setGeometry(toQt(r.buttons[i++]));
}
