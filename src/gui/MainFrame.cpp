#include "gui/MainFrame.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>

#include "gui/ChildFrame.h"
#include "gui/CommandTarget.h"
#include "gui/Icons.h"
#include "gui/KeyIndicators.h"

namespace {

QString PromptPart(const char* prompt, int part) {
    const QStringList parts = QString::fromUtf8(prompt).split('\n');
    return part < parts.size() ? parts[part] : QString();
}

QList<QKeySequence> KeysOf(const CommandInfo& c) {
    QList<QKeySequence> keys;
    for (const char* k : c.keys) keys << QKeySequence(QString::fromUtf8(k));
    return keys;
}

}  // namespace

CMainFrame::CMainFrame(ICommandTarget* app) : itsApp(app), m_wndMDIClient(new QMdiArea(this)) {
    setObjectName("CMainFrame");
    setWindowTitle("Veltrax");
    setWindowIcon(ApplicationIcon());
    setMinimumSize(622, 494);
    m_wndMDIClient->setObjectName("MDIClient");
    m_wndMDIClient->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_wndMDIClient->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_wndMDIClient);
    CreateActions();
    CreateToolBar();
    CreateStatusBar();
    connect(m_wndMDIClient, &QMdiArea::subWindowActivated, this, [this] { OnActiveChildChanged(); });
    m_wndMDIClient->viewport()->installEventFilter(this);
    BuildMenus(WindowKind::Main);
    UpdateCommandUI();
}

CMainFrame::~CMainFrame() {
    // Child windows report activation while they are torn down; nothing
    // here is left to answer them.
    disconnect(m_wndMDIClient, nullptr, this, nullptr);
    // Nor their going: they are destroyed after this part of the window.
    for (CChildFrame* frame : findChildren<CChildFrame*>()) {
        frame->removeEventFilter(this);
        disconnect(frame, nullptr, this, nullptr);
    }
}

void CMainFrame::CreateActions() {
    for (const CommandInfo& c : AllCommands()) {
        auto* a = new QAction(this);
        a->setObjectName(QString("command%1").arg(c.id));
        a->setData(static_cast<uint>(c.id));
        a->setStatusTip(PromptPart(c.prompt, 0));
        a->setToolTip(PromptPart(c.prompt, 1));
        // Accelerators act from every window (the main window holds them),
        // except the session keys, which come and go with hub windows.
        if (!c.hubOnly) {
            a->setShortcuts(KeysOf(c));
            addAction(a);
        }
        const uint32_t id = c.id;
        connect(a, &QAction::triggered, this, [this, id] { Dispatch(id); });
        itsActions.emplace(id, a);
    }
}

QAction* CMainFrame::Action(uint32_t id) const {
    auto it = itsActions.find(id);
    return it == itsActions.end() ? nullptr : it->second;
}

void CMainFrame::CreateToolBar() {
    itsToolBar = new QToolBar("Toolbar", this);
    itsToolBar->setObjectName("ToolBar");
    itsToolBar->setIconSize(QSize(16, 15));
    itsToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    itsToolBar->setMovable(true);
    itsToolBar->setFloatable(true);
    for (uint32_t id : ToolBarCommands()) {
        if (id == 0) {
            itsToolBar->addSeparator();
            continue;
        }
        QAction* a = Action(id);
        if (a->icon().isNull()) a->setIcon(ToolBarIcon(id));
        itsToolBar->addAction(a);
    }
    addToolBar(Qt::TopToolBarArea, itsToolBar);
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    // The message pane: "Ready" while no command's help text is shown over
    // it (a temporary message hides it, and it comes back afterwards).
    itsMessagePane = new QLabel("Ready", bar);
    itsMessagePane->setObjectName("messagePane");
    bar->addWidget(itsMessagePane, 1);
    itsKeyIndicators = new CKeyIndicators(bar);
}

void CMainFrame::BuildMenus(WindowKind kind) {
    if (itsMenusBuilt && kind == itsMenuKind) return;
    QMenuBar* bar = menuBar();
    for (QAction* a : bar->actions())
        if (QMenu* m = a->menu()) m->deleteLater();
    bar->clear();
    for (const MenuPopup& popup : MenuFor(kind)) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(popup.title));
        for (const MenuItem& item : popup.items) {
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* a = Action(item.id);
            // The menu text is the part before the tab; the part after it
            // is the key shown, which the action's shortcut carries.
            a->setText(QString::fromUtf8(item.text).section('\t', 0, 0));
            menu->addAction(a);
        }
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
        if (QString::fromUtf8(popup.title) == "&Window")
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillWindowMenu(menu); });
    }
    // Session keys only where a session is shown, so that the trees and
    // lists of other windows keep their arrows, Home, End and Esc.
    for (const CommandInfo& c : AllCommands())
        if (c.hubOnly) Action(c.id)->setShortcuts(kind == WindowKind::Hub ? KeysOf(c) : QList<QKeySequence>{});
    itsMenuKind = kind;
    itsMenusBuilt = true;
}

void CMainFrame::ShowFitted() {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) {
        show();
        return;
    }
    const QRect work = s->availableGeometry();
    setMinimumSize(QSize(622, 494).boundedTo(work.size()));
    // The designed 1024 x 768 where the screen has room; the work area,
    // less the window's frame, where it has not.
    resize(QSize(1024, 768).boundedTo(work.size()));
    if (work.width() < 1024 || work.height() < 768) move(work.topLeft());
    show();
    const QRect frame = frameGeometry();
    if (frame.width() > work.width() || frame.height() > work.height()) {
        // The frame is known once shown: the window and its least size
        // make room for it.
        const QSize room = work.size() - (frame.size() - size());
        setMinimumSize(minimumSize().boundedTo(room));
        resize(size().boundedTo(room));
        move(work.topLeft());
    }
    FitChildren();
}

void CMainFrame::FitChild(CChildFrame* frame, const QSize& area) {
    frame->setMinimumSize(frame->DesignedMinimum().boundedTo(area));
    if (frame->isHidden() || frame->isMinimized() || frame->isMaximized()) return;
    QRect g = frame->geometry();
    if (g.width() > area.width() || g.height() > area.height()) g.setSize(g.size().boundedTo(area));
    // Moved in from the right and bottom edges, then kept off the left and top.
    g.moveLeft(std::max(0, std::min(g.left(), area.width() - g.width())));
    g.moveTop(std::max(0, std::min(g.top(), area.height() - g.height())));
    if (g != frame->geometry()) frame->setGeometry(g);
}

void CMainFrame::FitChildren() {
    const QSize area = m_wndMDIClient->viewport()->size();
    // Before the window is laid out the area has no real size yet.
    if (!isVisible() || area.width() < 50 || area.height() < 50) return;
    for (QMdiSubWindow* w : m_wndMDIClient->subWindowList())
        if (auto* f = qobject_cast<CChildFrame*>(w)) FitChild(f, area);
}

void CMainFrame::AddChild(CChildFrame* frame, bool show) {
    m_wndMDIClient->addSubWindow(frame);
    // Queued: the client area sets a title of its own while it maximises or
    // restores a window, and ours must come after it.
    connect(frame, &QWidget::windowTitleChanged, this, &CMainFrame::UpdateFrameTitle, Qt::QueuedConnection);
    connect(frame, &QMdiSubWindow::windowStateChanged, this, &CMainFrame::UpdateFrameTitle,
            Qt::QueuedConnection);
    // The client area does not always report that the active window went
    // (File > Close of the only hub window left its menus up): every window
    // that is hidden, closed or destroyed has the menus checked afterwards.
    frame->installEventFilter(this);
    connect(frame, &QObject::destroyed, this, &CMainFrame::ScheduleActiveChildCheck);
    if (show) {
        frame->show();
        m_wndMDIClient->setActiveSubWindow(frame);
    } else {
        frame->hide();
    }
    if (isVisible()) FitChild(frame, m_wndMDIClient->viewport()->size());
    OnActiveChildChanged();
}

std::vector<CChildFrame*> CMainFrame::WindowMenuList() const {
    std::vector<CChildFrame*> list;
    for (QMdiSubWindow* w : m_wndMDIClient->subWindowList(QMdiArea::CreationOrder))
        if (auto* f = qobject_cast<CChildFrame*>(w); f && !f->isHidden()) list.push_back(f);
    return list;
}

void CMainFrame::FillWindowMenu(QMenu* menu) {
    static const char* const kListed = "vxWindowListEntry";
    for (QAction* a : menu->actions())
        if (a->property(kListed).toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    const std::vector<CChildFrame*> windows = WindowMenuList();
    if (windows.empty()) return;
    menu->addSeparator()->setProperty(kListed, true);
    CChildFrame* active = ActiveChild();
    int n = 0;
    for (CChildFrame* f : windows) {
        ++n;
        // A title's own "&" is shown, not taken for an accelerator.
        const QString title = f->windowTitle().replace('&', "&&");
        QAction* a = menu->addAction(n <= 9 ? QString("&%1 %2").arg(n).arg(title) : QString("%1 %2").arg(n).arg(title));
        a->setProperty(kListed, true);
        a->setCheckable(true);
        a->setChecked(f == active);
        const QPointer<CChildFrame> target(f);
        connect(a, &QAction::triggered, this, [this, target] {
            if (target) ActivateChild(target);
        });
    }
}

void CMainFrame::ActivateChild(CChildFrame* frame) {
    if (frame->isMinimized()) frame->showNormal();
    else frame->show();
    m_wndMDIClient->setActiveSubWindow(frame);
    frame->raise();
    OnActiveChildChanged();
}

CChildFrame* CMainFrame::ActiveChild() const {
    auto* frame = qobject_cast<CChildFrame*>(m_wndMDIClient->activeSubWindow());
    return frame && !frame->isHidden() ? frame : nullptr;
}

std::vector<CChildFrame*> CMainFrame::ChildrenByActivation() const {
    std::vector<CChildFrame*> list;
    for (QMdiSubWindow* w : m_wndMDIClient->subWindowList(QMdiArea::ActivationHistoryOrder))
        if (auto* f = qobject_cast<CChildFrame*>(w)) list.insert(list.begin(), f);
    // The history lists the active window last; reversed, it comes first.
    if (CChildFrame* active = ActiveChild()) {
        auto it = std::find(list.begin(), list.end(), active);
        if (it != list.end()) std::rotate(list.begin(), it, it + 1);
    }
    return list;
}

void CMainFrame::OnActiveChildChanged() {
    CChildFrame* active = ActiveChild();
    BuildMenus(active ? active->Kind() : WindowKind::Main);
    UpdateCommandUI();
    UpdateFrameTitle();
}

void CMainFrame::ScheduleActiveChildCheck() {
    if (itsCheckQueued) return;
    itsCheckQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            itsCheckQueued = false;
            if (!ActiveChild()) {
                for (CChildFrame* f : ChildrenByActivation())
                    if (!f->isHidden()) {
                        m_wndMDIClient->setActiveSubWindow(f);
                        break;
                    }
            }
            OnActiveChildChanged();
        },
        Qt::QueuedConnection);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_wndMDIClient->viewport()) {
        if (event->type() == QEvent::Resize) FitChildren();
        return QMainWindow::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Hide || event->type() == QEvent::Close) ScheduleActiveChildCheck();
    // A window shown again (a log, the chart) may have been sized for a
    // larger area.
    if (event->type() == QEvent::Show && isVisible())
        if (auto* frame = qobject_cast<CChildFrame*>(watched)) FitChild(frame, m_wndMDIClient->viewport()->size());
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::UpdateFrameTitle() {
    QString title = "Veltrax";
    if (CChildFrame* active = ActiveChild()) {
        const QString name = active->windowTitle();
        if (active->isMaximized()) title += " - [" + name + "]";
        else if (!name.isEmpty()) title += " - " + name;
    }
    if (windowTitle() != title) setWindowTitle(title);
}

bool CMainFrame::Route(uint32_t id, CCmdUI* ui) const {
    if (CChildFrame* active = ActiveChild())
        if (ICommandTarget* view = active->Target())
            if (view->OnCmdMsg(id, ui)) return true;
    return itsApp && itsApp->OnCmdMsg(id, ui);
}

void CMainFrame::UpdateCommandUI() {
    const std::string status = statusText ? statusText() : std::string();
    const QString pane = status.empty() ? QString("Ready") : QString::fromStdString(status);
    if (itsMessagePane && itsMessagePane->text() != pane) {
        itsMessagePane->setText(pane);
        itsMessagePane->setToolTip(status.empty() ? QString() : pane);
    }
    for (auto& [id, action] : itsActions) {
        CCmdUI ui;
        const bool handled = Route(id, &ui);
        action->setEnabled(handled && ui.enabled);
        action->setCheckable(ui.checkable);
        if (ui.checkable) action->setChecked(ui.checked);
    }
}

bool CMainFrame::Dispatch(uint32_t id) {
    CCmdUI ui;
    if (!Route(id, &ui) || !ui.enabled) return false;
    Route(id, nullptr);
    UpdateCommandUI();
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (canClose && !canClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
