// The view of a hub window: the shown slots with a bar per port, the
// segments with their utilisation, each port's connection and any move,
// the selected sample's number and time, the countdown to the next poll and
// the document's state. It carries the session commands and owns its
// document, the session log's window, its two modeless companions (past
// moves, animation control), an open move confirmation and the load
// history chart.
//
// Everything is drawn into one off-screen image (Render), which the window,
// the printer, screenshots and the benchmark share. Geometry, texts and
// command rules come from src/session (HubViewLayout, HubViewText,
// HubViewCommands); this class paints and wires.
#pragma once
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <array>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/AnimationControlDlg.h"
#include "gui/ChildFrame.h"
#include "gui/CommandTarget.h"
#include "gui/ConfirmMovesDlg.h"
#include "gui/DisplayMovesDlg.h"
#include "gui/HubViewHost.h"
#include "gui/Icons.h"
#include "session/HubDoc.h"
#include "session/HubViewLayout.h"
#include "session/HubViewText.h"

class CHistogram;
class CMainFrame;
class QPainter;
class QPrinter;

class CHubLoadView : public QWidget, public IHubView, public ICommandTarget, public IHubViewHost {
    Q_OBJECT
public:
    // `mainFrame` may be null (benchmark, tests of the drawing alone): then
    // there is no session log window and no chart. `clock` gives calendar
    // time for the Step warning; it is the document's clock.
    CHubLoadView(std::unique_ptr<CHubDoc> doc, CMainFrame* mainFrame,
                 std::function<std::time_t()> clock = {});
    ~CHubLoadView() override;

    CHubDoc* Doc() const { return itsDoc.get(); }
    // After the view sits in its frame: layout, tooltips and state when the
    // session is valid; the companions, hidden; the frame's icon.
    void OnInitialUpdate();
    // Makes the window of the document's session log, hidden.
    void CreateLogWindow();

    // The whole view drawn at `size` (the window's own layout is kept).
    QImage Render(QSize size);
    // Draws the view into `printer`, scaled to its page.
    void PrintTo(QPrinter* printer);
    void Redraw();
    const QImage& Image() const { return itsImage; }

    // The tooltip at a point of the view ("" where there is none).
    std::string TipAt(int x, int y) const;
    const std::string& StateString() const { return itsStateString; }
    // The line drawn at the foot of the window: the state, then the
    // failures since the last poll that answered, if any.
    std::string StateLine() const;
    // The failures since the last poll that answered (count 0: none).
    const FailureRun& Failures() const { return itsFailures; }
    HubStateIcon StateIconKind() const { return itsStateIcon; }
    SnmpIcon ActivityIcon() const { return itsSnmpIcon; }
    const HubViewMetrics& Metrics() const { return itsMetrics; }
    // The least size the view lays itself out at (the designed window's
    // client area with its state line, 600 x 460): a smaller window, on a small or
    // scaled screen, shows the whole picture scaled down by DrawScale
    // rather than boxes on top of each other. Metrics and TipAt are in
    // layout pixels.
    static constexpr QSize kLeastLayout{600, 460};
    QSize LayoutSize() const;
    double DrawScale() const;
    const SegmentRows& Rows() const { return itsRows; }
    uint32_t PortHistMax() const { return itsPortHistMax; }
    uint32_t SegHistMax() const { return itsSegHistMax; }
    int SecondsTilSample() const { return m_secondsTilSample; }
    const CHistogram* PortHistogram(int slot) const;
    const CHistogram* SegmentHistogram(int seg) const;

    CChildFrame* LogFrame() const { return itsLogFrame.data(); }
    CDisplayMovesDlg* MovesDialog() const { return m_pDisplayMovesDlg.data(); }
    CAnimationControlDlg* AnimationDialog() const { return m_pAnimationControlDlg.data(); }
    CConfirmMovesDlg* ConfirmDialog() const { return itsConfirmDlg.data(); }
    CChildFrame* HistoryFrame() const { return itsHistoryFrame.data(); }

    // The frame's close box and File > Close. True when the window may
    // close now; otherwise it closes once the document's operation has
    // ended, which a box says (one behaviour in every busy state). A
    // confirmation still open is answered No.
    bool OnCloseRequest();
    bool IsClosePending() const { return itsClosePending; }

    // IHubView
    void OnDocumentChanged(int what) override;
    void OnSchedulerMessage(int secondsLeft) override;
    void OnSnmpEvent(int event, int retry) override;
    void OnConfirmMoves() override;
    void OnConfirmClosed() override;
    void OnDocumentClosed() override;
    // At most one failure box per window: while it is up, later failures
    // are logged and polling goes on. Every failure counts in the state
    // line until a poll answers, box or no box.
    bool ShowFailure(const std::string& text) override;
    void OnPollDone(const PollOutcome& outcome) override;
    // ICommandTarget
    bool OnCmdMsg(uint32_t id, CCmdUI* ui) override;
    // IHubViewHost
    CHubDoc* GetDocument() const override { return itsDoc.get(); }
    void OnNewLoadSelected() override;
    void OnViewFirst() override;
    void OnViewNext() override;
    void OnModelessGoodbye(QWidget* companion) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct TipArea {
        VxRect rect;
        enum Kind { Slot, Port, Segment, State } kind;
        int a;  // slot or segment
        int b;  // port
    };

    void BuildHistograms();
    void ApplyLayout(QSize size);
    void SetBarValues();
    void RebuildTips();
    void SetStateIcon();
    void AfterChange();
    void Draw(QPainter& p, QSize size);
    void DrawSegmentBand(QPainter& p);
    void DrawStateLine(QPainter& p, QSize size);
    std::string TipText(const TipArea& area) const;
    std::string DocumentTitle() const;
    CChildFrame* Frame() const;
    void Select(int64_t sample);
    void ExportSamples();
    void PrintPreview();
    void ToggleAnimation();
    void ShowLoadHistory();
    // The chart, if open: new samples to read / the selection moved.
    void NotifyChart();
    void NotifyChartSelection();
    QWidget* DialogParent();

    std::unique_ptr<CHubDoc> itsDoc;
    CMainFrame* itsMainFrame;
    std::function<std::time_t()> itsClock;

    HubViewMetrics itsMetrics;
    QSize itsLayoutSize;
    SegmentRows itsRows;
    bool itsFirstLoadFlag = true;
    HubStateIcon itsStateIcon = HubStateIcon::PassiveIdle;
    std::string itsStateString = kInitialStateText;
    SnmpIcon itsSnmpIcon = SnmpIcon::Idle;
    int m_secondsTilSample = 0;
    uint32_t itsPortHistMax = 10;
    uint32_t itsSegHistMax = 10;
    std::array<uint32_t, 3> itsPortHistRanges{45, 67, 100};
    std::array<uint32_t, 3> itsSegmentHistRanges{45, 45, 100};
    std::array<std::unique_ptr<CHistogram>, MAX_SLOTS + 1> itsPortHistograms;
    std::array<std::unique_ptr<CHistogram>, MAX_SEGS + 1> itsSegmentHistograms;
    std::vector<TipArea> itsTips;
    QImage itsImage;

    QPointer<CChildFrame> itsLogFrame;  // the MDI area may delete it first at exit
    QPointer<CDisplayMovesDlg> m_pDisplayMovesDlg;
    QPointer<CAnimationControlDlg> m_pAnimationControlDlg;
    QPointer<CConfirmMovesDlg> itsConfirmDlg;
    QPointer<CChildFrame> itsHistoryFrame;
    bool itsFailureBoxUp = false;
    bool itsClosePending = false;
    void CloseWhenIdle();
    FailureRun itsFailures;
};
