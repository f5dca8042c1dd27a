#include "gui/Histogram.h"

#include <QBitmap>
#include <QBrush>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QString>
#include <algorithm>
#include <cassert>
#include <qdrawutil.h>

#include "gui/QtRect.h"
#include "session/HistogramGeometry.h"

namespace {

// The rows of the pattern that marks a cell, most significant bit leftmost:
// pairs of coloured and black pixels that swap from row to row.
constexpr uchar kMarkRows[8] = {0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC};

// Outline and fill `r` with the painter's pen and brush, covering exactly its
// pixels. This is the one place where the rectangles meet QPainter's
// outlines: a one-pixel outline of a QRect runs along right() + 1 and
// bottom() + 1, one pixel beyond the area, so the outlined QRect is one pixel
// smaller on both.
void DrawBox(QPainter& painter, const VxRect& r) {
    if (r.IsEmpty())
        return;
    const QRect area = ToQRect(r);
    if (painter.pen().style() == Qt::NoPen) {
        painter.drawRect(area);
    } else if (area.width() == 1 || area.height() == 1) {
        // No room inside: the outline is all there is.
        painter.drawLine(area.topLeft(), area.bottomRight());
    } else {
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
}

// The classic colours of a sunken edge, the same on screen, printer and
// screenshots whatever the desktop's theme: dark grey and white outside,
// black and light grey inside.
QPalette EdgePalette() {
    QPalette palette;
    palette.setColor(QPalette::Dark, QColor(128, 128, 128));
    palette.setColor(QPalette::Light, QColor(255, 255, 255));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    palette.setColor(QPalette::Midlight, QColor(223, 223, 223));
    return palette;
}

// QBitmap::fromData reads the least significant bit first unless told
// otherwise, which would mirror every row.
QBitmap MarkPattern() { return QBitmap::fromData(QSize(8, 8), kMarkRows, QImage::Format_Mono); }

QPen OnePixelPen(const QColor& colour) { return QPen(colour, 1); }

}  // namespace

CHistogram::CHistogram(uint32_t range, int numDivisions, int numValues, const int* hatches, int numRanges,
                       const uint32_t* rangeMaxima, const QColor* rangeColors, bool trackMax, bool horizontal)
    : itsOrientation(horizontal ? Horizontal : Vertical),
      itsTrackMaxFlag(trackMax ? 1 : 0),
      itsRange(range),
      itsNumDivisions(numDivisions),
      itsNumValues(std::max(numValues, 0)),
      itsValues(static_cast<size_t>(itsNumValues), 0u),
      itsNumRanges(0) {
    assert(range > 0);
    assert(numDivisions >= 1);
    assert(numValues > 0);
    assert(numRanges >= 0 && numRanges <= 10);
    assert(numRanges == 0 || (rangeMaxima != nullptr && rangeColors != nullptr));
    if (trackMax)
        itsMaxValues = itsValues;
    if (hatches != nullptr)
        itsHatches.assign(hatches, hatches + itsNumValues);
    // Without both arrays there is no range to choose; the bars are then
    // outlined only.
    if (numRanges > 0 && rangeMaxima != nullptr && rangeColors != nullptr) {
        itsNumRanges = numRanges;
        itsRangeMaxima.assign(rangeMaxima, rangeMaxima + numRanges);
        itsRangeColors.assign(rangeColors, rangeColors + numRanges);
    }
}

void CHistogram::SetRect(const VxRect& rect) {
    itsRect = rect;
    const HistCells cells = HistCellGeometry(rect, itsNumValues, itsOrientation == Horizontal);
    itsCellWidth = cells.width;
    itsCellLength = cells.length;
    itsCellStart = cells.start;
    itsCellCount = cells.count;
}

VxRect CHistogram::GetRect() const { return HistInnerRect(itsRect); }

VxRect CHistogram::GetRect(int cell) const {
    assert(cell >= 0 && cell < itsNumValues);
    const HistCells cells{itsCellCount, itsCellWidth, itsCellLength, itsCellStart};
    return HistCellRect(itsRect, cells, cell, itsOrientation == Horizontal);
}

void CHistogram::SetValues(int numValues, const uint32_t* values) {
    assert(numValues == itsNumValues && values != nullptr);
    if (values == nullptr)
        return;
    const int n = std::clamp(numValues, 0, itsNumValues);
    std::copy(values, values + n, itsValues.begin());
    if (!itsMaxValues.empty())
        for (int i = 0; i < n; ++i)
            itsMaxValues[i] = std::max(itsMaxValues[i], itsValues[i]);
}

void CHistogram::ResetMax() {
    if (!itsMaxValues.empty())
        itsMaxValues = itsValues;
}

void CHistogram::SetRanges(int numRanges, const uint32_t* rangeMaxima) {
    assert(numRanges == itsNumRanges && rangeMaxima != nullptr);
    if (rangeMaxima == nullptr)
        return;
    const int n = std::clamp(numRanges, 0, itsNumRanges);
    std::copy(rangeMaxima, rangeMaxima + n, itsRangeMaxima.begin());
}

void CHistogram::SetRange(uint32_t range) {
    assert(range > 0);
    itsRange = range;
}

void CHistogram::SetNumDivisions(int divisions) {
    assert(divisions >= 1);
    itsNumDivisions = divisions;
}

uint32_t CHistogram::GetValue(int cell) const {
    assert(cell >= 0 && cell < itsNumValues);
    if (cell < 0 || cell >= itsNumValues)
        return 0;
    return itsValues[cell];
}

uint32_t CHistogram::GetMax(int cell) const {
    assert(cell >= 0 && cell < itsNumValues);
    assert(!itsMaxValues.empty());
    if (cell < 0 || cell >= itsNumValues)
        return 0;
    // Without peaks the value is the highest there is to tell.
    return itsMaxValues.empty() ? itsValues[cell] : itsMaxValues[cell];
}

void CHistogram::Draw(QPainter& painter) const {
    if (itsRect.IsEmpty() || HistInnerRect(itsRect).IsEmpty())
        return;
    const bool horizontal = itsOrientation == Horizontal;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);

    painter.setBrush(QColor(255, 255, 255));
    DrawBox(painter, itsRect);

    painter.setPen(OnePixelPen(Qt::black));
    const std::vector<HistScaleLine> scale = HistScaleLines(itsCellLength, itsNumDivisions);
    for (const HistScaleLine& line : scale) {
        if (horizontal) {
            const int y = itsRect.bottom - 2 - line.offset;
            painter.drawLine(itsRect.left, y, itsRect.right - 1, y);
        } else {
            const int x = itsRect.left + 2 + line.offset;
            painter.drawLine(x, itsRect.top, x, itsRect.bottom - 1);
        }
    }

    if (!itsMaxValues.empty()) {
        painter.setPen(OnePixelPen(QColor(127, 127, 127)));
        painter.setBrush(QColor(192, 192, 192));
        for (int i = 0; i < itsNumValues; ++i)
            if (itsValues[i] < itsMaxValues[i])
                DrawBox(painter, HistBarRect(GetRect(i), HistBarLength(itsMaxValues[i], itsRange, itsCellLength),
                                             horizontal));
    }

    // A marked cell's clear bits show the background, black; the pattern
    // lines up with the image's origin whatever the cell's position.
    painter.setPen(OnePixelPen(Qt::black));
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(QColor(0, 0, 0));
    painter.setBrushOrigin(0, 0);
    const QBitmap mark = MarkPattern();
    for (int i = 0; i < itsNumValues; ++i) {
        const int32_t r = HistRangeIndex(itsValues[i], itsRangeMaxima.data(), itsNumRanges);
        const bool marked = !itsHatches.empty() && itsHatches[i] != 0;
        if (r < 0)
            painter.setBrush(Qt::NoBrush);
        else if (marked)
            painter.setBrush(QBrush(itsRangeColors[r], mark));
        else
            painter.setBrush(itsRangeColors[r]);
        DrawBox(painter, HistBarRect(GetRect(i), HistBarLength(itsValues[i], itsRange, itsCellLength), horizontal));
    }

    // The labels go over the bars, which hid them ("10" and "20" under tall
    // red bars), and only where the widest fits: a one-port slot cut
    // "90" ... "20" to "9" ... "2", which read as other numbers.
    if (horizontal && !scale.empty()) {
        const QFontMetrics fm = painter.fontMetrics();
        const int room = itsRect.right - 2 - (itsRect.left + 5);
        int widest = 0;
        for (const HistScaleLine& line : scale)
            widest = std::max(widest, fm.horizontalAdvance(QString::number(line.label)));
        if (widest <= room) {
            // Black glyphs alone: the bars' opaque black background would
            // box them in.
            painter.setBackgroundMode(Qt::TransparentMode);
            painter.setClipRect(ToQRect(itsRect), Qt::IntersectClip);
            painter.setPen(Qt::black);
            // Lines much closer than a digit is high get every second
            // (third...) label, so that none is written across another; a
            // little overlap of neighbours is kept (ten lines 10 pixels
            // apart are all labelled).
            const int digits = fm.tightBoundingRect("0123456789").height() * 3 / 4;
            const int spacing = std::max(1, scale.size() > 1 ? scale[1].offset - scale[0].offset : digits);
            const int every = std::max(1, (digits + spacing - 1) / spacing);
            for (size_t i = 0; i < scale.size(); ++i)
                if ((i + 1) % static_cast<size_t>(every) == 0)
                    painter.drawText(QPoint(itsRect.left + 5, itsRect.bottom - 2 - scale[i].offset),
                                     QString::number(scale[i].label));
        }
    }

    qDrawWinPanel(&painter, ToQRect(itsRect), EdgePalette(), true, nullptr);
    painter.restore();
}
