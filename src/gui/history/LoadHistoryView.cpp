/*
 * Draws a hub document's load history as a line chart and turns clicks on it into a sample
 * selection in the document. The samples come from the document's data file through a
 * CLoadHistory, re-read on OnSamplesChanged. Every paint, hit test and test query computes its
 * layout afresh from a rectangle, so drawing and hit testing agree for the same size. Each series
 * is squeezed to plot columns once per plot width and history revision and kept in itsColumns. A
 * paint lays down the background, gap shading, grid and axes, thresholds, then the clipped series
 * and selection mark, and last the legend.
 */
#include "gui/history/LoadHistoryView.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <filesystem>

#include "gui/ChildFrame.h"
#include "gui/HubViewHost.h"
#include "gui/MainFrame.h"
#include "gui/ToolTips.h"
#include "session/HubDoc.h"
#include "session/LoadHistoryAxes.h"

namespace {

// Distinct on white and in print; a thirteenth segment starts over.
const QColor kSeriesColors[] = {
    QColor(0, 92, 230),  QColor(230, 120, 0), QColor(0, 150, 60),   QColor(200, 0, 160),
    QColor(120, 70, 20), QColor(0, 170, 190), QColor(130, 0, 220),  QColor(150, 150, 0),
    QColor(90, 90, 90),  QColor(230, 60, 90), QColor(60, 120, 120), QColor(0, 0, 120),
};
const QColor kLowColor(0, 140, 0);
const QColor kHighColor(210, 0, 0);
const QColor kMarkColor(0, 0, 0);
const QColor kGridColor(225, 225, 225);

// Wraps by index, so series 12 takes the first colour again; the legend and the selection dots use
// the same index, so they match the plotted line.
QColor SeriesColor(size_t i) { return kSeriesColors[i % std::size(kSeriesColors)]; }

// Excluded series are dashed, both in the plot and in the legend swatch.
QPen SeriesPen(size_t i, bool excluded) {
    QPen pen(SeriesColor(i), 1);
    pen.setStyle(excluded ? Qt::DashLine : Qt::SolidLine);
    return pen;
}

constexpr int kMinTickSpacing = 90;  // pixels between time labels

}  // namespace

// Reads the history at once, so a chart opened on a document that already has samples shows them
// on its first paint.
CLoadHistoryView::CLoadHistoryView(IHubViewHost* host, QWidget* parent) : QWidget(parent), itsHost(host) {
    setObjectName("CLoadHistoryView");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 120);
    OnSamplesChanged();
}

CChildFrame* CLoadHistoryView::CreateWindow(IHubViewHost* host, CMainFrame* main) {
    // The main menu kind: the chart has no commands of its own, and the hub
    // window's session commands must not seem to act on it.
    auto* frame = new CChildFrame(WindowKind::Main);
    frame->setWidget(new CLoadHistoryView(host));
    // A recorded session's document is titled with its file's path: the
    // name is enough, and the path pushed the chart's own name out of the
    // title bar.
    const CHubDoc* doc = host->GetDocument();
    // Only recorded sessions are cut to the file name; a live session's title is used as it is.
    const std::string title =
        doc->IsOldData() ? std::filesystem::path(doc->GetTitle()).filename().string() : doc->GetTitle();
    frame->setWindowTitle("Load History - " + QString::fromStdString(title));
    frame->hideOnClose = true;
    frame->resize(660, 400);
    main->AddChild(frame, false);
    return frame;
}

void CLoadHistoryView::OnSamplesChanged() {
    CHubDoc* doc = itsHost ? itsHost->GetDocument() : nullptr;
    // With no host or document an empty path is passed to the history.
    itsHistory.Refresh(doc ? doc->GetDataFilePath() : std::string());
    update();
}

void CLoadHistoryView::OnLoadSelected() { update(); }

// 0 means no mark: no document, no valid load, or a selection beyond the samples read so far, for
// example 5 when the file has given 4.
uint32_t CLoadHistoryView::SelectedSample() const {
    CHubDoc* doc = itsHost ? itsHost->GetDocument() : nullptr;
    if (!doc || !doc->IsLoadValid()) return 0;
    const uint32_t n = doc->WhichLoadSelected();
    return n >= 1 && n <= itsHistory.GetSampleCount() ? n : 0;
}

// Left margin is the width of "100%" plus 10; the legend takes the widest name plus 44 (a 28-pixel
// swatch, then text at 34), capped at a third of the area. With names at most 80 wide in a
// 660-wide area the legend gets 124 pixels, under the cap of 220.
CLoadHistoryView::Layout CLoadHistoryView::LayoutFor(const QRect& area) const {
    const QFontMetrics fm(font());
    Layout layout;
    const int left = fm.horizontalAdvance("100%") + 10;
    const int top = fm.height() / 2 + 8;
    const int bottom = fm.height() + 12;
    int legendWidth = 0;
    for (const LoadSeries& s : itsHistory.GetSeries())
        legendWidth = std::max(legendWidth, fm.horizontalAdvance(QString::fromStdString(s.name)));
    legendWidth = legendWidth > 0 ? std::min(legendWidth + 44, area.width() / 3) : 0;
    QRect plot = area.adjusted(left, top, -(12 + legendWidth), -bottom);
    if (plot.width() < 40 || plot.height() < 40) {
        // Too small for a legend beside it: the plot alone.
        legendWidth = 0;
        plot = area.adjusted(left, top, -12, -bottom);
    }
    // An empty plot tells every caller there is nothing to draw or hit.
    if (plot.width() < 2 || plot.height() < 2) return layout;
    layout.plot = plot;
    if (legendWidth > 0)
        layout.legend = QRect(plot.right() + 12, plot.top(), legendWidth, plot.height());
    return layout;
}

// Maps 0 to the plot's bottom row and the history's top percent to its top row. With top 100, a
// plot 201 high and bottom at 250, 50% gives 250 - (0.5 * 200 + 0.5 = 100) = 150; values outside
// 0..top are clamped onto the edge rows.
int CLoadHistoryView::YOf(float percent, const QRect& plot) const {
    const float top = static_cast<float>(itsHistory.GetPercentTop());
    const float clamped = std::clamp(percent, 0.0f, top);
    return plot.bottom() - static_cast<int>(clamped / top * static_cast<float>(plot.height() - 1) + 0.5f);
}

const std::vector<std::vector<HistoryColumn>>& CLoadHistoryView::ColumnsFor(int32_t width) {
    // Rebuilt only when the history changed or the plot width did; a repaint at the same size
    // reuses the columns.
    if (itsColumnsRevision != itsHistory.GetRevision() || itsColumnsWidth != width) {
        itsColumns.clear();
        for (size_t i = 0; i < itsHistory.GetSeries().size(); ++i)
            itsColumns.push_back(itsHistory.Decimate(i, width));
        itsColumnsRevision = itsHistory.GetRevision();
        itsColumnsWidth = width;
    }
    return itsColumns;
}

void CLoadHistoryView::DrawAxes(QPainter& painter, const QRect& plot) {
    const QFontMetrics fm(painter.font());
    for (int v : ChoosePercentTicks(itsHistory.GetPercentTop())) {
        const int y = YOf(static_cast<float>(v), plot);
        painter.setPen(kGridColor);
        // The 0% line gets no grid line, since the x axis is drawn there.
        if (v > 0) painter.drawLine(plot.left() + 1, y, plot.right(), y);
        painter.setPen(Qt::black);
        painter.drawLine(plot.left() - 4, y, plot.left(), y);
        const QString label = QString::number(v) + "%";
        painter.drawText(plot.left() - 6 - fm.horizontalAdvance(label), y + fm.ascent() / 2 - 1, label);
    }
    // Time ticks need a first and last time, so none are drawn without samples.
    if (itsHistory.GetSampleCount() > 0) {
        const int32_t width = plot.width();
        for (const TimeTick& tick :
             ChooseTimeTicks(itsHistory.GetFirstTime(), itsHistory.GetLastTime(), width, kMinTickSpacing)) {
            const int x = plot.left() + itsHistory.ColumnOf(tick.time, width);
            painter.setPen(kGridColor);
            painter.drawLine(x, plot.top(), x, plot.bottom() - 1);
            painter.setPen(Qt::black);
            painter.drawLine(x, plot.bottom(), x, plot.bottom() + 4);
            const QString label = QString::fromStdString(tick.label);
            const int w = fm.horizontalAdvance(label);
            // Keep the first and last labels inside the window.
            const int lx = std::clamp(x - w / 2, plot.left() - 4, std::max(plot.left(), width + plot.left() + 8 - w));
            painter.drawText(lx, plot.bottom() + 6 + fm.ascent(), label);
        }
    }
    painter.setPen(Qt::black);
    painter.drawLine(plot.left(), plot.top(), plot.left(), plot.bottom());
    painter.drawLine(plot.left(), plot.bottom(), plot.right(), plot.bottom());
}

void CLoadHistoryView::DrawThresholds(QPainter& painter, const QRect& plot) {
    const QFontMetrics fm(painter.font());
    const struct {
        float value;
        QColor color;
        const char* label;
    } lines[] = {{itsHistory.GetLowUtil(), kLowColor, "Low"}, {itsHistory.GetHighUtil(), kHighColor, "High"}};
    for (const auto& line : lines) {
        const int y = YOf(line.value, plot);
        QPen pen(line.color, 1);
        pen.setStyle(Qt::DashDotLine);
        painter.setPen(pen);
        painter.drawLine(plot.left() + 1, y, plot.right(), y);
        // Thresholds are labelled rounded to whole percent, so 79.6 reads "High 80%",
        // right-aligned 4 pixels inside the plot and 3 above the line.
        const QString text = QString("%1 %2%").arg(line.label).arg(static_cast<int>(line.value + 0.5f));
        painter.drawText(plot.right() - 4 - fm.horizontalAdvance(text), y - 3, text);
    }
}

std::vector<QRect> CLoadHistoryView::GapAreasIn(const QRect& plot) const {
    std::vector<QRect> areas;
    const int32_t width = plot.width();
    for (const HistoryGap& gap : itsHistory.GetGaps()) {
        // Between the samples either side, which keep their own columns.
        const int left = plot.left() + itsHistory.ColumnOf(gap.from, width) + 1;
        const int right = plot.left() + itsHistory.ColumnOf(gap.to, width) - 1;
        areas.emplace_back(QPoint(left, plot.top()), QPoint(std::max(left, right), plot.bottom() - 1));
    }
    return areas;
}

void CLoadHistoryView::DrawGaps(QPainter& painter, const QRect& plot) {
    // Shaded and hatched: no sample was taken there, so no load is known.
    for (const QRect& area : GapAreasIn(plot)) {
        painter.fillRect(area, QColor(232, 232, 232));
        painter.fillRect(area, QBrush(QColor(190, 190, 190), Qt::BDiagPattern));
    }
}

// Non-const because ColumnsFor may rebuild the cache.
std::vector<QPolygon> CLoadHistoryView::LinesFor(size_t series, const QRect& plot) {
    const auto& columns = ColumnsFor(plot.width());
    std::vector<QPolygon> lines;
    if (series >= columns.size()) return lines;
    for (const HistoryColumn& c : columns[series]) {
        // Each stretch between gaps is a line of its own.
        if (lines.empty() || c.breakBefore) lines.emplace_back();
        QPolygon& line = lines.back();
        const int x = plot.left() + c.x;
        // Each column is drawn as a vertical stroke through its first value, its two extremes in
        // the order they occurred, and its last value, so the polyline keeps the time order within
        // the column.
        const float a = c.lowFirst ? c.low : c.high, b = c.lowFirst ? c.high : c.low;
        for (float v : {c.first, a, b, c.last}) {
            const QPoint p(x, YOf(v, plot));
            // Repeated points are dropped, so a column of one steady value adds a single point.
            if (line.isEmpty() || line.back() != p) line.append(p);
        }
    }
    return lines;
}

void CLoadHistoryView::DrawSeries(QPainter& painter, const QRect& plot) {
    const auto& series = itsHistory.GetSeries();
    for (size_t i = 0; i < series.size(); ++i) {
        painter.setPen(SeriesPen(i, series[i].excluded));
        for (const QPolygon& line : LinesFor(i, plot)) {
            // A stretch of a single point would draw nothing as a polyline, so it becomes a small
            // circle.
            if (line.size() == 1)
                painter.drawEllipse(line.front(), 2, 2);
            else
                painter.drawPolyline(line);
        }
    }
}

// Uses the widget's current rectangle, the same layout paintEvent uses.
std::vector<QPolygon> CLoadHistoryView::SeriesLines(size_t series) {
    const Layout layout = LayoutFor(rect());
    if (layout.plot.isEmpty()) return {};
    return LinesFor(series, layout.plot);
}

std::vector<QRect> CLoadHistoryView::GapAreas() const {
    const Layout layout = LayoutFor(rect());
    if (layout.plot.isEmpty()) return {};
    return GapAreasIn(layout.plot);
}

std::string CLoadHistoryView::TipAt(QPoint at) const {
    const std::vector<QRect> areas = GapAreas();
    const auto& gaps = itsHistory.GetGaps();
    for (size_t i = 0; i < areas.size() && i < gaps.size(); ++i)
        if (areas[i].adjusted(-2, 0, 2, 0).contains(at)) return GapText(gaps[i].from, gaps[i].to);
    return {};
}

bool CLoadHistoryView::event(QEvent* event) {
    if (AnswerToolTip(this, event, [this](QPoint p) { return TipAt(p); })) return true;
    return QWidget::event(event);
}

void CLoadHistoryView::DrawSelection(QPainter& painter, const QRect& plot) {
    const uint32_t n = SelectedSample();
    if (n == 0) return;
    // n is 1-based while times and loads are 0-based, hence n - 1.
    const int x = plot.left() + itsHistory.ColumnOf(itsHistory.GetTime(n - 1), plot.width());
    QPen pen(kMarkColor, 1);
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.drawLine(x, plot.top(), x, plot.bottom() - 1);
    const auto& series = itsHistory.GetSeries();
    for (size_t i = 0; i < series.size(); ++i) {
        painter.setPen(QPen(kMarkColor, 1));
        painter.setBrush(SeriesColor(i));
        painter.drawEllipse(QPoint(x, YOf(series[i].loads[n - 1], plot)), 3, 3);
    }
    // Resets the brush so the legend drawn afterwards is not filled.
    painter.setBrush(Qt::NoBrush);
}

void CLoadHistoryView::DrawLegend(QPainter& painter, const QRect& legend) {
    const QFontMetrics fm(painter.font());
    const auto& series = itsHistory.GetSeries();
    const int rowHeight = fm.height() + 4;
    int y = legend.top();
    // A row is drawn only when it fits whole; names beyond the legend's height are left out, and
    // each name is elided to the legend width less 36.
    for (size_t i = 0; i < series.size() && y + rowHeight <= legend.bottom() + 1; ++i, y += rowHeight) {
        const int mid = y + rowHeight / 2;
        painter.setPen(SeriesPen(i, series[i].excluded));
        painter.drawLine(legend.left(), mid, legend.left() + 28, mid);
        painter.setPen(Qt::black);
        const QString name = fm.elidedText(QString::fromStdString(series[i].name), Qt::ElideRight,
                                           std::max(0, legend.width() - 36));
        painter.drawText(legend.left() + 34, mid + fm.ascent() / 2 - 1, name);
    }
}

void CLoadHistoryView::Render(QPainter& painter, const QRect& area) {
    painter.fillRect(area, palette().window());
    painter.setFont(font());
    const Layout layout = LayoutFor(area);
    if (layout.plot.isEmpty()) return;
    painter.fillRect(layout.plot, Qt::white);
    // Under the grid and the thresholds, which go on across an outage.
    DrawGaps(painter, layout.plot);
    DrawAxes(painter, layout.plot);
    // Thresholds come from the session, so without one only the grid and samples are drawn.
    if (itsHistory.HasSession()) DrawThresholds(painter, layout.plot);
    if (itsHistory.GetSampleCount() == 0) {
        painter.setPen(Qt::black);
        painter.drawText(layout.plot, Qt::AlignCenter, "No samples");
    } else {
        // Clipped so the circles at the plot's edges and values on its border do not spill into
        // the margins.
        painter.setClipRect(layout.plot);
        DrawSeries(painter, layout.plot);
        DrawSelection(painter, layout.plot);
        painter.setClipping(false);
    }
    if (!layout.legend.isEmpty()) DrawLegend(painter, layout.legend);
}

QImage CLoadHistoryView::RenderImage(const QSize& size) {
    // A zero size is raised to 1 by 1 so the painter has an image to paint on; layout follows the
    // given size, not the widget's.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter painter(&image);
    Render(painter, image.rect());
    return image;
}

QPoint CLoadHistoryView::SamplePoint(uint32_t n, size_t series) const {
    const Layout layout = LayoutFor(rect());
    // (-1, -1) for a sample or series the history does not have, or when there is no plot.
    if (layout.plot.isEmpty() || n < 1 || n > itsHistory.GetSampleCount() ||
        series >= itsHistory.GetSeries().size())
        return {-1, -1};
    return {layout.plot.left() + itsHistory.ColumnOf(itsHistory.GetTime(n - 1), layout.plot.width()),
            YOf(itsHistory.GetSeries()[series].loads[n - 1], layout.plot)};
}

void CLoadHistoryView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Render(painter, rect());
}

void CLoadHistoryView::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to QWidget's handling.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const Layout layout = LayoutFor(rect());
    const QPoint p = event->position().toPoint();
    CHubDoc* doc = itsHost ? itsHost->GetDocument() : nullptr;
    // A little slack around the plot, so that the first and last samples
    // are easy to hit.
    if (!doc || layout.plot.isEmpty() || !layout.plot.adjusted(-4, -4, 4, 4).contains(p)) return;
    // The click's x offset inside the plot picks the nearest sample; 0 is treated as no sample.
    const uint32_t n = itsHistory.NearestSample(p.x() - layout.plot.left(), layout.plot.width());
    // The document may not have a sample the file holds yet, or at all.
    if (n == 0 || doc->GetLoadCount() == 0) return;
    // Clamped to what the document holds: with 10 samples in the file and 8 in the document, a
    // click near sample 10 selects 8.
    doc->SelectLoad(std::min(n, doc->GetLoadCount()));
    // The host moves the hub view to the new sample; update then redraws this chart's mark.
    itsHost->OnNewLoadSelected();
    update();
}
