// The load history chart of a hub window: each shown segment's load over
// every sample of the current data file, with the balancing thresholds as
// reference lines. A click selects the nearest sample in the hub view.
#pragma once
#include <QWidget>

class CChildFrame;
class CMainFrame;
class IHubViewHost;

class CLoadHistoryView : public QWidget {
    Q_OBJECT
public:
    explicit CLoadHistoryView(IHubViewHost* host, QWidget* parent = nullptr);
    // A window "Load History - <title>" in the main window, holding a new
    // chart of the host's document; not shown yet.
    static CChildFrame* CreateWindow(IHubViewHost* host, CMainFrame* main);
    // The document recorded a sample, began another data file or received a
    // new session: read what is new and repaint.
    void OnSamplesChanged();

private:
    IHubViewHost* itsHost;
};
