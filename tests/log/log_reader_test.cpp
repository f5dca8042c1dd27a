/*
 * Tests the reader side of the log format, where each line is a level, a blank and text.
 * parse_log_line takes a level of 0 to 19 written with one or two digits as it is, reads any other
 * leading number as level 0, and keeps text without a leading number whole at level 0.
 * read_log_entry pulls such entries from a FILE* and skips empty lines. read_log_top_items lists
 * the level-0 lines with the byte offset where their nested lines begin, and read_log_nested turns
 * the lines from such an offset into a tree, padding skipped levels with "(No text)" nodes.
 */
#include "log/LogReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "log/Log.h"
#include "log_fixture.h"

using logtest::LogFixture;

namespace {

TEST(LogReader, ParsesLevelAndText) {
    struct Case {
        const char* line;
        int level;
        const char* text;
    };
    // Out-of-range, negative, three-digit and overflowing numbers are still removed from the text
    // but read as level 0; only one separating blank is dropped, and a digit run needs no blank
    // after it, as "4x" shows.
    const Case cases[] = {
        {"0 Log started", 0, "Log started"},
        {"3 nested text", 3, "nested text"},
        {"19 deepest", 19, "deepest"},
        {"07 two digits", 7, "two digits"},
        {"20 above the deepest", 0, "above the deepest"},
        {"25 shown at the top", 0, "shown at the top"},
        {"-1 negative", 0, "negative"},
        {"007 three digits are out of range", 0, "three digits are out of range"},
        {"99999999999999999999999 no overflow", 0, "no overflow"},
        {"5", 5, ""},   // ends right after its level
        {"5 ", 5, ""},
        {"2  two blanks", 2, " two blanks"},
        {"no level field", 0, "no level field"},
        {"4x", 4, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LogEntry e = parse_log_line(c.line);
        EXPECT_EQ(e.level, c.level);
        EXPECT_EQ(e.text, c.text);
    }
}

// Keeps the open FILE* in a member so that TearDown closes it before the base class removes the
// directory.
class LogFileFixture : public LogFixture {
protected:
    // Writes `content` as a file and opens it for reading.
    std::FILE* open_file(const std::string& content) {
        // Every call writes the same read.log, replacing what it held; a caller that opens a
        // second file must close the first handle itself, as the expansion test does.
        std::string p = path("read.log");
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        file = std::fopen(p.c_str(), "rb");
        return file;
    }
    void TearDown() override {
        if (file) std::fclose(file);
        LogFixture::TearDown();
    }
    std::FILE* file = nullptr;
};

TEST_F(LogFileFixture, ReadsWholeLinesSkipsEmptyOnesAndStripsCr) {
    std::string longer(10000, 'y');
    // The CR before each LF is stripped, the empty line and the line holding only a CR are
    // skipped, the 10000-character line comes back whole, a bare level reads as empty text and the
    // last line needs no newline.
    open_file("0 first\r\n\n\r\n1 " + longer + "\n3\n0 last");
    std::vector<LogEntry> entries;
    LogEntry e;
    while (read_log_entry(file, &e)) entries.push_back(e);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].text, "first");
    EXPECT_EQ(entries[1].level, 1);
    EXPECT_EQ(entries[1].text, longer);
    EXPECT_EQ(entries[2].level, 3);
    EXPECT_EQ(entries[2].text, "");
    EXPECT_EQ(entries[3].text, "last");
}

TEST_F(LogFileFixture, TopItemsCarryTheOffsetOfTheirNestedLines) {
    // The file starts with a nested line, so a filler item with offset 0 stands for it. The first
    // line is 22 bytes and "0 a\n" 4 more, so a's nested lines begin at 26. b has nothing nested
    // because a level of 25 reads as a top line, which becomes the fourth item.
    open_file("2 before any top line\n0 a\n1 a.1\n\n0 b\n25 read as top\n");
    auto items = read_log_top_items(file);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].text, "(No text)");
    EXPECT_EQ(items[0].nested_offset, 0u);
    EXPECT_TRUE(items[0].has_nested);
    EXPECT_EQ(items[1].text, "a");
    EXPECT_EQ(items[1].nested_offset, 26u);
    EXPECT_TRUE(items[1].has_nested);
    EXPECT_EQ(items[2].text, "b");
    EXPECT_FALSE(items[2].has_nested);
    EXPECT_EQ(items[3].text, "read as top");

    // The filler item reads from the start of the file, up to the first top line.
    auto nodes = read_log_nested(file, items[0].nested_offset);
    // From offset 0 the level-2 line sits under a filler for its missing level 1, and reading
    // stops at the first top line, "0 a".
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].text, "(No text)");
    ASSERT_EQ(nodes[0].children.size(), 1u);
    EXPECT_EQ(nodes[0].children[0].text, "before any top line");
}

// Renders a tree one node a line, two blanks per depth.
void render(const std::vector<LogTreeNode>& nodes, int depth, std::string* out) {
    // Children are rendered right after their parent, so the string shows the tree in reading
    // order; depth 2 indents by four blanks.
    for (const auto& n : nodes) {
        *out += std::string(2 * depth, ' ') + n.text + "\n";
        render(n.children, depth + 1, out);
    }
}

TEST_F(LogFileFixture, ExpansionFillsSkippedLevels) {
    struct Case {
        const char* name;
        const char* nested;
        const char* tree;
    };
    // Each nested text sits after a "0 top" head and before "0 following" and a level-1 line.
    // Reading starts at head.size(), 6 bytes, and must stop at the next top line, so "not ours"
    // never appears. A line of level 25 also reads as top and ends the group, and a first line at
    // level 3 gets two filler parents.
    const Case cases[] = {
        {"levels 1 2 2 1 3", "1 p\n2 p.a\n2 p.b\n1 q\n3 q..a\n",
         "p\n  p.a\n  p.b\nq\n  (No text)\n    q..a\n"},
        {"starts deep", "3 deep\n1 up\n", "(No text)\n  (No text)\n    deep\nup\n"},
        {"back up two levels, then down again", "1 a\n2 b\n3 c\n1 d\n2 e\n",
         "a\n  b\n    c\nd\n  e\n"},
        {"a level of 25 ends the group", "1 a\n25 other\n1 b\n", "a\n"},
        {"nothing nested", "0 next\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string head = "0 top\n";
        open_file(head + c.nested + "0 following\n1 not ours\n");
        std::string tree;
        render(read_log_nested(file, head.size()), 0, &tree);
        EXPECT_EQ(tree, c.tree);
        // open_file overwrites the member without closing it, so each case's handle is closed here
        // before the next case opens the file again.
        std::fclose(file);
        file = nullptr;
    }
}

TEST_F(LogFileFixture, LiveLogReadBackThroughItsItems) {
    auto log = make_log();
    log->OpenLogDocument();
    // Writes first, second and third at level 0, with levels 1, 2, 2, 1, 3 nested under second and
    // the level reset before third.
    for (const char* name : {"first", "second", "third"}) {
        log->AddLogEntry(name, 0);
        if (std::string(name) == "second") {
            for (int level : {1, 2, 2, 1, 3}) {
                log->ResumeLogLevel(level);
                log->AddLogEntry(("at " + std::to_string(level)).c_str(), 0);
            }
            log->ResetLogLevel();
        }
    }
    std::vector<LogTopItem> items;
    ASSERT_TRUE(load_log_file(log->GetFilePath(), &items));
    // Four items: the start line plus the three entries. Only second has nested lines, and its
    // level-3 entry gets a filler for the skipped level 2.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_FALSE(items[1].has_nested);
    EXPECT_TRUE(items[2].has_nested);
    std::string tree;
    render(log->ExpandLogItem(items[2].nested_offset), 0, &tree);
    EXPECT_EQ(tree, "at 1\n  at 2\n  at 2\nat 1\n  (No text)\n    at 3\n");

    // A file that does not exist makes load_log_file return false.
    EXPECT_FALSE(load_log_file(path("absent.log"), &items));
}

}  // namespace
