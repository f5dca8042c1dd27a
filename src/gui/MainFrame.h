// The main window: a QMdiArea of document windows, the menu bar of the
// active window's kind, the tool bar and the status bar. Commands go to the
// active window's view first, then to the application.
#pragma once
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gui/Commands.h"

class CChildFrame;
class CKeyIndicators;
class ICommandTarget;
class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // `app` (not owned) takes the commands no view handles.
    explicit CMainFrame(ICommandTarget* app);
    ~CMainFrame() override;

    QMdiArea* MdiClient() const { return m_wndMDIClient; }
    QToolBar* ToolBar() const { return itsToolBar; }
    QLabel* MessagePane() const { return itsMessagePane; }
    CKeyIndicators* KeyIndicators() const { return itsKeyIndicators; }
    QAction* Action(uint32_t id) const;
    WindowKind MenuKind() const { return itsMenuKind; }

    // Shows the main window inside its screen's work area: the designed
    // 1024 x 768 where there is room, else as large as the work area, and
    // never with a minimum (622 x 494) larger than the work area.
    void ShowFitted();
    // Keeps every document window inside the client area: the minimum
    // lowered to the area's size where it is smaller, and a window that
    // reaches past an edge made smaller and moved in. On every resize of
    // the area, on adding a window and after Tile and Cascade.
    void FitChildren();

    // Adds a document window to the client area (shown or not).
    void AddChild(CChildFrame* frame, bool show);
    // The active document window, or null.
    CChildFrame* ActiveChild() const;
    // Document windows, the active one first, then the others in stacking
    // order (most recently active first).
    std::vector<CChildFrame*> ChildrenByActivation() const;

    // The windows the Window menu lists after its commands, numbered from 1
    // ("&1 " to "&9 " carry accelerators): the shown document windows in
    // the order they were opened. Filled each time the menu opens.
    std::vector<CChildFrame*> WindowMenuList() const;
    void FillWindowMenu(QMenu* menu);
    // Brings `frame` to the front and makes it active (restored when
    // minimised), as its Window menu entry does.
    void ActivateChild(CChildFrame* frame);

    // Carries out a command as its menu item would; false when nothing
    // handles it or it is disabled.
    bool Dispatch(uint32_t id);
    // Sets every action's enabled and checked state from the handlers.
    void UpdateCommandUI();
    // The menu bar and session keys for the active window's kind.
    void OnActiveChildChanged();
    // Later, from the main loop: a window that was active has gone (closed,
    // hidden, destroyed). When no document window is active then, the next
    // visible one is activated; the menus follow either way.
    void ScheduleActiveChildCheck();
    // "Veltrax", then the active document window's title: " - Title", or
    // " - [Title]" while that window is maximised.
    void UpdateFrameTitle();

    // The message pane's idle text when not "Ready" (a hub window's run of
    // failures); "" or unset: "Ready". Asked whenever the commands' states
    // are.
    std::function<std::string()> statusText;

    // Decides whether the main window may close (the application asks to
    // save and ends the sessions). Unset: it closes.
    std::function<bool()> canClose;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Watches the document windows for being hidden or closed, and the
    // client area for its size.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitChild(CChildFrame* frame, const QSize& area);
    void CreateActions();
    void CreateToolBar();
    void CreateStatusBar();
    void BuildMenus(WindowKind kind);
    bool Route(uint32_t id, struct CCmdUI* ui) const;

    ICommandTarget* itsApp;
    QMdiArea* m_wndMDIClient;
    QToolBar* itsToolBar = nullptr;
    QLabel* itsMessagePane = nullptr;
    CKeyIndicators* itsKeyIndicators = nullptr;
    std::map<uint32_t, QAction*> itsActions;
    WindowKind itsMenuKind = WindowKind::Main;
    bool itsMenusBuilt = false;
    bool itsCheckQueued = false;
};
