// Encode and decode, nanoseconds per message, on the reference messages:
// ours (wr_datagram / rd_datagram) against Debian's libsnmp (snmp_build /
// snmp_parse) in the same run. A manager encodes requests and decodes
// responses, so the requests are timed encoding and the responses decoding,
// each into or from a fresh datagram (as the exchange sends and receives)
// and a reused one.
//
//   taskset -c 1 build/<dir>/bench/snmp_codec/bench_snmp_codec
//
// prints every round, then the table of medians and ratios (support/paired.h).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mgmt/snmp/dg.h"
#include "mgmt/snmp/snmp.h"
#include "support/paired.h"
#include "worker/thread_alloc.h"
#if VX_BENCH_NETSNMP
#include "netsnmp_codec.h"
#endif

namespace {

using Bytes = std::vector<uint8_t>;

Bytes load(const char* name) {
    std::ifstream in(std::string(VX_SNMP_VECTORS_DIR) + "/" + name);
    Bytes out;
    std::string tok;
    while (in >> tok)
        out.push_back(static_cast<uint8_t>(std::stoul(tok, nullptr, 16)));
    return out;
}

const Bytes& vector_octets(int which) {
    static const Bytes vectors[] = {load("get-request.hex"), load("getnext-request-6.hex"),
                                    load("response-6.hex"), load("response-24.hex")};
    return vectors[which];
}

// The two requests as the request builder leaves them: bindings added at the
// head of the list, so the wire shows them in the order added.
struct Request {
    Snmp_Msg_Struct msg{};
    std::deque<NV_Pair_Struct> pairs;
    uint8_t community[7] = "public";

    Request(Message_Type type, uint32_t request_id, std::initializer_list<const char*> names) {
        msg.community = {6, community};
        msg.pdu.message_type = type;
        msg.pdu.request_id = request_id;
        for (const char* name : names) {
            NV_Pair_Struct& nv = pairs.emplace_back();
            oid_init_from_string(&nv.oid, name);
            nv.value.type = NULL_TYPE;
            nv.p_next_nv_pair = msg.pdu.p_nv_pair;
            msg.pdu.p_nv_pair = &nv;
        }
    }
};

Request& request(int which) {
    static Request get(GET, 4660, {"1.3.6.1.2.1.1.3.0"});
    static Request next(GET_NEXT, 4661,
                        {"1.3.6.1.2.1.2.2.1.1.3", "1.3.6.1.2.1.2.2.1.3.3", "1.3.6.1.2.1.2.2.1.5.3",
                         "1.3.6.1.2.1.2.2.1.8.3", "1.3.6.1.2.1.2.2.1.10.3", "1.3.6.1.2.1.2.2.1.16.3"});
    return which == 0 ? get : next;
}


bool same_bytes(const uint8_t* p, size_t n, const Bytes& want) {
    return n == want.size() && std::memcmp(p, want.data(), n) == 0;
}

// ---- ours ----

// Into one datagram reused from message to message.
void BM_vx_encode(benchmark::State& state, int which) {
    Datagram dg;
    dg_erase(&dg);
    wr_datagram(&dg, &request(which).msg);
    if (!same_bytes(dg.datagram, dg.curr_len, vector_octets(which))) {
        state.SkipWithError("our encoding differs from the reference");
        return;
    }
    for (auto _ : state) {
        dg.pos = 0;
        dg.curr_len = 0;
        benchmark::DoNotOptimize(wr_datagram(&dg, &request(which).msg));
        benchmark::ClobberMemory();
    }
}

// As the exchange sends: a fresh, erased datagram for every message.
void BM_vx_encode_send_path(benchmark::State& state, int which) {
    for (auto _ : state) {
        Datagram* dg = dg_new();
        benchmark::DoNotOptimize(wr_datagram(dg, &request(which).msg));
        dg_destroy(dg);
    }
}

// From one datagram that holds the response.
void BM_vx_decode(benchmark::State& state, int which) {
    const Bytes& octets = vector_octets(which);
    Datagram dg;
    dg_erase(&dg);
    std::memcpy(dg.datagram, octets.data(), octets.size());
    dg_set_curr_len(&dg, static_cast<uint16_t>(octets.size()));
    for (auto _ : state) {
        Snmp_Msg_Struct msg;
        rd_datagram(&dg, &msg);
        benchmark::DoNotOptimize(msg.pdu.p_nv_pair);
        clear_snmp_msg(&msg);
    }
}

// As the exchange receives: a fresh datagram that the octets arrive in,
// decoded into a message, both released.
void BM_vx_decode_receive_path(benchmark::State& state, int which) {
    const Bytes& octets = vector_octets(which);
    for (auto _ : state) {
        Datagram* dg = dg_new();
        std::memcpy(dg_string_ptr(dg), octets.data(), octets.size());
        dg_set_curr_len(dg, static_cast<uint16_t>(octets.size()));
        Snmp_Msg_Struct msg;
        rd_datagram(dg, &msg);
        benchmark::DoNotOptimize(msg.pdu.p_nv_pair);
        clear_snmp_msg(&msg);
        dg_destroy(dg);
    }
}

// ---- the baseline ----
#if VX_BENCH_NETSNMP

bool netsnmp_ready() {
    static const bool ready = netsnmp_codec::start();
    return ready;
}

void BM_netsnmp_encode(benchmark::State& state, int which) {
    const Bytes& octets = vector_octets(which);
    if (!netsnmp_ready()) {
        state.SkipWithError("libsnmp did not start");
        return;
    }
    void* pdu = netsnmp_codec::make_pdu(octets.data(), octets.size());
    size_t size = 2048;
    auto* buf = static_cast<uint8_t*>(std::malloc(size));
    size_t len = 0;
    const uint8_t* msg = pdu ? netsnmp_codec::encode(pdu, &buf, &size, &len) : nullptr;
    if (msg == nullptr || !same_bytes(msg, len, octets)) {
        state.SkipWithError("libsnmp's encoding differs from the reference");
    } else {
        for (auto _ : state) {
            benchmark::DoNotOptimize(netsnmp_codec::encode(pdu, &buf, &size, &len));
            benchmark::ClobberMemory();
        }
    }
    std::free(buf);
    if (pdu)
        netsnmp_codec::free_pdu(pdu);
}

void BM_netsnmp_encode_send_path(benchmark::State& state, int which) {
    const Bytes& octets = vector_octets(which);
    void* pdu = netsnmp_ready() ? netsnmp_codec::make_pdu(octets.data(), octets.size()) : nullptr;
    if (pdu == nullptr) {
        state.SkipWithError("libsnmp did not parse the reference");
        return;
    }
    for (auto _ : state) {
        if (!netsnmp_codec::encode_fresh(pdu)) {
            state.SkipWithError("snmp_build failed");
            break;
        }
    }
    netsnmp_codec::free_pdu(pdu);
}

void BM_netsnmp_decode(benchmark::State& state, int which) {
    const Bytes& octets = vector_octets(which);
    if (!netsnmp_ready()) {
        state.SkipWithError("libsnmp did not start");
        return;
    }
    for (auto _ : state) {
        if (!netsnmp_codec::decode(octets.data(), octets.size())) {
            state.SkipWithError("snmp_parse failed");
            break;
        }
    }
}

#endif

// A row of our figure against libsnmp's, or ours alone without libsnmp.
paired::Row row(const char* name, void (*ours)(benchmark::State&, int), void (*theirs)(benchmark::State&, int),
                int which, double factor) {
    std::function<void(benchmark::State&)> anchor;
#if VX_BENCH_NETSNMP
    anchor = [theirs, which](benchmark::State& st) { theirs(st, which); };
#else
    (void)theirs;
#endif
    return paired::faster(name, [ours, which](benchmark::State& st) { ours(st, which); }, anchor, factor);
}

#if !VX_BENCH_NETSNMP
void BM_netsnmp_encode(benchmark::State&, int) {}
void BM_netsnmp_encode_send_path(benchmark::State&, int) {}
void BM_netsnmp_decode(benchmark::State&, int) {}
#endif

}  // namespace

int main(int argc, char** argv) {
    const std::vector<paired::Row> rows = {
        row("encode get-request (41 octets), fresh datagram", BM_vx_encode_send_path, BM_netsnmp_encode_send_path, 0,
            2.0),
        row("encode get-next, 6 bindings, fresh datagram", BM_vx_encode_send_path, BM_netsnmp_encode_send_path, 1,
            2.0),
        row("encode get-request, reused datagram", BM_vx_encode, BM_netsnmp_encode, 0, 2.0),
        row("encode get-next, 6 bindings, reused datagram", BM_vx_encode, BM_netsnmp_encode, 1, 2.0),
        row("decode response, 6 bindings, fresh datagram", BM_vx_decode_receive_path, BM_netsnmp_decode, 2, 2.0),
        row("decode response, 6 bindings, reused datagram", BM_vx_decode, BM_netsnmp_decode, 2, 2.0),
        row("decode response, 24 bindings, fresh datagram", BM_vx_decode_receive_path, BM_netsnmp_decode, 3, 2.5),
        row("decode response, 24 bindings, reused datagram", BM_vx_decode, BM_netsnmp_decode, 3, 2.5),
    };
    return paired::run(argc, argv, rows);
}
