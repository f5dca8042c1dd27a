/*
 * Turns command-line ranges and CSV import lines into NewAgent rows for the bulk add. A range is
 * checked once as a whole and is either built completely or refused with a reason. Import lines
 * are split by SplitCsvLine and checked one by one by check_row. A bad line does not stop the
 * import: it becomes a row with its reason in refused and its file and line in where.
 */
#include "cli/agent_rows.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdint>
#include <cstdio>

namespace {

// The cast to unsigned char keeps std::isspace defined for bytes above 127. A string of blanks
// only comes back empty.
std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// A whole number in [low, high]; false on anything else.
bool read_int(const std::string& text, int low, int high, int* out) {
    // At most six digits keeps v at or below 999999, so the sum cannot overflow int. A sign or any
    // other character is refused.
    if (text.empty() || text.size() > 6) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < low || v > high) return false;
    *out = v;
    return true;
}

std::string ip_text(uint32_t ip) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip >> 24, ip >> 16 & 0xFF, ip >> 8 & 0xFF, ip & 0xFF);
    return buf;
}

// What is wrong with one imported row, "" when nothing is.
std::string check_row(const std::vector<std::string>& f, const NewAgent& like, NewAgent* row) {
    // The count is checked before any field is read, so f[0] to f[2] always exist below.
    if (f.size() < 3 || f.size() > 5)
        return "expected name,address,community[,timeout[,retries]], found " + std::to_string(f.size()) +
               (f.size() == 1 ? " field" : " fields");
    row->name = f[0];
    row->address = f[1];
    row->community = f[2];
    if (row->name.size() > kMaxAgentName) return "the name is longer than 32 characters";
    if (row->community.size() > kMaxCommunity) return "the community is longer than 32 characters";
    // The defaults come from like first, so an absent or empty timeout or retries field leaves
    // like's value in place.
    row->timeout = like.timeout;
    row->retries = like.retries;
    if (f.size() > 3 && !f[3].empty() && !read_int(f[3], 1, 20, &row->timeout))
        return "the timeout must be 1 to 20 seconds, not \"" + f[3] + "\"";
    if (f.size() > 4 && !f[4].empty() && !read_int(f[4], 1, 5, &row->retries))
        return "the retries must be 1 to 5, not \"" + f[4] + "\"";
    return {};
}

}  // namespace

std::string MakeAgentRange(const std::string& prefix, const std::string& from, int count, const NewAgent& like,
                           std::vector<NewAgent>* out) {
    in_addr a{};
    if (inet_pton(AF_INET, from.c_str(), &a) != 1) return "--from is not an address: " + from;
    if (count < 1) return "--count must be at least 1";
    const uint32_t first = ntohl(a.s_addr);
    if (uint64_t(first) + uint64_t(count - 1) > 0xFFFFFFFFull) return "the range runs past 255.255.255.255";
    // "1." addresses are the built-in simulated hub: a range from there ran
    // on to real hosts (2.0.0.0, 2.0.0.1) without a word, and one into the
    // block would take real agents for simulated ones.
    const uint32_t last = first + static_cast<uint32_t>(count - 1);
    // Only the two ends are compared: the range is refused when exactly one of them has 1 as its
    // first octet.
    if ((first >> 24 == 1) != (last >> 24 == 1))
        return "the range runs from " + ip_text(first) + " to " + ip_text(last) +
               ", across the edge of 1.x.x.x (the simulated hub) and real addresses";
    size_t width = 4;
    // The width grows by one digit for each factor of ten from 10000 on: a count of 9999 gives 4,
    // 10000 gives 5 and 100000 gives 6.
    for (int n = count; n >= 10000; n /= 10) ++width;
    if (prefix.size() + 1 + width > kMaxAgentName)
        return "the names " + prefix + "-" + std::string(width, 'N') + " would be longer than 32 characters";
    if (like.community.size() > kMaxCommunity) return "the community is longer than 32 characters";
    out->clear();
    out->reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        NewAgent row = like;
        char number[16];
        // The number is zero-padded to the width: k = 0 with width 4 gives "0001".
        std::snprintf(number, sizeof number, "%0*d", static_cast<int>(width), k + 1);
        row.name = prefix + "-" + number;
        row.address = ip_text(first + static_cast<uint32_t>(k));
        out->push_back(std::move(row));
    }
    return {};
}

bool SplitCsvLine(const std::string& line, std::vector<std::string>* fields, std::string* error) {
    fields->clear();
    size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::string field;
        // A quoted field is read up to its closing quote, commas included.
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    *error = "a quoted field is not closed";
                    return false;
                }
                if (line[i] == '"') {
                    // A doubled quote inside quotes adds one quote to the field and continues the
                    // field.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            // After the closing quote only blanks may come before the comma or the end of the
            // line.
            if (i < line.size() && line[i] != ',') {
                *error = "text after a closing quote";
                return false;
            }
        } else {
            const size_t comma = line.find(',', i);
            // An unquoted field runs to the next comma and is trimmed. A quote inside it is kept
            // as text.
            field = trimmed(line.substr(i, comma == std::string::npos ? std::string::npos : comma - i));
            i = comma == std::string::npos ? line.size() : comma;
        }
        fields->push_back(std::move(field));
        // A trailing comma produces one more empty field: "a," splits into "a" and "".
        if (i >= line.size()) return true;
        ++i;  // the comma
    }
}

std::vector<NewAgent> ReadAgentsCsv(std::istream& in, const std::string& file, const NewAgent& like) {
    std::vector<NewAgent> rows;
    std::string line;
    bool first = true;
    // number counts every line read, skipped ones included, so where names the line as it is in
    // the file.
    for (int number = 1; std::getline(in, line); ++number) {
        // A file written on another system ends its lines with CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string bare = trimmed(line);
        if (bare.empty() || bare[0] == '#') continue;
        NewAgent row = like;
        row.where = file + ":" + std::to_string(number);
        std::vector<std::string> fields;
        std::string error;
        // The untrimmed line is split, since the splitter itself drops leading blanks.
        if (!SplitCsvLine(line, &fields, &error)) {
            row.refused = error;
        } else {
            // fields[0] always exists, because a successful split pushes at least one field. Only
            // the first line that is not skipped can be a header.
            if (first && fields[0] == "name") {
                first = false;
                continue;
            }
            row.refused = check_row(fields, like, &row);
        }
        // A first line that fails to split also ends the chance of a header.
        first = false;
        rows.push_back(std::move(row));
    }
    return rows;
}
