// The application: the master log, the agent list, the main window and the
// commands that belong to no document (New, Open, the View toggles, Help,
// About). One per process; it works in the current directory, where
// "Agents.cfg" lives.
#pragma once
#include <QStringList>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/CommandTarget.h"
#include "log/Log.h"
#include "model/version.h"

class CAgentListDoc;
class CAgentListView;
class CChildFrame;
class CHubDoc;
class CLogView;
class CMainFrame;
class CQtEventLoop;
class CQtMessageBoxes;
class IMessageBoxes;
class QDialog;
class QWidget;

class CTolvaneApp : public ICommandTarget {
public:
    // Needs a QApplication. Installs the event loop and, unless
    // `showBoxes` is false (tests answer boxes themselves), the message
    // boxes: shown on the screen, or written to standard error and
    // answered cautiously where there is no display (HasNoDisplay).
    explicit CTolvaneApp(bool showBoxes = true);
    ~CTolvaneApp() override;
    CTolvaneApp(const CTolvaneApp&) = delete;
    CTolvaneApp& operator=(const CTolvaneApp&) = delete;

    // Start-up in order; `files` are the command line's documents (".dat"
    // or ".log"). False when start-up fails.
    bool InitInstance(const QStringList& files);

    CMainFrame* MainFrame() const { return itsMainFrame.get(); }
    CLog& MasterLog() { return itsLog; }
    CAgentListDoc* AgentListDoc() const { return itsAgentListDoc.get(); }
    CAgentListView* AgentListView() const;
    CChildFrame* AgentListWnd() const { return itsAgentListWnd; }
    CChildFrame* MasterLogWnd() const;
    // Where agent names are probed and data files go ("" = current).
    std::string Directory() const { return ""; }

    void CreateAgentListWnd();
    // Opens a ".dat" as a stored session or a ".log" read-only; false when
    // it cannot be opened.
    bool OpenDocumentFile(const std::string& path);
    // A new live session for `name`, its window titled with the name; null
    // when it does not open.
    CHubDoc* NewHubDocument(const std::string& name);
    // Brings forward the hub window titled `name` (hub windows only: a log
    // titled like an agent is not a session) and returns its document.
    CHubDoc* ActivateHubWindow(const std::string& name);
    // The status bar's text for hub windows whose polls fail ("" for none).
    std::string FailureStatusText() const;
    // Documents of the hub windows, the active one first.
    std::vector<CHubDoc*> HubDocuments() const;

    void OnFileNew();
    void OnFileOpen();
    void OnHelpViewDocument();
    void OnAppAbout();
    void OnViewAgentList();
    void OnViewApplicationLog();
    bool OnCmdMsg(uint32_t id, CCmdUI* ui) override;

    // Exit: offers to save a modified agent list, then interrupts every
    // session and frees each document once its worker has ended. False
    // when the operator cancels.
    bool CloseAllDocuments();

    CLogView* m_logView = nullptr;
    // Calendar time for the hub documents and their views (the Step
    // warning); unset: the system clock. Tests inject their own.
    std::function<std::time_t()> clock;

private:
    CHubDoc* AddHubWindow(std::unique_ptr<CHubDoc> doc, const QString& title);

    std::unique_ptr<CQtEventLoop> itsLoop;
    std::unique_ptr<IMessageBoxes> itsBoxes;
    CQtMessageBoxes* itsQtBoxes = nullptr;  // itsBoxes when they are shown
    CLog itsLog;
    std::unique_ptr<CAgentListDoc> itsAgentListDoc;
    std::unique_ptr<CMainFrame> itsMainFrame;
    CChildFrame* itsAgentListWnd = nullptr;
    CChildFrame* itsMasterLogWnd = nullptr;
};

// The About box: name, version, rights and OK.
std::unique_ptr<QDialog> CreateAboutDlg(QWidget* parent);


// Where an installation keeps the help document, found from the program's
// own directory (../share/doc/veltrax from bin, "/usr/share/doc/veltrax"),
// whatever the prefix.
std::string InstalledDocDir();

// The help document's path: VX_DOCDIR when set and not empty, and only
// there; else "doc" under the current directory (a source tree), or the
// installed copy in `installedDocDir` when the current directory has none;
// when neither exists, the one under the current directory, where browsing
// for the document puts a copy. The variable and the directory are used
// whole, never cut to a buffer.
std::string HelpDocumentPath(const std::string& installedDocDir = InstalledDocDir());
