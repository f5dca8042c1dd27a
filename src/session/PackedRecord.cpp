#include "session/PackedRecord.h"

#include <cstring>

namespace {

// A shorter run of zeros costs more as a piece of its own (8 bytes) than
// kept among the literal bytes.
constexpr size_t kMinRun = 8;

void put_u32(std::vector<uint8_t>* out, uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, sizeof v);
    out->insert(out->end(), b, b + 4);
}

uint32_t get_u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The length of the run of zeros at `from` (up to `size`).
size_t zero_run(const uint8_t* p, size_t from, size_t size) {
    size_t i = from;
    while (i < size && p[i] == 0) ++i;
    return i - from;
}

}  // namespace

CPackedRecord::CPackedRecord(const void* data, size_t size) : itsSize(size) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t i = 0;
    while (i < size) {
        const size_t zeros = zero_run(p, i, size);
        i += zeros;
        // The literal ends where a run long enough to count begins.
        const size_t start = i;
        while (i < size) {
            if (p[i] == 0) {
                const size_t run = zero_run(p, i, size);
                if (run >= kMinRun || i + run == size) break;
                i += run;
            } else {
                ++i;
            }
        }
        put_u32(&itsBytes, static_cast<uint32_t>(zeros));
        put_u32(&itsBytes, static_cast<uint32_t>(i - start));
        itsBytes.insert(itsBytes.end(), p + start, p + i);
    }
    itsBytes.shrink_to_fit();
}

void CPackedRecord::Unpack(void* out) const {
    if (itsSize == 0) return;
    auto* o = static_cast<uint8_t*>(out);
    std::memset(o, 0, itsSize);
    size_t at = 0;
    size_t pos = 0;
    // Made by the constructor above: every piece is whole and within the
    // record's size.
    while (pos + 8 <= itsBytes.size()) {
        at += get_u32(&itsBytes[pos]);
        const size_t literal = get_u32(&itsBytes[pos + 4]);
        pos += 8;
        std::memcpy(o + at, &itsBytes[pos], literal);
        at += literal;
        pos += literal;
    }
}
