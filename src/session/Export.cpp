#include "session/Export.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "session/RecordText.h"

void AppendLoadField(std::string& out, float load) {
    // A float times 100 is exact in a double (24 + 7 significant bits), so
    // rounding it to the nearest integer, ties to even, is exactly what
    // printf's "%6.2f" does with the same value.
    const double t = static_cast<double>(load) * 100.0;
    if (!(t >= 0.0 && t < 1e15)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, ",%6.2f", static_cast<double>(load));
        out += buf;
        return;
    }
    auto n = static_cast<unsigned long long>(std::nearbyint(t));
    char digits[24];
    int len = 0;
    const unsigned frac = static_cast<unsigned>(n % 100);
    n /= 100;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    out += ',';
    for (int pad = len + 3; pad < 6; ++pad) out += ' ';
    while (len > 0) out += digits[--len];
    out += '.';
    out += static_cast<char>('0' + frac / 10);
    out += static_cast<char>('0' + frac % 10);
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string FormatExportHeader(const Session_Data& s) {
    std::string line = "Timestamp";
    char buf[32];
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        const Hub_Module& m = s.module[slot];
        if (m.state != LB_OK) continue;
        for (int port = 1; port <= stored_num_ports(m); ++port) {
            std::snprintf(buf, sizeof buf, ",S%dP%d", slot, port);
            line += buf;
        }
    }
    for (int seg = 1; seg <= MAX_SEGS; ++seg) {
        if (s.seg[seg].state != LB_OK) continue;
        line += ',';
        line += CsvField("Segment " + stored_text(s.seg[seg].name));
    }
    line += '\n';
    return line;
}

std::string FormatExportLine(const Session_Data& s, const Load_Data& load) {
    const std::time_t t = load.time;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string line = buf;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        const Hub_Module& m = s.module[slot];
        if (m.state != LB_OK) continue;
        for (int port = 1; port <= stored_num_ports(m); ++port) AppendLoadField(line, load.module[slot].port[port].load);
    }
    for (int seg = 1; seg <= MAX_SEGS; ++seg) {
        if (s.seg[seg].state != LB_OK) continue;
        AppendLoadField(line, load.seg[seg].load);
    }
    line += '\n';
    return line;
}

bool ExportSamples(const Session_Data& session, uint32_t count, const LoadReader& read,
                   const std::string& path, std::string* error) {
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "w");
    if (!f) {
        *error = "Cannot create \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    auto fail = [&](const std::string& what) {
        std::fclose(f);
        std::remove(temp.c_str());
        *error = what;
        return false;
    };
    std::string text = FormatExportHeader(session);
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size())
        return fail("Cannot write \"" + path + "\": " + std::strerror(errno));
    Load_Data load;
    for (uint32_t n = 1; n <= count; ++n) {
        if (!read(n, &load)) return fail("Cannot read sample " + std::to_string(n) + " of the data file");
        text = FormatExportLine(session, load);
        if (std::fwrite(text.data(), 1, text.size(), f) != text.size())
            return fail("Cannot write \"" + path + "\": " + std::strerror(errno));
    }
    if (std::fflush(f) != 0 || std::ferror(f))
        return fail("Cannot write \"" + path + "\": " + std::strerror(errno));
    if (std::fclose(f) != 0) {
        std::remove(temp.c_str());
        *error = "Cannot write \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        *error = "Cannot replace \"" + path + "\": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
