#include "daemon/DaemonLog.h"

#include <cstdio>
#include <utility>

#include "frontend/text_escape.h"
#include "log/Log.h"

void CDaemonLog::Say(const std::string& text) {
    // One line each: texts from hubs and files may hold anything.
    std::string line = EscapeText(text);
    std::fprintf(stderr, "vxd: %s\n", line.c_str());
    std::fflush(stderr);
    // The service's own line, at the top whatever group the loop thread has
    // open in the master log (a retrieval it has just started).
    if (itsMaster) itsMaster->AddTopLogEntry(line.c_str(), 1);
}

BoxAnswer CDaemonLog::Show(const std::string& text, const std::string&, BoxIcon, BoxButtons buttons) {
    std::string flat = text;
    while (!flat.empty() && (flat.back() == '\n' || flat.back() == ' ')) flat.pop_back();
    for (char& c : flat)
        if (c == '\n') c = ' ';
    Say(flat);
    {
        std::lock_guard lock(itsMutex);
        itsLastBox = flat;
    }
    return CautiousAnswer(buttons);
}

std::string CDaemonLog::TakeLastBox() {
    std::lock_guard lock(itsMutex);
    return std::exchange(itsLastBox, std::string());
}
