#include "session/Export.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "session/RecordText.h"
#include "session/ReplaceFile.h"

namespace {

// Writes ",%6.2f" of `load` at p (at most 64 characters); returns the end.
// A float times 100 is exact in a double (24 + 7 significant bits), so
// rounding it to the nearest integer, ties to even, is exactly what
// printf's "%6.2f" does with the same value.
char* put_load(char* p, float load) {
    const double t = static_cast<double>(load) * 100.0;
    if (!(t >= 0.0 && t < 1e15)) return p + std::snprintf(p, 64, ",%6.2f", static_cast<double>(load));
    auto n = static_cast<unsigned long long>(std::nearbyint(t));
    const unsigned frac = static_cast<unsigned>(n % 100);
    n /= 100;
    char digits[24];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    *p++ = ',';
    for (int pad = len + 3; pad < 6; ++pad) *p++ = ' ';
    while (len > 0) *p++ = digits[--len];
    *p++ = '.';
    *p++ = static_cast<char>('0' + frac / 10);
    *p++ = static_cast<char>('0' + frac % 10);
    return p;
}

// Where each exported load lies in a sample, in column order: the layout
// follows the session only, so it is worked out once per export.
std::vector<const float*> load_columns(const Session_Data& s, const Load_Data& load) {
    std::vector<const float*> cols;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        const Hub_Module& m = s.module[slot];
        if (m.state != LB_OK) continue;
        for (int port = 1; port <= stored_num_ports(m); ++port) cols.push_back(&load.module[slot].port[port].load);
    }
    for (int seg = 1; seg <= MAX_SEGS; ++seg)
        if (s.seg[seg].state == LB_OK) cols.push_back(&load.seg[seg].load);
    return cols;
}

// One data line for the sample the columns point into; `out` must hold
// 32 + 64 * columns characters.
char* put_line(char* p, const Load_Data& load, const std::vector<const float*>& cols) {
    const std::time_t t = load.time;
    std::tm tm{};
    localtime_r(&t, &tm);
    p += std::snprintf(p, 32, "%02d/%02d/%d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900,
                       tm.tm_hour, tm.tm_min, tm.tm_sec);
    for (const float* v : cols) p = put_load(p, *v);
    *p++ = '\n';
    return p;
}

}  // namespace

void AppendLoadField(std::string& out, float load) {
    char buf[64];
    out.append(buf, put_load(buf, load));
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
    const std::vector<const float*> cols = load_columns(s, load);
    std::vector<char> buf(32 + 64 * (cols.size() + 1));
    return std::string(buf.data(), put_line(buf.data(), load, cols));
}

bool ExportSamples(const Session_Data& session, uint32_t count, const LoadReader& read,
                   const std::string& path, std::string* error) {
    CReplacementFile out(path);
    FILE* f = out.Stream();
    if (!f) {
        *error = "Cannot create \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    auto fail = [&](const std::string& what) {
        out.Abandon();
        *error = what;
        return false;
    };
    std::string text = FormatExportHeader(session);
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size())
        return fail("Cannot write \"" + path + "\": " + std::strerror(errno));
    Load_Data load;
    const std::vector<const float*> cols = load_columns(session, load);
    // Lines gather in one large buffer, written whenever it is nearly full.
    const size_t lineMax = 32 + 64 * (cols.size() + 1);
    std::vector<char> buf(std::max<size_t>(1 << 20, 4 * lineMax));
    char* p = buf.data();
    auto flush = [&] {
        const size_t size = static_cast<size_t>(p - buf.data());
        p = buf.data();
        return std::fwrite(buf.data(), 1, size, f) == size;
    };
    for (uint32_t n = 1; n <= count; ++n) {
        if (!read(n, &load)) return fail("Cannot read sample " + std::to_string(n) + " of the data file");
        if (static_cast<size_t>(buf.data() + buf.size() - p) < lineMax && !flush())
            return fail("Cannot write \"" + path + "\": " + std::strerror(errno));
        p = put_line(p, load, cols);
    }
    if (!flush()) return fail("Cannot write \"" + path + "\": " + std::strerror(errno));
    const char* step = "write";
    if (!out.Commit(&step))
        return fail(std::string(std::strcmp(step, "replace") == 0 ? "Cannot replace \"" : "Cannot write \"") + path +
                    "\": " + std::strerror(errno));
    return true;
}
