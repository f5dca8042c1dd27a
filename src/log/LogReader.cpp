#include "log/LogReader.h"

#include <sys/types.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kMaxReadLevel = 19;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct LineBuffer {
    char* data = nullptr;
    size_t capacity = 0;
    ~LineBuffer() { std::free(data); }
};

}  // namespace

LogEntry parse_log_line(std::string_view line) {
    LogEntry entry;
    size_t pos = 0;
    bool negative = false;
    if (pos < line.size() && line[pos] == '-' && pos + 1 < line.size() && line[pos + 1] >= '0' &&
        line[pos + 1] <= '9') {
        negative = true;
        ++pos;
    }
    size_t digits_begin = pos;
    int value = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
        // Only two digits can make a valid level; more are out of range and
        // are not accumulated, so no length of digits can overflow.
        if (pos - digits_begin < 2) value = value * 10 + (line[pos] - '0');
        ++pos;
    }
    size_t digits = pos - digits_begin;
    if (digits == 0) {
        // No level field: a top-level line whose text is the whole line.
        entry.text.assign(line);
        return entry;
    }
    if (!negative && digits <= 2 && value <= kMaxReadLevel) entry.level = value;
    // The text follows the level and its blank; a line that ends right after
    // the level has empty text.
    if (pos < line.size() && line[pos] == ' ') ++pos;
    entry.text.assign(line.substr(pos));
    return entry;
}

bool read_log_entry(std::FILE* file, LogEntry* entry) {
    static thread_local LineBuffer buffer;
    for (;;) {
        ssize_t n = ::getline(&buffer.data, &buffer.capacity, file);
        if (n < 0) return false;
        size_t len = static_cast<size_t>(n);
        // Written as LF or CR LF; a file moved between systems may carry CR.
        while (len > 0 && (buffer.data[len - 1] == '\n' || buffer.data[len - 1] == '\r')) --len;
        if (len == 0) continue;
        *entry = parse_log_line(std::string_view(buffer.data, len));
        // One very long line in a damaged file must not pin its memory.
        if (buffer.capacity > (size_t{1} << 20)) {
            std::free(buffer.data);
            buffer.data = nullptr;
            buffer.capacity = 0;
        }
        return true;
    }
}

std::vector<LogTopItem> read_log_top_items(std::FILE* file) {
    std::vector<LogTopItem> items;
    LogEntry entry;
    while (read_log_entry(file, &entry)) {
        if (entry.level == 0) {
            off_t here = ::ftello(file);
            items.push_back(LogTopItem{std::move(entry.text), here < 0 ? 0 : static_cast<uint64_t>(here), false});
        } else {
            // Nested lines before any top-level line hang under a filler
            // item that reads from the start of the file.
            if (items.empty()) items.push_back(LogTopItem{kLogNoText, 0, false});
            items.back().has_nested = true;
        }
    }
    return items;
}

std::vector<LogTreeNode> read_log_nested(std::FILE* file, uint64_t nested_offset) {
    LogTreeNode root;
    if (::fseeko(file, static_cast<off_t>(nested_offset), SEEK_SET) != 0) return {};

    // parents[d] is the node that takes the children of depth d; only
    // parents[1 .. depth + 1] are valid (appending to a node may move its
    // deeper descendants, which are then replaced before they are used).
    LogTreeNode* parents[kMaxReadLevel + 2] = {};
    parents[1] = &root;
    int depth = 0;
    LogEntry entry;
    while (read_log_entry(file, &entry) && entry.level > 0) {
        int level = entry.level;
        for (int d = depth + 1; d < level; ++d) {
            parents[d]->children.push_back(LogTreeNode{kLogNoText, {}});
            parents[d + 1] = &parents[d]->children.back();
        }
        parents[level]->children.push_back(LogTreeNode{std::move(entry.text), {}});
        parents[level + 1] = &parents[level]->children.back();
        depth = level;
    }
    return std::move(root.children);
}

bool load_log_file(const std::string& path, std::vector<LogTopItem>* items) {
    FilePtr file(std::fopen(path.c_str(), "re"));
    if (!file) return false;
    *items = read_log_top_items(file.get());
    return true;
}

bool expand_log_file_item(const std::string& path, uint64_t nested_offset,
                          std::vector<LogTreeNode>* nodes) {
    FilePtr file(std::fopen(path.c_str(), "re"));
    if (!file) return false;
    *nodes = read_log_nested(file.get(), nested_offset);
    return true;
}
