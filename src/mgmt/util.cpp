#include "mgmt/util.h"

#include <cstdio>
#include <cstring>

#include "log/logf.h"
#include "mgmt/ExitSnmp.h"
#include "mgmt/mod_info.h"
#include "mgmt/snmp/snmp.h"
#include "worker/exit_snmp.h"

uint32_t current_ip_addr(const Session_Data* p_sess) {
    const char* p = p_sess->agent.ip_addr;
    const char* end = p + strnlen(p, sizeof p_sess->agent.ip_addr);
    uint32_t addr = 0;
    for (int octet = 0; octet < 4; ++octet) {
        if (p == end || *p < '0' || *p > '9') return 0;
        uint32_t v = 0;
        int digits = 0;
        while (p != end && *p >= '0' && *p <= '9' && digits < 4) {
            v = v * 10 + static_cast<uint32_t>(*p - '0');
            ++p;
            ++digits;
        }
        if (v > 255 || digits > 3) return 0;
        addr = addr << 8 | v;
        if (octet < 3) {
            if (p == end || *p != '.') return 0;
            ++p;
        }
    }
    return p == end ? addr : 0;
}

char* print_ip_addr(uint32_t addr, char* out) {
    std::snprintf(out, IP_ADDR_TEXT_SIZE, "%d.%d.%d.%d", static_cast<int>(addr >> 24 & 0xFF),
                  static_cast<int>(addr >> 16 & 0xFF), static_cast<int>(addr >> 8 & 0xFF),
                  static_cast<int>(addr & 0xFF));
    return out;
}

void make_slot_comm_str(const char* hub_comm_str, char* slot_comm_str, unsigned char slot) {
    if (slot < 1 || slot > MAX_SLOTS) mgmt_bug("ERROR: make_slot_comm_str: slot %d.", slot);
    // 29 + "-" + one digit = 31: the result always fits a 32-character community.
    std::snprintf(slot_comm_str, MAX_COMMUNITY + 1, "%.29s-%1d", hub_comm_str, slot);
}

void build_FP_bank_name(const char* port1_name, const char* port2_name, char* out_name) {
    constexpr size_t kHalf = 30;
    char n1[65];
    char n2[65];
    std::snprintf(n1, sizeof n1, "%s", port1_name);
    std::snprintf(n2, sizeof n2, "%s", port2_name);
    size_t len1 = std::strlen(n1);
    size_t len2 = std::strlen(n2);
    size_t surplus1 = len1 < kHalf ? kHalf - len1 : 0;
    size_t surplus2 = len2 < kHalf ? kHalf - len2 : 0;
    if (surplus1 == 0 && surplus2 == 0) {
        n1[kHalf] = '\0';
        n2[kHalf] = '\0';
    } else if (surplus1 == 0) {
        if (len1 > kHalf + surplus2) n1[kHalf + surplus2] = '\0';
    } else if (surplus2 == 0) {
        if (len2 > kHalf + surplus1) n2[kHalf + surplus1] = '\0';
    }
    // 30 + 3 + 30 = 63 at most: both names cut so that the whole fits.
    // The result is looked at so the compiler knows a cut is intended.
    if (std::snprintf(out_name, 64, "%s%s%s", n1, " / ", n2) >= 64) out_name[63] = '\0';
}

bool slot_has_own_agent(const Session_Data* p_sess, unsigned char slot) {
    return slot >= 1 && slot <= MAX_SLOTS &&
           module_family(p_sess->module[slot].mod_type) == MOD_FAMILY_QXSWITCH;
}

Slot_Agent_Open::Slot_Agent_Open(Session_Data* p_sess, unsigned char slot) {
    if (!slot_has_own_agent(p_sess, slot)) return;
    Agent& a = p_sess->slot_agent[slot];
    // The state in the record may be a leftover of an earlier run (records
    // are stored whole): it is opened afresh, never closed unopened.
    char ip[sizeof a.ip_addr];
    std::snprintf(ip, sizeof ip, "%s", a.ip_addr);
    snmp_open(&a.snmp_state, ip, p_sess->agent.timeout, p_sess->agent.retries);
    itsState = &a.snmp_state;
}

void Slot_Agent_Open::close() {
    Snmp_State* s = itsState;
    itsState = nullptr;
    if (s) snmp_close(s);
}

Slot_Agent_Open::~Slot_Agent_Open() {
    if (!itsState) return;
    // Only reached while the worker is already ending with another code:
    // the socket is closed all the same, and a failure of the close must not
    // replace that code (nor throw out of a destructor).
    try {
        snmp_close(itsState);
    } catch (const CWorkerExit&) {
    }
}
