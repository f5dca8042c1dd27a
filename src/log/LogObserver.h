// The seam between a live log and whatever shows it as a tree (the log
// window later). The log tells its observer about top-level entries only;
// nested entries stay in the file and are read back on demand (LogReader.h).
#pragma once
#include <cstdint>
#include <string>

class ILogObserver {
public:
    virtual ~ILogObserver() = default;

    // A level-0 entry was written. `text` is the line without its level
    // field (time stamp included); `nested_offset` is the file position just
    // after the line, where the entry's nested lines, if any, begin.
    virtual void OnLogTopEntry(const std::string& text, uint64_t nested_offset) = 0;

    // The most recent top-level entry got its first nested line: give it an
    // empty placeholder child so that it can be expanded.
    virtual void OnLogPlaceholder() = 0;

    // The log rolled over to a new file: every item refers to the old file
    // and must go.
    virtual void OnLogCleared() = 0;
};

// Threads: the notices are delivered on whichever thread writes the log, one
// at a time and in writing order, never while the log's lock is held. An
// implementation must not block waiting for another thread (the GUI posts
// the notice to its own thread instead); CLog::SetLogObserver waits for a
// notice in progress, so the observer may be destroyed once it is detached.
