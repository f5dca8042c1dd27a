/*
 * Reads a history line by line and rebuilds it with each column escaped and the tab separators
 * written back unchanged.
 */
#include "cli/move_text.h"

#include <string_view>

#include "cli/text_escape.h"

std::string MoveHistoryText(std::istream& in) {
    std::string out;
    std::string line;
    while (std::getline(in, line)) {
        // A CRLF line loses its CR before escaping could show it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Tabs separate the history's columns: kept, and only they.
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            // E.g. "a\tb" gives "a", a tab, then "b"; the last column runs to npos.
            out += EscapeText(std::string_view(line).substr(start, tab == std::string::npos ? tab : tab - start));
            if (tab == std::string::npos) break;
            out += '\t';
            start = tab + 1;
        }
        out += '\n';
    }
    return out;
}
