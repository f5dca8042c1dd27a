#include "daemon/DiskSamples.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "session/DataFile.h"
#include "session/DataFileName.h"

std::map<std::string, int64_t> NewestSampleTimes(const std::string& dir, const std::set<std::string>& agents) {
    std::map<std::string, int64_t> times;
    if (agents.empty()) return times;
    // (stamp, name) of every data file of each agent asked for.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".dat") != 0) continue;
        std::string agent, stamp;
        if (!GetAgentName(name, &agent) || !agents.count(agent) || !GetTimeStamp(name, &stamp)) continue;
        // Only regular files: opening a FIFO named like a data file would
        // block the service's start.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        files[agent].emplace_back(stamp, it->path().string());
    }
    for (auto& [agent, list] : files) {
        // The stamp sorts in time order: newest first.
        std::sort(list.rbegin(), list.rend());
        for (const auto& [stamp, path] : list) {
            CDataFile f;
            if (!f.OpenForReading(path)) continue;
            const uint32_t n = f.CountLoads();
            Load_Data load;
            if (n == 0 || !f.ReadLoad(n, &load)) continue;
            times[agent] = load.time;
            break;
        }
    }
    return times;
}
