// Reading a log file back as a tree, without widgets: the top-level items of
// a file, and the nested entries of one item on demand.
//
// A log file is received data: any bytes give a result, never a crash. Lines
// are read whole whatever their length; CR and LF are stripped; an empty line
// is skipped; a level outside 0..19 (negative, more than two digits, above
// 19) reads as 0; a line that ends right after its level has empty text.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Text of the items that fill a gap in the nesting.
inline constexpr const char* kLogNoText = "(No text)";

struct LogEntry {
    int level = 0;
    std::string text;
};

struct LogTopItem {
    std::string text;
    // File position just after the item's line, where its nested lines
    // begin; 0 for the "(No text)" item made for nested lines that precede
    // every top-level line.
    uint64_t nested_offset = 0;
    // The item has nested lines (a tree shows an expandable placeholder).
    bool has_nested = false;
};

struct LogTreeNode {
    std::string text;
    std::vector<LogTreeNode> children;
};

// Parses one line without its line ending.
LogEntry parse_log_line(std::string_view line);

// Reads the next non-empty line from `file`; false at the end of the file.
bool read_log_entry(std::FILE* file, LogEntry* entry);

// Reads every line from the file's current position: a level-0 line makes a
// top-level item; deeper lines mark the current item as having nested lines
// (a "(No text)" item first if there is none yet).
std::vector<LogTopItem> read_log_top_items(std::FILE* file);

// Reads the nested lines that start at `nested_offset`, up to the end of the
// file or the next line of level 0, into a tree: a line of level L is a child
// of the latest line of level L - 1 (or of the expanded item for L = 1), and
// a level skipped on the way down is filled with "(No text)" items.
std::vector<LogTreeNode> read_log_nested(std::FILE* file, uint64_t nested_offset);

// Whole-file helpers for a log opened from disk; false when the file cannot
// be opened for reading.
bool load_log_file(const std::string& path, std::vector<LogTopItem>* items);
bool expand_log_file_item(const std::string& path, uint64_t nested_offset,
                          std::vector<LogTreeNode>* nodes);
