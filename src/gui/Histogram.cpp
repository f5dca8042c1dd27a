// Placeholder until the drawing lands: stores and answers, draws nothing.
#include "gui/Histogram.h"

CHistogram::CHistogram(uint32_t range, int numDivisions, int numValues, const int* hatches, int numRanges,
                       const uint32_t* rangeMaxima, const QColor* rangeColors, bool trackMax, bool horizontal)
    : itsOrientation(horizontal ? Horizontal : Vertical),
      itsTrackMaxFlag(trackMax),
      itsRange(range),
      itsNumDivisions(numDivisions),
      itsNumValues(numValues),
      itsValues(numValues, 0),
      itsNumRanges(numRanges),
      itsRangeMaxima(rangeMaxima, rangeMaxima + numRanges),
      itsRangeColors(rangeColors, rangeColors + numRanges) {
    if (trackMax) itsMaxValues.assign(numValues, 0);
    if (hatches) itsHatches.assign(hatches, hatches + numValues);
}
void CHistogram::SetRect(const VxRect& rect) { itsRect = rect; }
VxRect CHistogram::GetRect() const { return {itsRect.left + 2, itsRect.top + 2, itsRect.right - 2, itsRect.bottom - 2}; }
VxRect CHistogram::GetRect(int) const { return GetRect(); }
void CHistogram::SetValues(int, const uint32_t* values) { itsValues.assign(values, values + itsNumValues); }
void CHistogram::ResetMax() {}
void CHistogram::SetRanges(int, const uint32_t* m) { itsRangeMaxima.assign(m, m + itsNumRanges); }
void CHistogram::SetRange(uint32_t range) { itsRange = range; }
void CHistogram::SetNumDivisions(int d) { itsNumDivisions = d; }
uint32_t CHistogram::GetValue(int cell) const { return itsValues[cell]; }
uint32_t CHistogram::GetMax(int cell) const { return itsMaxValues.empty() ? 0 : itsMaxValues[cell]; }
void CHistogram::Draw(QPainter&) const {}
