// Placeholder until the chart lands.
#include "gui/history/LoadHistoryView.h"

#include "gui/ChildFrame.h"
#include "gui/HubViewHost.h"
#include "gui/MainFrame.h"
#include "session/HubDoc.h"

CLoadHistoryView::CLoadHistoryView(IHubViewHost* host, QWidget* parent) : QWidget(parent), itsHost(host) {}

CChildFrame* CLoadHistoryView::CreateWindow(IHubViewHost* host, CMainFrame* main) {
    auto* frame = new CChildFrame(WindowKind::Main);
    frame->setWidget(new CLoadHistoryView(host));
    frame->setWindowTitle("Load History - " + QString::fromStdString(host->GetDocument()->GetTitle()));
    frame->hideOnClose = true;
    main->AddChild(frame, false);
    return frame;
}

void CLoadHistoryView::OnSamplesChanged() {}
