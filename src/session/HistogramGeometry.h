// Geometry and colour rules of a histogram: where its cells, bars and scale
// lines go inside its rectangle, and which colour range a value falls in.
// Rectangles exclude their right and bottom edges.
//
// Every function here is total: a rectangle too small for the frame, no
// cells, a range of 0 or no colour ranges give empty or zero results, never a
// negative size, a division by zero or an index out of bounds. Values come
// from samples, played-back files included, and may be anything.
#pragma once
#include <cstdint>
#include <vector>

#include "session/ViewRect.h"

// The cell geometry computed from the histogram's rectangle.
struct HistCells {
    int32_t count = 0;   // cells that can be drawn: 0 when there is no room
    int32_t width = 0;   // across the bars
    int32_t length = 0;  // room for a bar along its growth
    int32_t start = 0;   // coordinate where cell 0 starts
};

// One scale line: `offset` pixels from where the bars start, labelled `label`.
struct HistScaleLine {
    int32_t offset;
    int32_t label;
};

// The rectangle shrunk by the 2-pixel frame on every side; empty when the
// rectangle leaves no room inside its frame.
VxRect HistInnerRect(const VxRect& rect);

// Cells side by side (horizontal) or stacked (vertical), centred in the inner
// area with the remainder split between both ends. A rectangle with no room
// inside its frame, or no cells, gives all zeros.
HistCells HistCellGeometry(const VxRect& rect, int32_t numCells, bool horizontal);

// The area of `cell`: neighbours overlap by one pixel and cell 0 reaches one
// pixel further back, so every bar's outline is shared with the next one.
// Empty for a cell outside the geometry's count or cells narrower than a
// pixel.
VxRect HistCellRect(const VxRect& rect, const HistCells& cells, int32_t cell, bool horizontal);

// Pixels of a bar for `value` on a full length of `range`: a value at or
// above the range fills the length. Exact for every 32-bit value and range;
// a negative length gives 0.
int32_t HistBarLength(uint32_t value, uint32_t range, int32_t cellLength);

// The bar of `barLength` pixels in `cellRect`: a standing bar rises from one
// pixel below the cell's bottom, a lying bar grows from one pixel left of the
// cell's left. That outside pixel is covered by the frame, so a bar is at
// least one pixel long inside the cell: a zero load still shows as a line.
VxRect HistBarRect(const VxRect& cellRect, int32_t barLength, bool horizontal);

// The first range whose (inclusive) maximum is at least `value`; a value
// above every maximum takes the last range. -1 only when there is no range.
int32_t HistRangeIndex(uint32_t value, const uint32_t* maxima, int32_t numRanges);

// The scale lines along a bar length of `cellLength` split into `divisions`:
// one every length / divisions pixels while short of the far end, labelled
// 10, 20, ... whatever the number of divisions. None for one division or
// fewer, nor when the divisions are finer than a pixel.
std::vector<HistScaleLine> HistScaleLines(int32_t cellLength, int32_t divisions);
