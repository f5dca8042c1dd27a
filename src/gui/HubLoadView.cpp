/*
 * Shows a hub document in one window: port-load bars per slot, a band of segment rows marking each
 * port's current and new segment, a meter per segment, sample, time and countdown boxes, a state
 * icon and a state line. The document calls back through OnDocumentChanged and the other
 * notifications. Each rebuilds, as needed, the histograms, the layout, the bar values and the tip
 * areas, then renders the whole picture into itsImage, which paintEvent copies. Tool tips hit-test
 * itsTips in layout pixels. Closing waits on 20 ms timers until the document's worker has let go.
 */
#include "gui/HubLoadView.h"

#include <QBitmap>
#include <algorithm>
#include <QEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <qdrawutil.h>

#include "gui/AnimationControlDlg.h"
#include "gui/ChildFrame.h"
#include "gui/ConfirmMovesDlg.h"
#include "gui/DisplayMovesDlg.h"
#include "gui/Histogram.h"
#include "gui/LogView.h"
#include "gui/MainFrame.h"
#include "gui/QtRect.h"
#include "gui/ToolTips.h"
#include "gui/history/LoadHistoryView.h"
#include "log/Log.h"
#include "mgmt/mod_info.h"
#include "platform/MessageBox.h"

namespace {

// Green, yellow and red, one per value range; BuildHistograms passes three ranges, so each
// histogram reads all three colours.
const QColor kRangeColors[3] = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 0, 0)};

// The excluded segments' pattern: rows 0x33 and 0xCC, most significant bit
// leftmost (Format_Mono; the default LSB order would mirror every row).
QBrush ExcludedBrush(const QColor& color) {
    static const uchar bits[8] = {0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC};
    return QBrush(color, QBitmap::fromData(QSize(8, 8), bits, QImage::Format_Mono));
}

// Centred text squeezed to fit its box: the boxes are as wide as the meter
// column, and a sans-serif date is wider than the narrow system font the
// column was sized for.
void DrawFitted(QPainter& p, const QRect& box, const QString& text) {
    // Two pixels of margin on each side of the box.
    const int room = box.width() - 4;
    const int width = p.fontMetrics().horizontalAdvance(text);
    // Text that fits is drawn plainly, as is text in a box with no room or text with no width; the
    // last test also keeps the division below from being by zero.
    if (width <= room || room <= 0 || width <= 0) {
        p.drawText(box, Qt::AlignCenter, text);
        return;
    }
    p.save();
    // The text is squeezed only horizontally, about the box's centre. For example, room 56 and
    // width 70 give a scale of 0.8. The text is laid out at full width in a rectangle centred on x
    // = 0, and the scale maps it into the box.
    const double scale = static_cast<double>(room) / width;
    p.translate(box.center().x() + 1, 0);
    p.scale(scale, 1.0);
    p.drawText(QRect(-width / 2 - 1, box.top(), width + 2, box.height()), Qt::AlignCenter, text);
    p.restore();
}

// The state line at the foot of the window, below the segment band.
constexpr int kStateLineHeight = 20;

QFont ViewFont() {
    QFont f("Sans Serif");
    f.setStyleHint(QFont::SansSerif);
    // A pixel size rather than a point size, so the text keeps its size relative to the layout,
    // which is in pixels.
    f.setPixelSize(15);
    return f;
}

}  // namespace

CHubLoadView::CHubLoadView(std::unique_ptr<CHubDoc> doc, CMainFrame* mainFrame,
                           std::function<std::time_t()> clock)
    : itsDoc(std::move(doc)), itsMainFrame(mainFrame), itsClock(std::move(clock)) {
    setObjectName("CHubLoadView");
    // Without a clock, the wall clock is used; ShowFailure takes the times of a failure run from
    // this function.
    if (!itsClock) itsClock = [] { return std::time(nullptr); };
    // paintEvent covers every pixel, either with the image or with a fill before the scaled image,
    // so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // The document calls back into this view; the destructor clears the link before any member
    // goes.
    itsDoc->SetView(this);
}

CHubLoadView::~CHubLoadView() {
    itsDoc->SetView(nullptr);
    // Windows that show the document go before it.
    delete itsConfirmDlg.data();
    delete m_pDisplayMovesDlg.data();
    delete m_pAnimationControlDlg.data();
    delete itsHistoryFrame.data();
    delete itsLogFrame.data();
}

QWidget* CHubLoadView::DialogParent() {
    return itsMainFrame ? static_cast<QWidget*>(itsMainFrame) : static_cast<QWidget*>(this);
}

void CHubLoadView::CreateLogWindow() {
    CLog* log = itsDoc->GetSessionLog();
    // The log window is made once, and only when there is both a log and a main frame to hold it.
    if (!log || itsLogFrame || !itsMainFrame) return;
    itsLogFrame = new CChildFrame(WindowKind::Log);
    itsLogFrame->hideOnClose = true;
    itsLogFrame->setWidget(new CLogView(log));
    itsLogFrame->setWindowTitle(QString::fromStdString(log->GetTitle()));
    itsMainFrame->AddChild(itsLogFrame, false);
}

// The order matters. Histograms come before the layout, because ApplyLayout gives each existing
// histogram its rectangle. Values come next, and tips last, because tips read the histograms' cell
// rectangles. Without a valid session nothing is built, but the companion dialogs are still made
// once and hidden.
void CHubLoadView::OnInitialUpdate() {
    if (itsDoc->IsSessionValid()) {
        BuildHistograms();
        ApplyLayout(LayoutSize());
        SetBarValues();
        RebuildTips();
    }
    if (!m_pDisplayMovesDlg) {
        m_pDisplayMovesDlg = new CDisplayMovesDlg(this, DialogParent());
        m_pDisplayMovesDlg->Create();
        m_pDisplayMovesDlg->hide();
    }
    if (!m_pAnimationControlDlg) {
        m_pAnimationControlDlg = new CAnimationControlDlg(this, DialogParent());
        m_pAnimationControlDlg->Create();
        m_pAnimationControlDlg->hide();
    }
    SetStateIcon();
    Redraw();
}

// ---- bar graphs, layout, tips ----

void CHubLoadView::BuildHistograms() {
    const ::Metrics& metrics = itsDoc->GetSessionDataRecord().metrics;
    itsPortHistRanges = {WholePercent(metrics.portLowLoad), WholePercent(metrics.portHighLoad), 100};
    itsSegmentHistRanges = {WholePercent(metrics.lanLowUtil - 1.0f), WholePercent(metrics.lanHighUtil - 1.0f), 100};
    // Slots are 1-based. Only a slot in state LB_OK or LB_BAD with ports gets a histogram.
    // Otherwise its pointer stays reset, which every later loop reads as a slot with nothing to
    // draw.
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        itsPortHistograms[slot].reset();
        const State st = itsDoc->GetSlotState(slot);
        const int ports = itsDoc->GetSlotNumPorts(slot);
        if ((st != LB_OK && st != LB_BAD) || ports <= 0) continue;
        int hatches[MAX_PORTS] = {};
        // A port whose state is not LB_OK is marked, and its cell is drawn in the checked pattern.
        for (int port = 1; port <= ports; ++port) hatches[port - 1] = itsDoc->GetPortState(slot, port) != LB_OK;
        // The range is itsPortHistMax * 10, split into itsPortHistMax divisions, so the range over
        // the divisions is 10. The histogram has one cell per port, keeps peaks and is horizontal.
        itsPortHistograms[slot] = std::make_unique<CHistogram>(itsPortHistMax * 10, static_cast<int>(itsPortHistMax),
                                                               ports, hatches, 3, itsPortHistRanges.data(),
                                                               kRangeColors, true, true);
    }
    std::array<State, MAX_SEGS + 1> states{};
    for (int seg = 1; seg <= MAX_SEGS; ++seg) states[seg] = itsDoc->GetSegmentState(seg);
    // A segment with a row has rowOf >= 0 and is listed in segs; a segment without one (row -1)
    // gets no meter and no bar.
    itsRows = AssignSegmentRows(states);
    for (int seg = 1; seg <= MAX_SEGS; ++seg) {
        itsSegmentHistograms[seg].reset();
        if (itsRows.rowOf[seg] < 0) continue;
        // Peaks are kept: the segment's tooltip shows them.
        itsSegmentHistograms[seg] = std::make_unique<CHistogram>(itsSegHistMax * 10, static_cast<int>(itsSegHistMax),
                                                                 1, nullptr, 3, itsSegmentHistRanges.data(),
                                                                 kRangeColors, true, false);
    }
}

void CHubLoadView::ApplyLayout(QSize size) {
    std::array<int, MAX_SLOTS + 1> ports{};
    // Only an LB_OK slot with a histogram is given ports. An LB_BAD slot has a histogram but is
    // laid out with 0 ports, and the drawing and tip loops then skip it through its zero width.
    if (itsDoc->IsSessionValid())
        for (int slot = 1; slot <= MAX_SLOTS; ++slot)
            if (itsDoc->GetSlotState(slot) == LB_OK && itsPortHistograms[slot])
                ports[slot] = itsDoc->GetSlotNumPorts(slot);
    // The state line's height is taken off the bottom, clamped at 0 for a very short size.
    itsMetrics = SetViewMetrics(size.width(), std::max(0, size.height() - kStateLineHeight), ports);
    // Recorded so that Redraw, Render and paintEvent can tell when the layout no longer matches
    // the size.
    itsLayoutSize = size;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot)
        if (itsPortHistograms[slot]) itsPortHistograms[slot]->SetRect(itsMetrics.SlotHistogramRect(slot));
    for (int seg = 1; seg <= MAX_SEGS; ++seg)
        if (itsSegmentHistograms[seg]) itsSegmentHistograms[seg]->SetRect(itsMetrics.SegmentMeterRect(itsRows.rowOf[seg]));
}

void CHubLoadView::SetBarValues() {
    // Without a load, the bars keep the values they had.
    if (!itsDoc->IsLoadValid()) return;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        CHistogram* h = itsPortHistograms[slot].get();
        if (!h) continue;
        // Entries past the slot's port count stay 0, and SetValues reads only the first
        // GetNumValues.
        uint32_t values[MAX_PORTS] = {};
        for (int port = 1; port <= h->GetNumValues(); ++port)
            values[port - 1] = WholePercent(itsDoc->GetPortLoad(slot, port));
        h->SetValues(h->GetNumValues(), values);
    }
    for (int seg = 1; seg <= MAX_SEGS; ++seg) {
        CHistogram* h = itsSegmentHistograms[seg].get();
        if (!h) continue;
        const uint32_t v = WholePercent(itsDoc->GetSegmentLoad(seg));
        h->SetValues(1, &v);
    }
}

void CHubLoadView::RebuildTips() {
    // TipAt returns the first area that holds the point, so the push order sets which area wins
    // where two overlap: the state icon, then slots, ports and segments.
    itsTips.clear();
    if (!itsDoc->IsSessionValid()) return;
    itsTips.push_back({itsMetrics.itsIconRect, TipArea::State, 0, 0});
    const bool sample = itsDoc->IsLoadValid();
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        const CHistogram* h = itsPortHistograms[slot].get();
        if (!h || itsMetrics.itsSlotWidths[slot] == 0) continue;
        itsTips.push_back({itsMetrics.SlotBoxRect(slot), TipArea::Slot, slot, 0});
        // Port areas are added only while a load exists, because TipText for a port dereferences
        // the load time.
        if (!sample) continue;
        for (int port = 1; port <= h->GetNumValues(); ++port) {
            itsTips.push_back({h->GetRect(port - 1), TipArea::Port, slot, port});
            const int row = itsRows.rowOf[itsDoc->GetPortCurSegment(slot, port)];
            // Each port has two areas: its bar cell and its mark in the row of its current
            // segment.
            if (row >= 0) itsTips.push_back({itsMetrics.ConnMarkRect(slot, port, row), TipArea::Port, slot, port});
        }
    }
    for (int seg : itsRows.segs) {
        const int row = itsRows.rowOf[seg];
        itsTips.push_back({itsMetrics.SegmentBarRect(row), TipArea::Segment, seg, 0});
        itsTips.push_back({itsMetrics.SegmentMeterRect(row), TipArea::Segment, seg, 0});
    }
}

std::string CHubLoadView::TipText(const TipArea& t) const {
    const CHubDoc& d = *itsDoc;
    switch (t.kind) {
    case TipArea::State: return StateTipText(itsStateString, d.IsSelectedSampleTooShort());
    case TipArea::Slot: return SlotTipText(t.a, d.GetSlotState(t.a), d.GetSlotName(t.a));
    case TipArea::Port: {
        const CHistogram* h = itsPortHistograms[t.a].get();
        const int cur = d.GetPortCurSegment(t.a, t.b), next = d.GetPortNewSegment(t.a, t.b);
        const std::string curName = d.GetSegmentName(cur), nextName = d.GetSegmentName(next);
        const std::string portName = d.GetPortName(t.a, t.b);
        // A live sample's new segment is a move still to come unless the
        // document made it: Passive mode leaves its recommendations there.
        const bool pending = !d.IsOldData() && !MovePerformed(d.GetMoves(), *d.GetLoadTime(), t.a, t.b, portName,
                                                              curName, nextName);
        const std::string seg = PortSegmentText(cur, curName, next, nextName, pending, d.GetPortState(t.a, t.b));
        // The histogram's cells are 0-based and ports are 1-based, hence t.b - 1.
        return PortTipText(module_isa_FP(d.GetModuleType(t.a)), t.b, portName, seg,
                           h->GetValue(t.b - 1), h->GetMax(t.b - 1));
    }
    case TipArea::Segment: {
        const CHistogram* h = itsSegmentHistograms[t.a].get();
        return SegmentTipText(d.GetSegmentName(t.a), d.IsLoadValid(), d.GetSegmentState(t.a), h->GetValue(0),
                              h->GetMax(0));
    }
    }
    // Reached only for a kind no case names.
    return {};
}

std::string CHubLoadView::TipAt(int x, int y) const {
    for (const TipArea& t : itsTips)
        if (t.rect.Contains(x, y)) return TipText(t);
    return {};
}

const CHistogram* CHubLoadView::PortHistogram(int slot) const {
    return slot >= 1 && slot <= MAX_SLOTS ? itsPortHistograms[slot].get() : nullptr;
}

const CHistogram* CHubLoadView::SegmentHistogram(int seg) const {
    return seg >= 1 && seg <= MAX_SEGS ? itsSegmentHistograms[seg].get() : nullptr;
}

void CHubLoadView::SetStateIcon() {
    // When StateTextFor returns nothing, the previous text and icon stay; the frame's icon is
    // redrawn either way.
    if (auto s = StateTextFor(itsDoc->IsOldData(), itsDoc->GetDocState(), itsDoc->IsPollingAutomatic(),
                              itsDoc->GetOperationalMode())) {
        itsStateString = s->text;
        itsStateIcon = s->icon;
    }
    if (CChildFrame* frame = CChildFrame::Of(this)) frame->SetStateIcon(QIcon(DrawStateIcon(itsStateIcon)));
}

// ---- drawing ----

QSize CHubLoadView::LayoutSize() const { return size().expandedTo(kLeastLayout); }

// The scale is 1 when the window is at least the least layout in both directions. Otherwise it is
// the smaller of the two ratios, so the whole picture fits. For example, if the least layout were
// 600x400, a 300x400 window would get min(0.5, 1.0) = 0.5.
double CHubLoadView::DrawScale() const {
    const QSize layout = LayoutSize();
    if (layout == size()) return 1.0;
    return std::min(static_cast<double>(width()) / layout.width(), static_cast<double>(height()) / layout.height());
}

void CHubLoadView::Redraw() {
    // A hidden window gets its resize event only when shown.
    if (itsLayoutSize != LayoutSize()) {
        ApplyLayout(LayoutSize());
        RebuildTips();
    }
    // Rendering happens here, ahead of painting; update only schedules paintEvent, which copies
    // the image.
    itsImage = Render(LayoutSize());
    update();
}

QImage CHubLoadView::Render(QSize size) {
    const QSize own = itsLayoutSize;
    // Render lays out for the asked size, draws, then puts the window's own layout back, so the
    // histogram rectangles stay those of the window. Tips are not touched. The image is at least
    // 1x1, so an empty size still gives a valid QImage.
    if (size != own) ApplyLayout(size);
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    {
        QPainter p(&image);
        Draw(p, size);
    }
    if (size != own) ApplyLayout(own);
    return image;
}

void CHubLoadView::Draw(QPainter& p, QSize size) {
    CHubDoc& d = *itsDoc;
    const bool live = !d.IsOldData();
    // The live background is used only for live data showing its newest sample, or no sample at
    // all.
    const bool latest = !d.IsLoadValid() || d.IsLatestLoadSelected();
    p.fillRect(QRect(QPoint(0, 0), size), live && latest ? LiveDataBGColor() : OldDataBGColor());
    p.setFont(ViewFont());
    const HubViewMetrics& m = itsMetrics;
    const QPalette pal = palette();

    // Each step paints over the ones before it: bars, sample and time boxes, icon, slot numbers,
    // segment band, SNMP icon, and the state line last.
    if (d.IsLoadValid()) {
        for (int slot = 1; slot <= MAX_SLOTS; ++slot)
            if (itsPortHistograms[slot] && m.itsSlotWidths[slot] > 0) itsPortHistograms[slot]->Draw(p);
        const QBrush white(Qt::white);
        p.setPen(Qt::black);
        qDrawWinPanel(&p, ToQRect(m.itsSampleBox), pal, true, &white);
        DrawFitted(p, ToQRect(m.itsSampleBox),
                   QString::fromStdString(
                       SampleBoxText(d.WhichLoadSelected(), d.GetLoadCount(), d.IsSelectedSampleTooShort())));
        qDrawWinPanel(&p, ToQRect(m.itsTimeBox), pal, true, &white);
        // Dereferenced only inside this branch, where a load exists.
        const int32_t time = *d.GetLoadTime();
        const QRect tb = ToQRect(m.itsTimeBox);
        DrawFitted(p, QRect(tb.left(), tb.top() + 1, tb.width(), tb.height() / 2),
                   QString::fromStdString(SampleTimeText(time)));
        DrawFitted(p, QRect(tb.left(), tb.top() + tb.height() / 2, tb.width(), tb.height() / 2 - 1),
                   QString::fromStdString(SampleDateText(time)));
        // The countdown appears only for live data polled automatically.
        if (d.IsPollingAutomatic() && live) {
            qDrawWinPanel(&p, ToQRect(m.m_timerRect), pal, true, &white);
            DrawFitted(p, ToQRect(m.m_timerRect), QString::fromStdString(CountdownText(m_secondsTilSample)));
        }
    }
    // The state icon, also while no sample exists yet: during the
    // configuration retrieval it is the only sign of what the window does.
    const QBrush grey(LiveDataBGColor());
    qDrawWinPanel(&p, ToQRect(m.itsIconRect), pal, true, &grey);
    p.drawPixmap(m.itsIconRect.left + 2, m.itsIconRect.top + 2, DrawStateIcon(itsStateIcon));

    // Slot band.
    const QBrush slotBrush(SlotColor());
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        if (m.itsSlotWidths[slot] == 0 || !itsPortHistograms[slot]) continue;
        const QRect box = ToQRect(m.SlotBoxRect(slot));
        qDrawWinPanel(&p, box, pal, true, &slotBrush);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, QString::number(slot));
    }

    if (d.IsSessionValid()) DrawSegmentBand(p);

    if (live) p.drawPixmap(ToQRect(m.itsSnmpIconRect), DrawSnmpIcon(itsSnmpIcon, 28));
    DrawStateLine(p, size);
}

void CHubLoadView::DrawStateLine(QPainter& p, QSize size) {
    // Inset from the window's edges, which keep the background colour that
    // tells live from recorded data.
    const QRect line(4, size.height() - kStateLineHeight + 1, size.width() - 8, kStateLineHeight - 3);
    // Nothing is drawn when the line is too narrow or the picture is shorter than the line.
    if (line.width() <= 8 || line.top() < 0) return;
    QFont f = ViewFont();
    f.setPixelSize(13);
    p.setFont(f);
    if (itsFailures.count > 0) {
        // A run of failures stands out from the state it interrupts.
        const QBrush warn(QColor(255, 255, 192));
        qDrawWinPanel(&p, line, palette(), true, &warn);
        p.setPen(QColor(160, 0, 0));
    } else {
        p.setPen(Qt::black);
    }
    const QRect text = line.adjusted(4, 0, -4, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(QString::fromStdString(StateLine()), Qt::ElideRight, text.width()));
    // Puts the view's font back on the painter.
    p.setFont(ViewFont());
}

void CHubLoadView::DrawSegmentBand(QPainter& p) {
    const CHubDoc& d = *itsDoc;
    const HubViewMetrics& m = itsMetrics;
    p.setPen(Qt::black);
    p.drawText(ToQRect(m.itsLabelRect), Qt::AlignLeft | Qt::AlignBottom,
               d.GetSessionDataRecord().disp_seg_as_load == 1 ? "Load:" : "Util:");

    // Bars across the slot band: excluded segments in the checked pattern,
    // the clear bits black.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::black);
    for (int seg : itsRows.segs) {
        const QRect bar = ToQRect(m.SegmentBarRect(itsRows.rowOf[seg]));
        if (bar.isEmpty()) continue;
        p.fillRect(bar, d.GetSegmentState(seg) == EXCLUDED ? ExcludedBrush(SegmentColor()) : QBrush(SegmentColor()));
    }
    // Back to transparent, so that later text and outlines do not paint their background.
    p.setBackgroundMode(Qt::TransparentMode);

    if (d.IsLoadValid()) {
        const QPen solid(Qt::black, 1);
        const QPen notParticipating(QColor(127, 127, 127), 1, Qt::DotLine);
        // In Passive mode the new-segment mark is outlined only, not filled with MoveColor.
        const bool passive = d.GetOperationalMode() == Passive;
        for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
            const CHistogram* h = itsPortHistograms[slot].get();
            if (!h || m.itsSlotWidths[slot] == 0) continue;
            for (int port = 1; port <= h->GetNumValues(); ++port) {
                const int row = itsRows.rowOf[d.GetPortCurSegment(slot, port)];
                if (row < 0) continue;
                const VxRect mark = m.ConnMarkRect(slot, port, row);
                if (mark.IsEmpty()) continue;
                // Outlines inside the mark: QPainter's outline would grow it
                // by a pixel at the right and bottom.
                const QRect r = ToQRect(mark);
                p.fillRect(r, SegmentColor());
                p.setPen(d.GetPortState(slot, port) == EXCLUDED ? notParticipating : solid);
                p.setBrush(Qt::NoBrush);
                p.drawRect(r.adjusted(0, 0, -1, -1));
                const int next = itsRows.rowOf[d.GetPortNewSegment(slot, port)];
                // A port whose new segment has no row gets only its current mark.
                if (next < 0) continue;
                const VxRect to = m.ConnMarkRect(slot, port, next);
                if (to.IsEmpty()) continue;
                const QRect t = ToQRect(to);
                if (!passive) p.fillRect(t, MoveColor());
                p.setPen(solid);
                p.drawRect(t.adjusted(0, 0, -1, -1));
            }
        }
    }
    // The panel goes before the meters, so the meters are drawn over it.
    if (!m.itsSegmentRect.IsEmpty()) qDrawWinPanel(&p, ToQRect(m.itsSegmentRect), palette(), true, nullptr);
    for (int seg : itsRows.segs)
        if (itsSegmentHistograms[seg]) itsSegmentHistograms[seg]->Draw(p);
}

void CHubLoadView::paintEvent(QPaintEvent*) {
    // The image is rendered again when it is stale, for example after the window was resized while
    // hidden.
    if (itsImage.size() != LayoutSize()) {
        if (itsLayoutSize != LayoutSize()) ApplyLayout(LayoutSize());
        itsImage = Render(LayoutSize());
    }
    QPainter p(this);
    const double scale = DrawScale();
    if (scale == 1.0) {
        p.drawImage(0, 0, itsImage);
        return;
    }
    // Smaller than its least layout: the whole picture, smaller.
    p.fillRect(rect(), LiveDataBGColor());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image keeps its aspect ratio, so the fill shows along the side the scaled image does not
    // reach.
    p.drawImage(QRectF(0, 0, itsImage.width() * scale, itsImage.height() * scale), itsImage);
}

void CHubLoadView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Tips must follow the layout, because they hold its rectangles.
    ApplyLayout(LayoutSize());
    RebuildTips();
    itsImage = Render(LayoutSize());
}

bool CHubLoadView::event(QEvent* event) {
    // Tip areas are in layout pixels, which a window smaller than the least
    // layout shows smaller.
    if (AnswerToolTip(this, event, [this](QPoint p) {
            // For example, at scale 0.5 a mouse point (100, 40) looks up the tip at (200, 80).
            const double scale = DrawScale();
            return TipAt(static_cast<int>(p.x() / scale), static_cast<int>(p.y() / scale));
        }))
        return true;
    return QWidget::event(event);
}

void CHubLoadView::PrintTo(QPrinter* printer) {
    // Rendered at the window's size, but at least 622x424.
    const QImage image = Render(size().expandedTo(QSize(622, 424)));
    QPainter p(printer);
    const QRect page = p.viewport();
    // The viewport shrinks to the image's aspect ratio and the window maps image pixels onto it.
    // For example, a 2000x3000 page and a 622x424 image give a viewport of 2000x1363.
    const QSize scaled = image.size().scaled(page.size(), Qt::KeepAspectRatio);
    p.setViewport(page.x(), page.y(), scaled.width(), scaled.height());
    p.setWindow(image.rect());
    p.drawImage(0, 0, image);
}

// ---- notifications ----

void CHubLoadView::AfterChange() {
    // Each notification that changes the document ends here: icon, redraw, then the main frame's
    // commands.
    SetStateIcon();
    // A change of the document ends or starts an exchange: the activity
    // icon goes back to idle until the next SNMP event, so a poll that
    // ended in a time-out does not show one for good.
    itsSnmpIcon = SnmpIcon::Idle;
    Redraw();
    if (itsMainFrame) itsMainFrame->UpdateCommandUI();
}

void CHubLoadView::NotifyChart() {
    if (!itsHistoryFrame) return;
    if (auto* chart = qobject_cast<CLoadHistoryView*>(itsHistoryFrame->widget())) chart->OnSamplesChanged();
}

void CHubLoadView::NotifyChartSelection() {
    if (!itsHistoryFrame) return;
    if (auto* chart = qobject_cast<CLoadHistoryView*>(itsHistoryFrame->widget())) chart->OnLoadSelected();
}

void CHubLoadView::OnDocumentChanged(int what) {
    switch (what) {
    case PollingSession:
        // A new session can change slots, ports and segments, so everything is rebuilt in the
        // order OnInitialUpdate uses.
        BuildHistograms();
        ApplyLayout(LayoutSize());
        SetBarValues();
        RebuildTips();
        NotifyChart();
        break;
    case PollingLoad:
        // A new load changes only values and tips; the histograms and layout stay.
        SetBarValues();
        itsFirstLoadFlag = false;
        RebuildTips();
        NotifyChart();
        if (m_pAnimationControlDlg) m_pAnimationControlDlg->OnSamplesChanged();
        break;
    case Moving:
        SetBarValues();
        RebuildTips();
        if (m_pDisplayMovesDlg) m_pDisplayMovesDlg->UpdateMoves();
        // The newest sample is selected again.
        NotifyChartSelection();
        break;
    case NewLoadSelected:
        SetBarValues();
        RebuildTips();
        NotifyChartSelection();
        break;
    case AbortingPollingSession: return;  // nothing, not even a redraw
    case Idle:
    case AbortingPollingLoad:
    case AbortingMoving: break;
    // Unknown values return before AfterChange, so nothing is redrawn.
    default: return;  // no such change
    }
    AfterChange();
}

void CHubLoadView::OnSchedulerMessage(int secondsLeft) {
    m_secondsTilSample = secondsLeft;
    Redraw();
}

void CHubLoadView::OnSnmpEvent(int event, int retry) {
    const std::optional<SnmpIcon> icon = SnmpIconFor(event, retry);
    // An event with no icon changes nothing and does not redraw.
    if (!icon) return;
    itsSnmpIcon = *icon;
    Redraw();
}

void CHubLoadView::OnConfirmMoves() {
    // Only one confirmation dialog exists at a time; a second request is ignored.
    if (itsConfirmDlg) return;
    // The document's current sample is the newest, selected when the poll
    // completed; it stays in memory until the confirmation is over.
    itsConfirmDlg = new CConfirmMovesDlg(&itsDoc->GetSessionDataRecord(), itsDoc->GetViewLoad(), itsDoc.get(),
                                         DialogParent());
    itsConfirmDlg->Create();
    AfterChange();
}

void CHubLoadView::OnConfirmClosed() {
    // The answer may come from the dialog's own button handler: it goes
    // once that has returned.
    if (CConfirmMovesDlg* dlg = itsConfirmDlg.data()) {
        // The pointer is cleared first, so a repeated close or a new OnConfirmMoves finds no
        // dialog.
        itsConfirmDlg = nullptr;
        dlg->hide();
        dlg->deleteLater();
    }
    AfterChange();
}

bool CHubLoadView::ShowFailure(const std::string& text) {
    const int32_t now = static_cast<int32_t>(itsClock());
    // The first time is set only when a run starts. For example, failures at t = 100 and t = 130
    // give first 100, last 130 and count 2.
    if (itsFailures.count++ == 0) itsFailures.first = now;
    itsFailures.last = now;
    itsFailures.reason = FailureReason(text);
    if (itsMainFrame) itsMainFrame->UpdateCommandUI();
    // While a box is up, a failure is only counted, logged and shown in the state line.
    if (itsFailureBoxUp) {
        if (CLog* log = itsDoc->GetSessionLog())
            log->Logf(0, "Not shown while a message is up: failure %u", itsFailures.count);
        Redraw();
        return true;
    }
    Redraw();
    // The box's own loop keeps the scheduler running: the failures that come
    // meanwhile land above, instead of opening a box inside this one.
    itsFailureBoxUp = true;
    // The box runs its own event loop, during which the view may be deleted; in that case no
    // member is touched afterwards.
    const QPointer<CHubLoadView> self(this);
    VxMessageBox(text, "", BoxIcon::Exclamation, BoxButtons::Ok);
    if (!self) return true;
    itsFailureBoxUp = false;
    return true;
}

void CHubLoadView::OnPollDone(const PollOutcome& outcome) {
    // A poll the hub answered ends the run of failures; an interrupted one
    // or one the data file refused says nothing about the hub.
    switch (outcome.result) {
    case PollResult::Sampled:
    case PollResult::TooShort:
    case PollResult::Restarted: break;
    default: return;
    }
    // Nothing to clear means no redraw.
    if (itsFailures.count == 0) return;
    itsFailures = FailureRun{};
    Redraw();
    if (itsMainFrame) itsMainFrame->UpdateCommandUI();
}

std::string CHubLoadView::StateLine() const {
    if (itsFailures.count == 0) return itsStateString;
    // For example, the state text followed by " - " and the run's description.
    return itsStateString + " - " + FailureRunText(itsFailures);
}

bool CHubLoadView::OnCloseRequest() {
    // Returns true only when the frame can close at once; otherwise the close waits for
    // CloseWhenIdle.
    if (itsDoc->CanCloseFrame() && itsDoc->CanDestroy()) return true;
    // itsClosePending is never cleared, so every later request is refused quietly while the first
    // one waits.
    if (itsClosePending) return false;
    itsClosePending = true;
    // No poll starts after this one.
    itsDoc->SetPollingMode(Manual);
    const DocStateType state = itsDoc->GetDocState();
    const std::string text = CloseWhenIdleText(state);
    if (CLog* log = itsDoc->GetSessionLog()) log->Logf(0, "Window close asked: %s", text.c_str());
    const QPointer<CHubLoadView> self(this);
    if (!text.empty()) VxMessageBox(text, "", BoxIcon::Information, BoxButtons::Ok);
    // The view may have gone during the message box's loop.
    if (!self) return false;
    // Cancelling the confirmation ends it, so the document can become idle.
    if (CConfirmMovesDlg* confirm = itsConfirmDlg.data()) confirm->m_cancelButton->click();
    CloseWhenIdle();
    return false;
}

void CHubLoadView::CloseWhenIdle() {
    // Checked on a short timer rather than on the document's notes: the
    // worker lets go of the document (CanDestroy) after its last note.
    auto* timer = new QTimer(this);
    // The timer is a child of the view, so it is deleted with the view if the view goes first.
    connect(timer, &QTimer::timeout, this, [this, timer] {
        if (!itsDoc->CanCloseFrame() || !itsDoc->CanDestroy()) return;
        timer->stop();
        timer->deleteLater();
        if (CChildFrame* frame = CChildFrame::Of(this)) frame->close();
    });
    timer->start(20);
}

void CHubLoadView::OnDocumentClosed() {
    // The frame goes once the worker has let go of the document.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        if (!itsDoc->CanDestroy()) return;
        timer->stop();
        // The frame is deleted later rather than closed, so the deletion does not happen inside
        // the timer's own slot.
        if (CChildFrame* frame = CChildFrame::Of(this)) frame->deleteLater();
    });
    timer->start(20);
}

// ---- companions ----

void CHubLoadView::OnNewLoadSelected() {
    SetBarValues();
    RebuildTips();
    AfterChange();
    NotifyChartSelection();
}

void CHubLoadView::Select(int64_t sample) {
    // Without a load there is nothing to select.
    if (!itsDoc->IsLoadValid()) return;
    itsDoc->SelectLoad(sample);
    OnNewLoadSelected();
}

void CHubLoadView::OnViewFirst() { Select(1); }

void CHubLoadView::OnViewNext() { Select(static_cast<int64_t>(itsDoc->WhichLoadSelected()) + 1); }

void CHubLoadView::OnModelessGoodbye(QWidget* companion) {
    // Companion windows are only hidden here; the destructor deletes them.
    if (companion) companion->hide();
    if (itsMainFrame) itsMainFrame->UpdateCommandUI();
}

CChildFrame* CHubLoadView::Frame() const { return CChildFrame::Of(this); }

std::string CHubLoadView::DocumentTitle() const {
    // The frame's title is preferred, and the document's title is used when there is no frame.
    if (CChildFrame* frame = CChildFrame::Of(this)) return frame->windowTitle().toStdString();
    return itsDoc->GetTitle();
}
