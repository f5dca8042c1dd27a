#include "session/Export.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "session/RecordText.h"
#include "session/ReplaceFile.h"
#include "session/WriteAll.h"

namespace {

// "00".."99", for two digits at a time.
constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline char* put_two(char* p, unsigned v) {
    std::memcpy(p, kTwoDigits + 2 * v, 2);
    return p + 2;
}

// ",%6.2f" of every hundredth below 100.00 (",  0.00" to ", 99.99"): seven
// characters and a spare, copied in one store. Most loads are there, and a
// copy takes no branch that depends on the value. Made at compile time.
struct LoadTexts {
    char text[10000][8];
};

constexpr LoadTexts make_load_texts() {
    LoadTexts t{};
    for (unsigned n = 0; n < 10000; ++n) {
        char* p = t.text[n];
        const unsigned whole = n / 100, frac = n % 100;
        p[0] = ',';
        p[1] = ' ';
        p[2] = whole < 10 ? ' ' : static_cast<char>('0' + whole / 10);
        p[3] = static_cast<char>('0' + whole % 10);
        p[4] = '.';
        p[5] = static_cast<char>('0' + frac / 10);
        p[6] = static_cast<char>('0' + frac % 10);
        p[7] = '\0';
    }
    return t;
}

constexpr LoadTexts kLoadTexts = make_load_texts();

// 2^52: adding and taking it away rounds a double below 2^52 to an integer,
// to nearest with ties to even (the build keeps IEEE arithmetic: no
// -ffast-math).
constexpr double kTwo52 = 4503599627370496.0;

// put_load for what the table does not hold.
[[gnu::noinline]] char* put_other_load(char* p, float load, double t) {
    if (!(t >= 0.0 && t < 1e15)) return p + std::snprintf(p, 64, ",%6.2f", static_cast<double>(load));
    auto n = static_cast<unsigned long long>((t + kTwo52) - kTwo52);
    if (n < 10000) {
        std::memcpy(p, kLoadTexts.text[n], 8);
        return p + 7;
    }
    const unsigned frac = static_cast<unsigned>(n % 100);
    n /= 100;
    *p++ = ',';
    if (n < 1000) {
        // Three places before the point.
        const unsigned whole = static_cast<unsigned>(n);
        p[0] = static_cast<char>('0' + whole / 100);
        put_two(p + 1, whole % 100);
        p += 3;
    } else {
        char digits[24];
        int len = 0;
        do {
            digits[len++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        while (len > 0) *p++ = digits[--len];
    }
    *p++ = '.';
    return put_two(p, frac);
}

// Writes ",%6.2f" of `load` at p (at most 64 characters, one more octet may
// be written past the end); returns the end.
// A float times 100 is exact in a double (24 + 7 significant bits), so
// rounding it to the nearest integer, ties to even, is exactly what
// printf's "%6.2f" does with the same value. Negative values, NaN and
// values of 1e13 and more go to printf itself; -0.0 is written as 0.00.
inline char* put_load(char* p, float load) {
    const double t = static_cast<double>(load) * 100.0;
    // Below 9999.5 the rounding gives at most 9999: in the table.
    if (t >= 0.0 && t < 9999.5) {
        std::memcpy(p, kLoadTexts.text[static_cast<long long>((t + kTwo52) - kTwo52)], 8);
        return p + 7;  // the spare octet is written over next
    }
    return put_other_load(p, load, t);
}

// Where each exported load lies in a sample, in column order, as offsets
// into the record: the layout follows the session only, so it is worked
// out once per export.
std::vector<size_t> load_columns(const Session_Data& s) {
    static const Load_Data probe{};
    const auto* base = reinterpret_cast<const char*>(&probe);
    auto offset = [base](const float& field) { return static_cast<size_t>(reinterpret_cast<const char*>(&field) - base); };
    std::vector<size_t> cols;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        const Hub_Module& m = s.module[slot];
        if (m.state != LB_OK) continue;
        for (int port = 1; port <= stored_num_ports(m); ++port)
            cols.push_back(offset(probe.module[slot].port[port].load));
    }
    for (int seg = 1; seg <= MAX_SEGS; ++seg)
        if (s.seg[seg].state == LB_OK) cols.push_back(offset(probe.seg[seg].load));
    return cols;
}

// Characters one data line may take.
size_t line_max(size_t columns) { return 32 + 64 * (columns + 1); }

// "%02d/%02d/%d %02d:%02d:%02d" of the local time.
char* put_time(char* p, std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto two = [&p](int v) {
        if (v >= 0 && v < 100) {
            p = put_two(p, static_cast<unsigned>(v));
        } else {
            p += std::snprintf(p, 16, "%02d", v);
        }
    };
    two(tm.tm_mon + 1);
    *p++ = '/';
    two(tm.tm_mday);
    *p++ = '/';
    const int year = tm.tm_year + 1900;
    if (year >= 1000 && year <= 9999) {
        p = put_two(p, static_cast<unsigned>(year / 100));
        p = put_two(p, static_cast<unsigned>(year % 100));
    } else {
        p += std::snprintf(p, 16, "%d", year);
    }
    *p++ = ' ';
    two(tm.tm_hour);
    *p++ = ':';
    two(tm.tm_min);
    *p++ = ':';
    two(tm.tm_sec);
    return p;
}

// One data line of the sample; `p` has room for line_max(cols.size()).
char* put_line(char* p, const Load_Data& load, const std::vector<size_t>& cols) {
    p = put_time(p, load.time);
    const auto* base = reinterpret_cast<const char*>(&load);
    for (size_t off : cols) {
        float v;
        std::memcpy(&v, base + off, sizeof v);
        p = put_load(p, v);
    }
    *p++ = '\n';
    return p;
}

// Samples read from the data file at a time, and text written at a time.
constexpr uint32_t kBlockSamples = 256;
constexpr size_t kTextBlock = 4 << 20;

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
    const std::vector<size_t> cols = load_columns(s);
    std::vector<char> buf(line_max(cols.size()));
    return std::string(buf.data(), put_line(buf.data(), load, cols));
}

bool ExportSamples(const Session_Data& session, uint32_t count, const LoadBlockReader& read,
                   const std::string& path, std::string* error) {
    CReplacementFile out(path);
    FILE* f = out.Stream();
    if (!f) {
        *error = "Cannot create \"" + path + "\": " + FileErrorText(errno);
        return false;
    }
    auto fail = [&](const std::string& what) {
        out.Abandon();
        *error = what;
        return false;
    };
    auto write_failed = [&] { return fail("Cannot write \"" + path + "\": " + std::strerror(errno)); };
    // Everything goes to the descriptor in large blocks, never through the
    // stream's buffer (which stays empty for Commit).
    const int fd = ::fileno(f);
    const std::vector<size_t> cols = load_columns(session);
    const std::string header = FormatExportHeader(session);
    const size_t lineMax = line_max(cols.size());
    std::vector<char> text(std::max(kTextBlock, header.size() + 4 * lineMax));
    std::memcpy(text.data(), header.data(), header.size());
    char* p = text.data() + header.size();
    off_t written = 0;
    auto flush = [&] {
        const size_t size = static_cast<size_t>(p - text.data());
        p = text.data();
        if (!WriteAll(fd, text.data(), size)) return false;
        // Start writing these to the disk now, while the next block is
        // formatted: the sync at the end then waits for little more than
        // the last block. Advice only; the sync reports what failed.
        ::sync_file_range(fd, written, static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
        written += static_cast<off_t>(size);
        return true;
    };
    std::vector<Load_Data> block(std::min(kBlockSamples, std::max<uint32_t>(count, 1)));
    for (uint32_t n = 1; n <= count;) {
        const uint32_t want = std::min<uint32_t>(static_cast<uint32_t>(block.size()), count - n + 1);
        const uint32_t got = std::min(read(n, want, block.data()), want);
        for (uint32_t i = 0; i < got; ++i) {
            if (static_cast<size_t>(text.data() + text.size() - p) < lineMax && !flush()) return write_failed();
            p = put_line(p, block[i], cols);
        }
        if (got < want) return fail("Cannot read sample " + std::to_string(n + got) + " of the data file");
        n += got;
    }
    if (!flush()) return write_failed();
    const char* step = "write";
    if (!out.Commit(&step))
        return fail(std::string(std::strcmp(step, "replace") == 0 ? "Cannot replace \"" : "Cannot write \"") + path +
                    "\": " + std::strerror(errno));
    return true;
}

bool ExportSamples(const Session_Data& session, uint32_t count, const LoadReader& read, const std::string& path,
                   std::string* error) {
    const LoadBlockReader blocks = [&read](uint32_t first, uint32_t n, Load_Data* out) {
        uint32_t got = 0;
        while (got < n && read(first + got, out + got)) ++got;
        return got;
    };
    return ExportSamples(session, count, blocks, path, error);
}
