// The load history chart of a hub window: each shown segment's load over
// every sample of the current data file, with the balancing thresholds as
// reference lines. A click selects the nearest sample in the hub view.
#pragma once
#include <QImage>
#include <QWidget>
#include <QPolygon>
#include <cstdint>
#include <string>
#include <vector>

#include "session/LoadHistory.h"

class CChildFrame;
class CMainFrame;
class IHubViewHost;
class QPainter;

class CLoadHistoryView : public QWidget {
    Q_OBJECT
public:
    explicit CLoadHistoryView(IHubViewHost* host, QWidget* parent = nullptr);
    // A window "Load History - <title>" in the main window, holding a new
    // chart of the host's document; not shown yet.
    static CChildFrame* CreateWindow(IHubViewHost* host, CMainFrame* main);
    // The document recorded a sample, began another data file or received a
    // new session: read what is new and repaint. Cheap when nothing is new,
    // so a caller may also use it after any document change (the mark of
    // the selected sample follows).
    void OnSamplesChanged();
    // Another sample was selected in the hub view: move the mark.
    void OnLoadSelected();

    // The chart drawn as it would be in a window of `size` (screenshots).
    QImage RenderImage(const QSize& size);
    const CLoadHistory& History() const { return itsHistory; }
    // Where sample n (1 = oldest) of series `series` is drawn in the
    // window as it is now; for tests that click on a sample.
    QPoint SamplePoint(uint32_t n, size_t series) const;

    // The polylines series `series` is drawn as in the window as it is now,
    // one per stretch of samples without a gap between them.
    std::vector<QPolygon> SeriesLines(size_t series);
    // The shaded area of each gap in the window as it is now, in the order
    // of History().GetGaps().
    std::vector<QRect> GapAreas() const;
    // The tooltip at a point of the window ("" where there is none).
    std::string TipAt(QPoint at) const;

    QSize sizeHint() const override { return {640, 360}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Layout {
        QRect plot;    // the data area; empty when there is no room
        QRect legend;  // empty when there is no room
    };
    Layout LayoutFor(const QRect& area) const;
    int YOf(float percent, const QRect& plot) const;
    void Render(QPainter& painter, const QRect& area);
    void DrawAxes(QPainter& painter, const QRect& plot);
    void DrawThresholds(QPainter& painter, const QRect& plot);
    void DrawGaps(QPainter& painter, const QRect& plot);
    void DrawSeries(QPainter& painter, const QRect& plot);
    std::vector<QPolygon> LinesFor(size_t series, const QRect& plot);
    std::vector<QRect> GapAreasIn(const QRect& plot) const;
    void DrawSelection(QPainter& painter, const QRect& plot);
    void DrawLegend(QPainter& painter, const QRect& legend);
    const std::vector<std::vector<HistoryColumn>>& ColumnsFor(int32_t width);
    uint32_t SelectedSample() const;

    IHubViewHost* itsHost;
    CLoadHistory itsHistory;
    // The decimated series for one plot width and one revision of the
    // history: a paint of a day's samples does not squeeze them again.
    std::vector<std::vector<HistoryColumn>> itsColumns;
    uint64_t itsColumnsRevision = UINT64_MAX;
    int32_t itsColumnsWidth = -1;
};
