// A small self-drawing bar chart: a fixed number of cells, each showing one
// value as a bar, with scale lines, optional peaks behind the bars, a colour
// by value range and a checked pattern that marks single cells. The hub
// view draws its port and segment loads with it.
#pragma once
#include <QColor>
#include <cstdint>
#include <vector>

#include "session/ViewRect.h"

class QPainter;

class CHistogram {
public:
    enum Orientation { Horizontal = 0, Vertical = 1 };

    // `hatches` (num_values entries, or null): a non-zero entry marks the
    // cell. The arrays are copied.
    CHistogram(uint32_t range, int numDivisions, int numValues, const int* hatches, int numRanges,
               const uint32_t* rangeMaxima, const QColor* rangeColors, bool trackMax, bool horizontal);

    void SetRect(const VxRect& rect);
    // The inner area: the rectangle shrunk by 2 on every side.
    VxRect GetRect() const;
    // The area of one cell (also its tool-tip area).
    VxRect GetRect(int cell) const;
    void SetValues(int numValues, const uint32_t* values);
    void ResetMax();
    void SetRanges(int numRanges, const uint32_t* rangeMaxima);
    void SetRange(uint32_t range);
    void SetNumDivisions(int divisions);
    uint32_t GetValue(int cell) const;
    uint32_t GetMax(int cell) const;
    int GetNumValues() const { return itsNumValues; }
    bool TracksMax() const { return itsTrackMaxFlag != 0; }
    void Draw(QPainter& painter) const;

private:
    VxRect itsRect;
    int itsCellWidth = 0;
    int itsCellLength = 0;
    int itsCellStart = 0;
    int itsCellCount = 0;  // cells with room to be drawn: 0 until SetRect, or when it leaves none
    Orientation itsOrientation;
    int itsTrackMaxFlag;
    uint32_t itsRange;
    int itsNumDivisions;
    int itsNumValues;
    std::vector<uint32_t> itsValues;
    std::vector<uint32_t> itsMaxValues;  // empty when peaks are not kept
    std::vector<int> itsHatches;         // empty when no cell is marked
    int itsNumRanges;
    std::vector<uint32_t> itsRangeMaxima;
    std::vector<QColor> itsRangeColors;
};
