/*
 * Runs the application's windows and documents on Qt. The constructor installs the event loop, the
 * master log and, when asked, a set of message boxes. InitInstance then builds the main frame, the
 * hidden master log window and the agent list window, and opens any files given. Hub sessions
 * arrive through OpenDocumentFile or NewHubDocument, and both end in AddHubWindow, which hands the
 * CHubDoc to its view and MDI child. OnCmdMsg routes menu commands and their states, and
 * CloseAllDocuments ends every session's worker before any hub window is deleted.
 */
#include "gui/TolvaneApp.h"

#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrinter>
#include <QToolBar>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>

#include "gui/AgentDialogs.h"
#include "gui/AgentListView.h"
#include "gui/ChildFrame.h"
#include "gui/EasyOpenDlg.h"
#include "gui/Commands.h"
#include "gui/HubLoadView.h"
#include "gui/Icons.h"
#include "gui/LogView.h"
#include "gui/MainFrame.h"
#include "gui/QtEventLoop.h"
#include "gui/QtMessageBoxes.h"
#include "platform/MessageBox.h"
#include "session/AgentListDoc.h"
#include "session/DataFileName.h"
#include "session/HubDoc.h"

namespace {

// Falls back to "." when the working directory cannot be read, so a help path built on it becomes
// "./doc/Veltrax.html".
std::string CurrentDirectory() {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::current_path(ec);
    return ec ? std::string(".") : p.string();
}

// Null for a null frame, for a frame of another kind, and for one whose widget is not a
// CHubLoadView.
CHubLoadView* HubViewOf(CChildFrame* frame) {
    return frame && frame->Kind() == WindowKind::Hub ? qobject_cast<CHubLoadView*>(frame->widget()) : nullptr;
}

// Print Setup edits this one function-static printer, so each later Print Setup starts from the
// settings chosen before.
QPrinter& SharedPrinter() {
    static QPrinter printer;
    return printer;
}

}  // namespace

// Joined to the executable's directory and normalised lexically, so any ".." in the build-time
// relative part folds into the path without touching the file system.
std::string InstalledDocDir() {
    const std::filesystem::path dir =
        QCoreApplication::applicationDirPath().toStdString() + "/" VX_DOCDIR_FROM_BINDIR;
    return dir.lexically_normal().string();
}

// A non-empty VX_DOCDIR wins outright and is not checked. Otherwise the copy under the working
// directory's doc folder is used, unless it is missing and the installed one exists. For example,
// with no ./doc/Veltrax.html but an installed copy, the installed path is returned; with neither,
// the local path is returned and the caller reports it.
std::string HelpDocumentPath(const std::string& installedDocDir) {
    const char* dir = std::getenv("VX_DOCDIR");
    if (dir && *dir) return std::string(dir) + "/Veltrax.html";
    const std::string local = CurrentDirectory() + "/doc/Veltrax.html";
    const std::string installed = installedDocDir + "/Veltrax.html";
    std::error_code ec;
    if (!std::filesystem::exists(local, ec) && std::filesystem::exists(installed, ec)) return installed;
    return local;
}

// With showBoxes false no box set is installed here and itsQtBoxes stays null. On a platform
// without a display the stderr boxes are used instead, and only Qt boxes are given an owner later
// in InitInstance.
CTolvaneApp::CTolvaneApp(bool showBoxes)
    : itsLoop(std::make_unique<CQtEventLoop>()), itsLog("Master log", "Master") {
    if (showBoxes && HasNoDisplay()) {
        itsBoxes = std::make_unique<CStderrMessageBoxes>();
    } else if (showBoxes) {
        auto boxes = std::make_unique<CQtMessageBoxes>();
        itsQtBoxes = boxes.get();
        itsBoxes = std::move(boxes);
    }
    itsLog.SetThreadLog();
}

CTolvaneApp::~CTolvaneApp() {
    // Windows first: views detach from their logs and documents.
    itsMainFrame.reset();
    itsAgentListDoc.reset();
    itsLog.CloseLogDocument();
    itsLog.AllowClose();
    CLog::SetCurrentThreadLog(nullptr);
}

// Returns false at the first file that fails to open, before the main frame is shown; files opened
// before it keep their windows.
bool CTolvaneApp::InitInstance(const QStringList& files) {
    itsMainFrame = std::make_unique<CMainFrame>(this);
    if (itsQtBoxes) itsQtBoxes->SetOwner(itsMainFrame.get());
    // The main frame may close only when CloseAllDocuments agrees, so a cancelled save prompt or a
    // worker that will not end keeps it open.
    itsMainFrame->canClose = [this] { return CloseAllDocuments(); };
    itsMainFrame->statusText = [this] { return FailureStatusText(); };

    // The master log, its window hidden.
    CLog::theirNewTitle = itsLog.GetTitle();
    itsLog.OpenLogDocument();
    itsMasterLogWnd = new CChildFrame(WindowKind::Log);
    itsMasterLogWnd->hideOnClose = true;
    m_logView = new CLogView(&itsLog);
    itsMasterLogWnd->setWidget(m_logView);
    itsMasterLogWnd->setWindowTitle(QString::fromStdString(itsLog.GetTitle()));
    itsMainFrame->AddChild(itsMasterLogWnd, false);
    itsLog.SetDiscardLevel(2);

    CreateAgentListWnd();

    for (const QString& file : files)
        if (!OpenDocumentFile(file.toStdString())) return false;

    itsMainFrame->ShowFitted();
    itsMainFrame->OnActiveChildChanged();
    return true;
}

CChildFrame* CTolvaneApp::MasterLogWnd() const { return itsMasterLogWnd; }

CAgentListView* CTolvaneApp::AgentListView() const {
    return itsAgentListWnd ? qobject_cast<CAgentListView*>(itsAgentListWnd->widget()) : nullptr;
}

// The document is made once and kept. Each call makes the agents file if it is absent and opens it
// again; a failed open makes no window and leaves itsAgentListWnd unchanged.
void CTolvaneApp::CreateAgentListWnd() {
    if (!itsAgentListDoc) itsAgentListDoc = std::make_unique<CAgentListDoc>(Directory());
    const std::string path = itsAgentListDoc->DefaultPathName();
    CAgentListDoc::CreateAgentsFileIfMissing(path);
    if (!itsAgentListDoc->OnOpenDocument(path)) return;
    itsAgentListDoc->SetPathName(path);
    itsAgentListWnd = new CChildFrame(WindowKind::AgentList);
    // The list lives as long as the application: closing leaves it open.
    itsAgentListWnd->canClose = [] { return false; };
    auto* view = new CAgentListView(this, itsAgentListDoc.get());
    itsAgentListWnd->setWidget(view);
    // Clears the pointer when the frame is destroyed. OnViewAgentList then builds a new window and
    // OnCmdMsg reports the command unchecked, and neither touches a deleted frame.
    QObject::connect(itsAgentListWnd, &QObject::destroyed, [this] { itsAgentListWnd = nullptr; });
    itsMainFrame->AddChild(itsAgentListWnd, true);
    view->OnInitialUpdate();
    itsAgentListWnd->resize(622, 424);
    itsAgentListDoc->PurgeAllAgentFiles();
}

bool CTolvaneApp::OpenDocumentFile(const std::string& path) {
    // Chooses by the last four characters: "trace.log" opens as a log, and anything else,
    // including a path shorter than four characters, opens as a hub session.
    const std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    if (ext == ".log") {
        auto* frame = new CChildFrame(WindowKind::Log);
        auto* view = new CLogView(path);
        frame->setWidget(view);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        const std::string name = std::filesystem::path(path).filename().string();
        frame->setWindowTitle(QString::fromStdString(name));
        // A log that fails to load is deleted along with its frame before it is ever added to the
        // main window.
        if (!view->Load()) {
            delete frame;
            return false;
        }
        itsMainFrame->AddChild(frame, true);
        return true;
    }
    HubDocContext ctx;
    ctx.agents = itsAgentListDoc.get();
    ctx.masterLog = &itsLog;
    ctx.clock = clock;
    auto doc = std::make_unique<CHubDoc>(ctx);
    if (!doc->OnOpenDocument(path)) return false;
    // "<agent> - MM/DD/YYYY  HH:MM:SS" from the file's name; a file named
    // otherwise (renamed, or given on the command line) by its name.
    const std::string file = std::filesystem::path(path).filename().string();
    std::string agent, when;
    // Both parts must parse; a name whose agent part parses but whose date does not is titled by
    // the bare file name.
    const bool named = GetAgentName(file, &agent) && GetDateTimeString(file, &when);
    AddHubWindow(std::move(doc), QString::fromStdString(named ? agent + " - " + when : file));
    return true;
}

CHubDoc* CTolvaneApp::AddHubWindow(std::unique_ptr<CHubDoc> doc, const QString& title) {
    // Taken before ownership moves into the view, which keeps the document for the window's
    // lifetime; the returned pointer lasts only as long as that window.
    CHubDoc* raw = doc.get();
    auto* frame = new CChildFrame(WindowKind::Hub);
    auto* view = new CHubLoadView(std::move(doc), itsMainFrame.get(), clock);
    frame->setWidget(view);
    frame->setWindowTitle(title);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->SetStateIcon(QIcon(DrawStateIcon(HubStateIcon::PassiveIdle)));
    // A session closes only while idle, and only once no worker holds it;
    // asked while busy, it closes when the operation ends.
    frame->canClose = [view] { return view->OnCloseRequest(); };
    itsMainFrame->AddChild(frame, true);
    view->CreateLogWindow();
    view->OnInitialUpdate();
    itsMainFrame->MdiClient()->setActiveSubWindow(frame);
    return raw;
}

CHubDoc* CTolvaneApp::NewHubDocument(const std::string& name) {
    // Only an agent in the list can start a session; an unknown name or a missing list gives null
    // without a box.
    if (!itsAgentListDoc || !itsAgentListDoc->FindAgentByName(name)) return nullptr;
    HubDocContext ctx;
    ctx.agents = itsAgentListDoc.get();
    ctx.masterLog = &itsLog;
    ctx.clock = clock;
    auto doc = std::make_unique<CHubDoc>(ctx);
    if (!doc->OnNewDocument(name)) {
        // Another session holds the agent: said in a box, and no window.
        if (doc->GetAgentLock().HeldElsewhere()) {
            std::string text = doc->GetAgentLock().RefusalText();
            text[0] = 'A';
            VxMessageBox(text + ".", "", BoxIcon::Stop);
        }
        return nullptr;
    }
    return AddHubWindow(std::move(doc), QString::fromStdString(name));
}

// Searches children in activation order and matches hub windows by exact title, so a hub opened
// from a file and titled "agent - date" is not found by its agent name.
CHubDoc* CTolvaneApp::ActivateHubWindow(const std::string& name) {
    const QString title = QString::fromStdString(name);
    for (CChildFrame* frame : itsMainFrame->ChildrenByActivation()) {
        CHubLoadView* view = HubViewOf(frame);
        if (!view || frame->windowTitle() != title) continue;
        frame->show();
        itsMainFrame->MdiClient()->setActiveSubWindow(frame);
        return view->Doc();
    }
    return nullptr;
}

std::string CTolvaneApp::FailureStatusText() const {
    // The active hub window's failures first, else the most recently used
    // failing one: the pane is the one place every window shares.
    if (!itsMainFrame) return {};  // asked while the windows go
    for (CChildFrame* frame : itsMainFrame->ChildrenByActivation())
        if (CHubLoadView* view = HubViewOf(frame); view && view->Failures().count > 0)
            return frame->windowTitle().toStdString() + ": " + FailureRunText(view->Failures());
    return {};
}

// Listed in the main frame's activation order; only hub windows count.
std::vector<CHubDoc*> CTolvaneApp::HubDocuments() const {
    std::vector<CHubDoc*> docs;
    for (CChildFrame* frame : itsMainFrame->ChildrenByActivation())
        if (CHubLoadView* view = HubViewOf(frame)) docs.push_back(view->Doc());
    return docs;
}

// An agent that already has a window titled with its name is brought forward instead of getting a
// second session.
void CTolvaneApp::OnFileNew() {
    CAgentsDlg dlg(itsAgentListDoc.get(), itsMainFrame.get());
    if (dlg.exec() != QDialog::Accepted || dlg.itsAgent.isEmpty()) return;
    const std::string name = dlg.itsAgent.toStdString();
    if (ActivateHubWindow(name)) return;
    NewHubDocument(name);
}

void CTolvaneApp::OnFileOpen() {
    CEasyOpenDlg dlg(itsMainFrame.get());
    if (dlg.exec() != QDialog::Accepted || dlg.GetPathName().empty()) return;
    OpenDocumentFile(dlg.GetPathName());
}

// A missing or unreadable help file leads to an offer to browse. The chosen file is copied to the
// expected path, with its directories created, and the viewer is then pointed at that path whether
// or not the copy succeeded.
void CTolvaneApp::OnHelpViewDocument() {
    const std::string path = HelpDocumentPath();
    if (!QFile::exists(QString::fromStdString(path)) || !QFile(QString::fromStdString(path)).open(QIODevice::ReadOnly)) {
        if (VxMessageBox("Error opening document file " + path +
                             ".\nWould you like to browse for the help document?",
                         "", BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes)
            return;
        QFileDialog dlg(itsMainFrame.get());
        dlg.setNameFilter("HTML Files (*.html)");
        dlg.setDefaultSuffix("html");
        dlg.selectFile("*.html");
        dlg.setFileMode(QFileDialog::ExistingFile);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        // Never over a file that is there already.
        QFile::copy(dlg.selectedFiles().front(), QString::fromStdString(path));
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))))
        VxMessageBox("Error starting viewer.\nUsually this is due to an improper association with the file type .html");
}

// Returned unshown so each caller chooses: OnAppAbout runs it modally, and the screenshot run
// shows it without blocking.
std::unique_ptr<QDialog> CreateAboutDlg(QWidget* parent) {
    auto dlg = std::make_unique<QDialog>(parent);
    dlg->setObjectName("CAboutDlg");
    dlg->setWindowTitle("About Veltrax");
    auto* layout = new QVBoxLayout(dlg.get());
    auto* icon = new QLabel(dlg.get());
    icon->setPixmap(ApplicationIcon().pixmap(32, 32));
    layout->addWidget(icon);
    layout->addWidget(new QLabel(QString("Veltrax ") + kProductVersion, dlg.get()));
    layout->addWidget(new QLabel("Copyright (C) the Veltrax developers. All rights reserved.", dlg.get()));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dlg.get());
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg.get(), &QDialog::accept);
    layout->addWidget(buttons);
    return dlg;
}

void CTolvaneApp::OnAppAbout() { CreateAboutDlg(itsMainFrame.get())->exec(); }

void CTolvaneApp::OnViewAgentList() {
    // With no window, one is created and the function returns before the OnActiveChildChanged call
    // below.
    if (!itsAgentListWnd) {
        CreateAgentListWnd();
        return;
    }
    // Hidden only when it is in front: a list buried under hub windows is
    // raised, which is what the key is pressed for.
    if (itsAgentListWnd->isHidden() || itsAgentListWnd->isMinimized()) {
        itsAgentListWnd->showNormal();
        itsMainFrame->MdiClient()->setActiveSubWindow(itsAgentListWnd);
    } else if (itsMainFrame->ActiveChild() != itsAgentListWnd) {
        itsMainFrame->ActivateChild(itsAgentListWnd);
    } else {
        itsAgentListWnd->HideWindow();
    }
    itsMainFrame->OnActiveChildChanged();
}

void CTolvaneApp::OnViewApplicationLog() {
    // Unlike the agent list, a visible log window is hidden even when another child is in front of
    // it.
    if (!itsMasterLogWnd->isHidden()) {
        itsMasterLogWnd->HideWindow();
    } else {
        itsMasterLogWnd->show();
        itsMainFrame->MdiClient()->setActiveSubWindow(itsMasterLogWnd);
    }
    itsMainFrame->OnActiveChildChanged();
}

// A non-null ui only asks for the command's state, and a null ui runs the command. True means the
// id is one handled here, even for commands that set no state; false means it is not.
bool CTolvaneApp::OnCmdMsg(uint32_t id, CCmdUI* ui) {
    // The main frame asks while it is being made.
    if (!itsMainFrame) return false;
    QMdiArea* mdi = itsMainFrame->MdiClient();
    switch (id) {
    case ID_FILE_NEW:
        // New is offered only while at least one agent is in the list.
        if (ui) ui->enabled = itsAgentListDoc && itsAgentListDoc->GetAgentCount() > 0;
        else OnFileNew();
        return true;
    case ID_FILE_OPEN:
        if (!ui) OnFileOpen();
        return true;
    case ID_FILE_PRINT_SETUP:
        if (!ui) {
            QPageSetupDialog dlg(&SharedPrinter(), itsMainFrame.get());
            dlg.exec();
        }
        return true;
    case ID_APP_EXIT:
        if (!ui) itsMainFrame->close();
        return true;
    case ID_APP_ABOUT:
        if (!ui) OnAppAbout();
        return true;
    case ID_HELP_VIEW_DOCUMENT:
    case ID_HELP_DOCUMENT_MAIN:
        if (!ui) OnHelpViewDocument();
        return true;
    case ID_VIEW_AGENT_LIST:
        if (ui) {
            ui->checkable = true;
            ui->checked = itsAgentListWnd && !itsAgentListWnd->isHidden() && !itsAgentListWnd->isMinimized();
        } else {
            OnViewAgentList();
        }
        return true;
    case ID_VIEW_APPLICATION_LOG:
        if (ui) {
            ui->checkable = true;
            ui->checked = itsMasterLogWnd && !itsMasterLogWnd->isHidden();
        } else {
            OnViewApplicationLog();
        }
        return true;
    case ID_VIEW_TOOLBAR:
        if (ui) {
            ui->checkable = true;
            ui->checked = !itsMainFrame->ToolBar()->isHidden();
        } else {
            itsMainFrame->ToolBar()->setHidden(!itsMainFrame->ToolBar()->isHidden());
        }
        return true;
    case ID_VIEW_STATUS_BAR:
        if (ui) {
            ui->checkable = true;
            ui->checked = !itsMainFrame->statusBar()->isHidden();
        } else {
            itsMainFrame->statusBar()->setHidden(!itsMainFrame->statusBar()->isHidden());
        }
        return true;
    case ID_WINDOW_CASCADE:
        if (!ui) {
            mdi->cascadeSubWindows();
            itsMainFrame->FitChildren();
        }
        return true;
    case ID_WINDOW_TILE_HORZ:
        if (!ui) {
            mdi->tileSubWindows();
            itsMainFrame->FitChildren();
        }
        return true;
    case ID_WINDOW_ARRANGE:
        if (!ui) {
            // Minimised windows in a row along the bottom edge.
            int x = 0;
            for (QMdiSubWindow* w : mdi->subWindowList())
                if (w->isMinimized() && w->isVisible()) {
                    w->move(x, mdi->viewport()->height() - w->height());
                    x += w->width();
                }
        }
        return true;
    default: return false;
    }
}

bool CTolvaneApp::CloseAllDocuments() {
    // Cancel, closing the prompt and a failed save all refuse the close.
    if (itsAgentListDoc && itsAgentListDoc->IsModified()) {
        switch (VxMessageBox("Save changes to Agent List?", "", BoxIcon::Exclamation,
                             BoxButtons::YesNoCancel)) {
        case BoxAnswer::Yes:
            if (!itsAgentListDoc->OnSaveDocument(itsAgentListDoc->GetPathName())) return false;
            break;
        case BoxAnswer::No: break;
        default: return false;
        }
    }
    // Every session is interrupted; each document goes once its worker has
    // ended (bounded: a worker stops at its next SNMP event).
    // A configuration retrieval is let run to its end: an interrupted one
    // leaves a worker that the document no longer counts (CanDestroy) but
    // that still writes to the document's session log.
    auto retrieving = [](const CHubDoc* doc) {
        return !doc->IsClosed() && doc->GetDocState() == PollingSession;
    };
    std::vector<CHubDoc*> docs = HubDocuments();
    for (CHubDoc* doc : docs) {
        doc->SetPollingMode(Manual);
        if (!doc->CanCloseFrame() && !retrieving(doc)) doc->InterruptSNMP();
    }
    QElapsedTimer waited;
    waited.start();
    // Two passes. The first waits on each retrieval and busy document and interrupts any operation
    // that started meanwhile. The second checks them all again, because those interrupts leave
    // workers that have not ended yet.
    auto allEnded = [&] {
        for (CHubDoc* doc : HubDocuments()) {
            if (!doc->CanDestroy() || retrieving(doc)) return false;
            // A load or move that started when the retrieval ended.
            if (!doc->CanCloseFrame() && !doc->IsClosed()) doc->InterruptSNMP();
        }
        for (CHubDoc* doc : HubDocuments())
            if (!doc->CanDestroy()) return false;
        return true;
    };
    // Events keep flowing in slices of up to 50 ms so that workers' queued tasks can run, for at
    // most 60 s in all; past that the close is refused and the windows stay.
    while (!allEnded() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!allEnded()) return false;
    // A hub window takes its session log's window with it.
    std::vector<QPointer<CChildFrame>> hubs;
    // Collected before any is deleted, because deleting a hub frame also deletes its log window
    // and changes the MDI list. A QPointer whose frame is already gone yields null, which delete
    // ignores.
    for (QMdiSubWindow* w : itsMainFrame->MdiClient()->subWindowList())
        if (auto* frame = qobject_cast<CChildFrame*>(w); frame && frame->Kind() == WindowKind::Hub)
            hubs.emplace_back(frame);
    for (const QPointer<CChildFrame>& frame : hubs) delete frame.data();
    return true;
}
