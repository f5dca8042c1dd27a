// Pagination of a printed log: the first page holds 49 lines, every other
// page 50. A print job has at least one page.
#pragma once
#include <cstddef>

struct LogPrintRange {
    size_t first;  // index of the page's first line
    size_t count;  // lines on the page
};

inline constexpr size_t kLogLinesFirstPage = 49;
inline constexpr size_t kLogLinesPerPage = 50;

size_t LogPrintPageCount(size_t lines);
// Lines of page `page` (0-based) of a job of `lines` lines; empty past the
// end.
LogPrintRange LogPrintPage(size_t page, size_t lines);
