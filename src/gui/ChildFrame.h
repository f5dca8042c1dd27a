// The frame of a document window inside the main window's client area. Its
// kind decides the menu bar shown while it is active; its widget is the
// view, which takes the commands first.
#pragma once
#include <QIcon>
#include <QMdiSubWindow>
#include <functional>

#include "gui/Commands.h"

class ICommandTarget;

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    CChildFrame(WindowKind kind, QWidget* parent = nullptr);

    // The frame that holds `w` (an ancestor of it), null outside any.
    static CChildFrame* Of(const QWidget* w);

    WindowKind Kind() const { return itsKind; }
    // The least size the window keeps where the client area has room for
    // it (622 x 424; logs 200 x 120). A smaller client area (a small or
    // scaled screen) lowers the minimum to its own size (CMainFrame).
    QSize DesignedMinimum() const;
    // The view as command target (null when the view handles none).
    ICommandTarget* Target() const;

    // The picture of a minimised window; hub documents change it with
    // their state.
    void SetStateIcon(const QIcon& icon);
    const QIcon& StateIcon() const { return itsIcon; }

    // Restores the window from minimised or maximised, hides it and
    // activates the next window.
    void HideWindow();

    // Decides what the close box does: hide (live logs), nothing (the agent
    // list), or close if allowed (hub windows). Unset: close.
    std::function<bool()> canClose;
    bool hideOnClose = false;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    WindowKind itsKind;
    QIcon itsIcon;
};
