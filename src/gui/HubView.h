// A hub window's view until the graphical load view exists: the session's
// state and the selected sample as text. It owns its document and the
// window of the session log.
#pragma once
#include <QPlainTextEdit>
#include <QPointer>
#include <memory>

#include "gui/CommandTarget.h"
#include "session/HubDoc.h"

class CChildFrame;
class CMainFrame;

class CHubView : public QPlainTextEdit, public IHubView, public ICommandTarget {
    Q_OBJECT
public:
    CHubView(std::unique_ptr<CHubDoc> doc, CMainFrame* mainFrame);
    ~CHubView() override;

    CHubDoc* Doc() const { return itsDoc.get(); }
    // The session log's window (hidden until asked for), or null.
    CChildFrame* LogFrame() const { return itsLogFrame.data(); }
    // Makes the window of the document's session log (after the document
    // opened).
    void CreateLogWindow();
    void Refresh();

    void OnDocumentChanged(int what) override;
    void OnConfirmMoves() override;
    void OnDocumentClosed() override;
    bool OnCmdMsg(uint32_t id, CCmdUI* ui) override;

private:
    std::unique_ptr<CHubDoc> itsDoc;
    CMainFrame* itsMainFrame;
    QPointer<CChildFrame> itsLogFrame;  // the MDI area may delete it first at exit
};
