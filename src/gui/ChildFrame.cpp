/*
 * Frames one window of the client area: it sets the least size by kind, finds the frame around any
 * widget, keeps a state icon and settles what the close box does, first from hideOnClose, then
 * from canClose.
 */
#include "gui/ChildFrame.h"

#include <QCloseEvent>
#include <QMdiArea>

#include "gui/CommandTarget.h"
#include "gui/Icons.h"

CChildFrame::CChildFrame(WindowKind kind, QWidget* parent) : QMdiSubWindow(parent), itsKind(kind) {
    // Hub windows, the agent list and logs keep the same least size.
    setMinimumSize(DesignedMinimum());
    setWindowIcon(ApplicationIcon());
}

QSize CChildFrame::DesignedMinimum() const {
    return itsKind == WindowKind::Log ? QSize(200, 120) : QSize(622, 424);
}

ICommandTarget* CChildFrame::Target() const { return dynamic_cast<ICommandTarget*>(widget()); }

CChildFrame* CChildFrame::Of(const QWidget* w) {
    // Starts at the parent, so a frame passed as w is found only through its own ancestors.
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* f = qobject_cast<CChildFrame*>(p)) return f;
    return nullptr;
}

void CChildFrame::SetStateIcon(const QIcon& icon) {
    itsIcon = icon;
    setWindowIcon(icon);
}

void CChildFrame::HideWindow() {
    // Restored first so the window is hidden in its normal state.
    if (isMinimized() || isMaximized()) showNormal();
    // Taken before hide(); the next window is then activated so that one stays current.
    QMdiArea* area = mdiArea();
    hide();
    if (area) area->activateNextSubWindow();
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    // Checked first, so a hiding window never consults canClose.
    if (hideOnClose) {
        event->ignore();
        HideWindow();
        return;
    }
    if (canClose && !canClose()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}
