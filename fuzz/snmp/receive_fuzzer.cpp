// Feeds any bytes through the receive path as a response from the agent: hex
// dump, decode, message dump, the header checks against a request, and the
// row checks of a get and of a table walk. Every input must end in a result
// or a worker exit code; a crash, a sanitizer report or a read past the
// datagram is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "log/Log.h"
#include "mgmt/snmp/dg.h"
#include "mgmt/snmp/snmp.h"
#include "worker/arena.h"
#include "worker/exit_snmp.h"
#include "worker/thread_alloc.h"

namespace {

// A log that records every level (so that every dump is built) but has no
// file and never rolls over (a rollover would create one): the fuzzer
// measures the code, not the disk.
class CFuzzLog : public CLog {
public:
    CFuzzLog() : CLog("fuzz", "fuzz_") { SetDiscardLevel(kMaxLevel + 1); }
    bool IsLogReadyToSplit() override { return false; }
    uint32_t GetLogMaxTopEntries() override { return UINT32_MAX; }
    uint32_t GetLogMaxEntries() override { return UINT32_MAX; }
};

CLog* fuzz_log() {
    static CLog* log = new CFuzzLog();
    return log;
}

struct Row {
    uint16_t inst;
    uint8_t index;
    uint32_t counter;
    char descr[32];
    uint32_t descr_len;
    uint16_t speed;
    uint32_t addr;
    uint32_t ticks;
    char oid[64];
    uint32_t oid_len;
    uint8_t bytes[8];
    uint32_t bytes_len;
};

template <class F>
void guarded(F&& f) {
    try {
        f();
    } catch (const CWorkerExit&) {
        // The worker would end here with its code: a result, not a finding.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A longer datagram never reaches the decoder: the transport refuses it.
    if (size > DG_MAX_OCTETS) return 0;
    CLog::SetCurrentThreadLog(fuzz_log());
    CArena arena(4096, 0);  // as on a worker: whatever an early end leaves goes with it
    set_thread_arena(&arena);

    Snmp_Msg_Struct* request = new_snmp_msg("public", GET_NEXT);
    request->pdu.request_id = 1;
    Snmp_Msg_Struct* rx = nullptr;
    guarded([&] {
        Datagram* dg = dg_new();
        std::memcpy(dg_string_ptr(dg), data, size);
        dg_set_curr_len(dg, static_cast<uint16_t>(size));
        dg_print(dg, "rx (rx_len=0)");
        dg_reset_pos(dg);
        rx = static_cast<Snmp_Msg_Struct*>(thread_calloc(1, sizeof(Snmp_Msg_Struct)));
        rd_datagram(dg, rx);
        print_snmp_msg(rx, true);
        // Once with the noSuchName escape armed, as the entity search asks.
        snmp_escape_no_such_name([&] { check_snmp_response(request, rx); });
        check_snmp_response(request, rx);
    });
    if (rx) {
        // The row checks run on whatever decoded, checked or not: they must
        // hold on any message shape.
        static Row rows[41];
        guarded([&] {
            uint16_t inst = 0;
            while (snmp_parse_get_resp(rx, GET_NEXT, true, &inst, 4, 40, sizeof(Row),
                                       "@W %1N %4C %D %2G %I %T %O %S", &rows[0].inst, "ifIndex",
                                       &rows[0].index, "ifInOctets", &rows[0].counter, "ifDescr", rows[0].descr,
                                       unsigned{sizeof rows[0].descr}, &rows[0].descr_len, "ifSpeed",
                                       &rows[0].speed, "ifPhysAddr", &rows[0].addr, "ifLastChange",
                                       &rows[0].ticks, "ifSpecific", rows[0].oid, unsigned{sizeof rows[0].oid},
                                       &rows[0].oid_len, "sysDescr", rows[0].bytes, unsigned{sizeof rows[0].bytes},
                                       &rows[0].bytes_len) != NO_MORE) {
                break;  // one response holds at most one request's rows
            }
        });
        guarded([&] {
            uint32_t ticks = 0, count = 0;
            snmp_parse_get_resp(rx, GET, false, nullptr, 1, 0, 0, "@R %4T @R %C", 0u, "sysUpTime", &ticks, 3u,
                                "ifInOctets", &count);
        });
        // Every width and string letter on short buffers, and a single
        // get-next: each range and length check meets what came.
        guarded([&] {
            uint8_t b = 0;
            uint16_t h = 0;
            uint32_t w = 0, e = 0, len = 0;
            char text[8];
            snmp_parse_get_resp(rx, GET, false, nullptr, 1, 0, 0, "@R %1N %2G %eN %4T %D", 1u, "ifIndex", &b,
                                "ifSpeed", &h, "ifType", &e, "ifLastChange", &w, "ifDescr", text,
                                unsigned{sizeof text}, &len);
        });
        guarded([&] {
            uint32_t len = 0, addr = 0;
            char text[8], oid[16];
            uint16_t inst = 0;
            snmp_parse_get_resp(rx, GET_NEXT, false, nullptr, 1, 0, 0, "@R @W %S %O %I", 0u, &inst, "ifPhysAddr",
                                text, unsigned{sizeof text}, &len, "ifSpecific", oid, unsigned{sizeof oid}, &len,
                                "chasEntIpAddress", &addr);
        });
    }
    set_thread_arena(nullptr);
    return 0;
}
