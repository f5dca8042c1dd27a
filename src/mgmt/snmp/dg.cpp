/*
 * Buffer primitives for one fixed-size datagram: allocation from the worker's thread arena,
 * erasing to a known filler octet, accessors, guarded single-octet get and put, whole-struct copy,
 * in-place reverse, and a hex dump to the log. pos is one cursor shared by reading and writing,
 * while curr_len counts the octets in use. dg_put advances both, and dg_get advances only pos.
 */
#include "mgmt/snmp/dg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "log/logf.h"
#include "mgmt/snmp/fail.h"
#include "worker/exit_snmp.h"
#include "worker/thread_alloc.h"

Datagram* dg_new() {
    auto* dg = static_cast<Datagram*>(thread_malloc(sizeof(Datagram)));
    // Allocation failure goes to exit_snmp with the no-memory code instead of returning null.
    if (dg == nullptr)
        exit_snmp(CODEC_EXIT_NO_MEMORY);
    // A fresh datagram starts erased: pos 0, curr_len 0, and every octet set to the filler.
    dg_erase(dg);
    return dg;
}

void dg_destroy(Datagram* dg) { thread_free(dg); }

void dg_erase(Datagram* dg) {
    dg->pos = 0;
    dg->curr_len = 0;
    std::memset(dg->datagram, DG_ERASED_OCTET, sizeof dg->datagram);
}

void dg_reset_pos(Datagram* dg) { dg->pos = 0; }

uint16_t dg_curr_len(const Datagram* dg) { return dg->curr_len; }

uint16_t dg_get_pos(const Datagram* dg) { return dg->pos; }

void dg_set_curr_len(Datagram* dg, uint16_t len) {
    // Keeping curr_len within the array keeps every later bound taken from it inside the buffer.
    if (len > DG_MAX_OCTETS)
        snmp_bug("ERROR: dg_set_curr_len() len > DG_MAX_OCTETS");
    dg->curr_len = len;
}

uint8_t* dg_string_ptr(Datagram* dg) { return dg->datagram; }

bool dg_at_end(const Datagram* dg) { return dg->pos >= dg->curr_len; }

uint8_t dg_read(const Datagram* dg) {
    // Both bounds are checked, so even a curr_len past the buffer cannot make this index out of
    // range.
    if (dg_at_end(dg) || dg->pos >= DG_MAX_OCTETS)
        snmp_bug("ERROR: dg_read() failed!");
    return dg->datagram[dg->pos];
}

uint8_t dg_get(Datagram* dg) {
    uint8_t octet = dg_read(dg);
    ++dg->pos;
    return octet;
}

void dg_put(Datagram* dg, uint8_t octet) {
    // curr_len grows with every put, so it counts the octets written since the last erase, not the
    // highest position reached.
    if (dg->pos >= DG_MAX_OCTETS || dg->curr_len >= DG_MAX_OCTETS)
        snmp_bug("ERROR: dg_put() failed!");
    dg->datagram[dg->pos++] = octet;
    ++dg->curr_len;
}

// Copies the whole struct, the unused octets included.
void dg_copy(const Datagram* src, Datagram* dst) { std::memcpy(dst, src, sizeof(Datagram)); }

void dg_reverse(Datagram* dg) {
    uint16_t len = std::min<uint16_t>(dg->curr_len, DG_MAX_OCTETS);
    std::reverse(dg->datagram, dg->datagram + len);
}

void dg_print(const Datagram* dg, const char* label) {
    if (islog_discarding())
        return;
    uint16_t len = std::min<uint16_t>(dg->curr_len, DG_MAX_OCTETS);
    if (len == 0) {
        logf("%s, curr_len=%d - <<datagram is empty>> ", label, len);
        return;
    }
    logf("%s, curr_len=%d", label, len);
    log_down();
    static const char kHex[] = "0123456789ABCDEF";
    for (uint16_t row = 0; row < len; row += 16) {
        // "[" + 16 x "HH" joined by blanks + "]  [" + 16 characters + "]"
        char line[1 + 16 * 3 - 1 + 4 + 16 + 1 + 1];
        size_t n = 0;
        line[n++] = '[';
        for (int i = 0; i < 16; ++i) {
            if (i > 0)
                line[n++] = ' ';
            if (row + i < len) {
                uint8_t octet = dg->datagram[row + i];
                line[n++] = kHex[octet >> 4];
                line[n++] = kHex[octet & 0x0F];
            } else {
                // A short last row is padded with blanks, so its closing bracket and ASCII column
                // line up with the full rows.
                line[n++] = ' ';
                line[n++] = ' ';
            }
        }
        std::memcpy(line + n, "]  [", 4);
        n += 4;
        for (int i = 0; i < 16; ++i) {
            if (row + i < len) {
                uint8_t octet = dg->datagram[row + i];
                // Printable ASCII only, the same on every locale.
                line[n++] = (octet >= 0x20 && octet <= 0x7E) ? static_cast<char>(octet) : '.';
            } else {
                line[n++] = ' ';
            }
        }
        line[n++] = ']';
        line[n] = '\0';
        logf("%s", line);
    }
    log_up();
}
