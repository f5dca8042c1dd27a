/*
 * Splits a log's lines into printed pages: 49 lines on the first page, 50 on each later one.
 */
#include "session/PrintPages.h"

size_t LogPrintPageCount(size_t lines) {
    if (lines <= kLogLinesFirstPage) return 1;
    const size_t rest = lines - kLogLinesFirstPage;
    // For 100 lines, 51 are left after page one, which rounds up to 2 more pages, 3 in all.
    return 1 + (rest + kLogLinesPerPage - 1) / kLogLinesPerPage;
}

LogPrintRange LogPrintPage(size_t page, size_t lines) {
    const size_t first = page == 0 ? 0 : kLogLinesFirstPage + (page - 1) * kLogLinesPerPage;
    if (first >= lines) return {lines, 0};
    const size_t room = page == 0 ? kLogLinesFirstPage : kLogLinesPerPage;
    const size_t left = lines - first;
    return {first, left < room ? left : room};
}
