// Shared pieces of the exchange suites: a log whose lines can be read back, a
// worker runner, a tiny BER reader/writer for a scripted agent, and that
// agent, a UDP responder on a loopback address.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "log/Log.h"
#include "support/capture_log.h"
#include "worker/ThreadBuffer.h"
#include "worker/exit_snmp.h"

namespace snmptest {

using Bytes = std::vector<uint8_t>;

// ---- a log read back line by line ----

using ::CaptureLog;

// One binding line of a message dump.
inline std::string binding_line(const std::string& name, const std::string& value) {
    char out[400];
    std::snprintf(out, sizeof out, " |          %-25s   %s", name.c_str(), value.c_str());
    return out;
}

// ---- a worker run to its end ----

// Runs `body` on a real worker (private heap, current log, exit through
// exit_snmp) and returns its exit code. The owner polls the code, as the
// document's timer does for a worker that ended early.
inline uint32_t run_worker(CLog* log, const std::function<void(CThreadBuffer*)>& body,
                           CThreadBuffer** started = nullptr) {
    // The buffer is handed out through `started` while the worker runs, but it is deleted before
    // this function returns, so that pointer must not be used after the call.
    auto* buffer = new CThreadBuffer(log, 0);
    if (started) *started = buffer;
    // `body` is copied into the thread's lambda, so the worker owns its own copy; a body that
    // returns normally still ends the thread through EndThread with all-zero arguments.
    bool ok = buffer->BeginThread([body](CThreadBuffer* b) {
        body(b);
        b->EndThread(0, 0, 0, 0);
    });
    // When the thread cannot start, the all-ones code is returned, which matches neither 0 nor any
    // code a test expects from a finished run.
    if (!ok) {
        delete buffer;
        return 0xFFFFFFFFu;
    }
    while (buffer->GetExitCode() == THREAD_STILL_ACTIVE) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The wait above blocks the caller until the worker has ended, so anything the body captured
    // by reference stays valid for the whole run.
    uint32_t code = buffer->GetExitCode();
    delete buffer;
    return code;
}

// ---- BER, just enough for a scripted agent ----

struct Binding {
    // Arcs of the object identifier, first arc first; oid_body writes the first two into one octet
    // and needs at least two arcs.
    std::vector<uint32_t> oid;
    uint8_t tag = 5;  // value tag; 5 NULL
    Bytes value;      // contents octets
};

struct Pdu {
    // 0 is the version number SNMPv1 puts on the wire.
    uint32_t version = 0;
    std::string community;
    // The PDU tag, where SNMPv1 uses 0xA0 for get, 0xA1 for get-next, 0xA2 for response and 0xA3
    // for set; the default builds a response.
    uint8_t type = 0xA2;
    uint32_t request_id = 0;
    uint32_t error_status = 0;
    uint32_t error_index = 0;
    std::vector<Binding> bindings;
};

// BER definite length uses the short form below 128, and otherwise 0x81 or 0x82 followed by one or
// two length octets: 200 gives 81 C8, and 300 gives 82 01 2C.
inline Bytes ber_len(size_t n) {
    if (n < 128) return {static_cast<uint8_t>(n)};
    if (n < 256) return {0x81, static_cast<uint8_t>(n)};
    return {0x82, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
}
inline Bytes tlv(uint8_t tag, const Bytes& body) {
    Bytes out{tag};
    Bytes l = ber_len(body.size());
    out.insert(out.end(), l.begin(), l.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
// Shortest two's-complement form, as a conformant agent writes it.
inline Bytes uint_body(uint32_t v) {
    Bytes b;
    // v goes in as four big-endian octets, and leading zero octets are dropped while the next
    // octet's top bit is clear. So 5 gives 05, 0 gives 00, and 0x80 stops at 00 80 so that it
    // stays positive.
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    while (b.size() > 1 && b[0] == 0 && !(b[1] & 0x80)) b.erase(b.begin());
    // Only values of 0x80000000 and up still start with a top-bit-set octet after the loop; a zero
    // is prepended so they read as positive, and 0xFFFFFFFF becomes 00 FF FF FF FF.
    if (b[0] & 0x80) b.insert(b.begin(), 0);
    return b;
}
inline Bytes oid_body(const std::vector<uint32_t>& t) {
    Bytes b;
    // The first two arcs share one octet, so 1.3 gives 43 (0x2B); an OID of fewer than two arcs
    // yields an empty body.
    if (t.size() >= 2) b.push_back(static_cast<uint8_t>(t[0] * 40 + t[1]));
    for (size_t i = 2; i < t.size(); ++i) {
        uint32_t v = t[i];
        // Each later arc is written in base 128, most significant group first, with the high bit
        // set on every group but the last: 300 gives 82 2C.
        Bytes g{static_cast<uint8_t>(v & 0x7F)};
        while (v >>= 7) g.insert(g.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
        b.insert(b.end(), g.begin(), g.end());
    }
    return b;
}
inline Bytes encode(const Pdu& p) {
    // The message is built from the inside out because each TLV needs its body's length first;
    // each binding becomes SEQUENCE{OID, value}, and all of them are wrapped in one SEQUENCE.
    Bytes list;
    for (const auto& b : p.bindings) {
        Bytes vb = tlv(0x06, oid_body(b.oid));
        Bytes val = tlv(b.tag, b.value);
        vb.insert(vb.end(), val.begin(), val.end());
        Bytes one = tlv(0x30, vb);
        list.insert(list.end(), one.begin(), one.end());
    }
    // The PDU body is the request id, error status and error index as INTEGER TLVs, followed by
    // the binding list.
    Bytes pdu = tlv(0x02, uint_body(p.request_id));
    for (uint32_t v : {p.error_status, p.error_index}) {
        Bytes i = tlv(0x02, uint_body(v));
        pdu.insert(pdu.end(), i.begin(), i.end());
    }
    Bytes l = tlv(0x30, list);
    pdu.insert(pdu.end(), l.begin(), l.end());
    // The message is SEQUENCE{version, community as OCTET STRING, PDU tagged with p.type}.
    Bytes msg = tlv(0x02, uint_body(p.version));
    Bytes c = tlv(0x04, Bytes(p.community.begin(), p.community.end()));
    msg.insert(msg.end(), c.begin(), c.end());
    Bytes pd = tlv(p.type, pdu);
    msg.insert(msg.end(), pd.begin(), pd.end());
    return tlv(0x30, msg);
}

// Reads requests of our own engine (well formed); throws on anything else.
class Reader {
public:
    // Only a reference to the bytes is kept, so they must outlive the reader; itsPos only ever
    // moves forward.
    explicit Reader(const Bytes& b) : itsB(b) {}
    uint8_t Tag() { return Byte(); }
    // A long-form length is folded big-endian from as many octets as the first octet's low seven
    // bits give: 82 01 2C reads as 300.
    size_t Len() {
        uint8_t f = Byte();
        if (f < 128) return f;
        size_t n = 0;
        for (int i = 0; i < (f & 0x7F); ++i) n = n * 256 + Byte();
        return n;
    }
    Bytes Body(size_t n) {
        // The remaining byte count is checked before copying, so a length that runs past the end
        // throws "short".
        if (n > itsB.size() - itsPos) throw std::runtime_error("short");
        Bytes out(itsB.begin() + static_cast<long>(itsPos), itsB.begin() + static_cast<long>(itsPos + n));
        itsPos += n;
        return out;
    }
    // The tag is read and ignored, and the contents fold big-endian, so uint_body's leading 00 pad
    // changes nothing: 00 80 reads back as 128.
    uint32_t Uint() {
        Tag();
        uint32_t v = 0;
        for (uint8_t x : Body(Len())) v = v * 256 + x;
        return v;
    }
    uint8_t Byte() {
        if (itsPos >= itsB.size()) throw std::runtime_error("short");
        return itsB[itsPos++];
    }
    bool AtEnd() const { return itsPos >= itsB.size(); }

private:
    const Bytes& itsB;
    size_t itsPos = 0;
};

inline Pdu decode(const Bytes& b) {
    Reader r(b);
    Pdu p;
    // The outer SEQUENCE header, and later the PDU and binding-list headers, are only stepped
    // over; their lengths are never compared with the data.
    r.Tag();
    r.Len();
    p.version = r.Uint();
    r.Tag();
    Bytes c = r.Body(r.Len());
    p.community.assign(c.begin(), c.end());
    p.type = r.Tag();
    r.Len();
    p.request_id = r.Uint();
    p.error_status = r.Uint();
    p.error_index = r.Uint();
    r.Tag();
    r.Len();
    // Bindings are read until the whole buffer is used up, each one as SEQUENCE{OID, value tag,
    // value}.
    while (!r.AtEnd()) {
        r.Tag();
        r.Len();
        Binding vb;
        r.Tag();
        Bytes ob = r.Body(r.Len());
        if (!ob.empty()) {
            // The first octet splits back into two arcs, so 43 gives 1 and 3.
            vb.oid = {static_cast<uint32_t>(ob[0] / 40), static_cast<uint32_t>(ob[0] % 40)};
            uint32_t v = 0;
            // Later arcs collect seven bits per octet until an octet without the high bit closes
            // the arc: 82 2C gives 2*128+44 = 300.
            for (size_t i = 1; i < ob.size(); ++i) {
                v = v * 128 + (ob[i] & 0x7F);
                if (!(ob[i] & 0x80)) {
                    vb.oid.push_back(v);
                    v = 0;
                }
            }
        }
        vb.tag = r.Tag();
        vb.value = r.Body(r.Len());
        p.bindings.push_back(vb);
    }
    return p;
}

// The text is split on dots and each piece is converted with std::stoul, which throws on an empty
// or non-numeric piece; "1.3.6.1.2.1.1.3.0" yields nine arcs, and an empty string yields none.
inline std::vector<uint32_t> parse_oid(const std::string& dotted) {
    std::vector<uint32_t> t;
    size_t i = 0;
    while (i < dotted.size()) {
        size_t j = dotted.find('.', i);
        if (j == std::string::npos) j = dotted.size();
        t.push_back(static_cast<uint32_t>(std::stoul(dotted.substr(i, j - i))));
        i = j + 1;
    }
    return t;
}

inline Binding vb_of(const std::string& oid, uint8_t tag, const Bytes& value) {
    return Binding{parse_oid(oid), tag, value};
}
inline Binding vb_uint(const std::string& oid, uint8_t tag, uint32_t v) { return vb_of(oid, tag, uint_body(v)); }
inline Binding vb_str(const std::string& oid, const std::string& s) {
    return vb_of(oid, 0x04, Bytes(s.begin(), s.end()));
}

// The answer to a request: the request with type RESPONSE and these
// bindings (the request's own when none are given).
inline Pdu answer(const Pdu& req, std::vector<Binding> bindings = {}, uint32_t error_status = 0) {
    // The copy carries over the version, community, request id and error index, so the reply
    // matches the request it answers.
    Pdu p = req;
    p.type = 0xA2;
    if (!bindings.empty()) p.bindings = std::move(bindings);
    p.error_status = error_status;
    return p;
}

// ---- a scripted agent on loopback ----

inline int bound_udp_socket(const char* addr, uint16_t port, uint16_t* bound_port) {
    // Returns -1, leaving nothing open, when the socket cannot be created or bound.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // A port of 0 lets the kernel pick a free port, which getsockname reads back below.
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr(addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (bound_port) *bound_port = ntohs(a.sin_port);
    return fd;
}

struct Reply {
    Bytes bytes;
    int delay_ms = 0;          // sent this long after the request arrived
    bool from_other = false;   // sent from 127.0.0.2 instead
};

// Answers each request datagram through `handler`, on its own thread. The
// handler sees every request in order and returns the replies to send.
class Responder {
public:
    using Handler = std::function<std::vector<Reply>(const Bytes& request, int index)>;

    explicit Responder(Handler handler) : itsHandler(std::move(handler)) {
        itsFd = bound_udp_socket("127.0.0.1", 0, &itsPort);
        itsOtherFd = bound_udp_socket("127.0.0.2", 0, nullptr);
        itsThread = std::thread([this] { Loop(); });
    }
    ~Responder() {
        // The stop flag is set and the thread joined before the sockets are closed, so Loop never
        // uses a closed descriptor; replies still waiting for their send time are dropped.
        itsStop = true;
        itsThread.join();
        if (itsFd >= 0) ::close(itsFd);
        if (itsOtherFd >= 0) ::close(itsOtherFd);
    }
    uint16_t Port() const { return itsPort; }
    // The count is raised only after the request is stored, so once it reads n, Received() holds
    // at least n requests.
    int Requests() const { return itsCount.load(); }
    // Returns a copy taken under the lock, so the caller can read it while the loop keeps
    // appending.
    std::vector<Bytes> Received() {
        std::lock_guard<std::mutex> g(itsMutex);
        return itsReceived;
    }

private:
    // A reply waiting for its send time, together with the address its request came from.
    struct Pending {
        std::chrono::steady_clock::time_point at;
        Reply reply;
        sockaddr_in to;
    };

    // Each pass sends every due reply and then waits at most one millisecond for a request, so the
    // stop flag and pending delays are checked about once a millisecond.
    void Loop() {
        std::vector<Pending> pending;
        while (!itsStop) {
            auto now = std::chrono::steady_clock::now();
            for (size_t i = 0; i < pending.size();) {
                if (pending[i].at <= now) {
                    int fd = pending[i].reply.from_other ? itsOtherFd : itsFd;
                    ::sendto(fd, pending[i].reply.bytes.data(), pending[i].reply.bytes.size(), 0,
                             reinterpret_cast<sockaddr*>(&pending[i].to), sizeof pending[i].to);
                    // i is not advanced after an erase, so the element that slides into slot i is
                    // not skipped.
                    pending.erase(pending.begin() + static_cast<long>(i));
                } else {
                    ++i;
                }
            }
            pollfd p{itsFd, POLLIN, 0};
            if (::poll(&p, 1, 1) <= 0) continue;
            uint8_t buf[2048];
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            ssize_t n = ::recvfrom(itsFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (n <= 0) continue;
            Bytes req(buf, buf + n);
            {
                std::lock_guard<std::mutex> g(itsMutex);
                itsReceived.push_back(req);
            }
            // The index counts requests from 0 in arrival order, and the handler runs on this
            // thread.
            int index = itsCount++;
            // Each reply's send time is its delay added to the moment the handler returned, and
            // every reply goes back to the request's source address.
            for (auto& r : itsHandler(req, index))
                pending.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(r.delay_ms), r, from});
        }
    }

    Handler itsHandler;
    int itsFd = -1;
    int itsOtherFd = -1;
    uint16_t itsPort = 0;
    std::atomic<bool> itsStop{false};
    std::atomic<int> itsCount{0};
    std::mutex itsMutex;
    std::vector<Bytes> itsReceived;
    std::thread itsThread;
};

// Points the engine at `port` for the life of the object.
class PortScope {
public:
    // The final 1 overwrites any value already set, and the destructor removes the variable
    // entirely instead of restoring an earlier value.
    explicit PortScope(uint16_t port) { ::setenv("VX_SNMP_PORT", std::to_string(port).c_str(), 1); }
    ~PortScope() { ::unsetenv("VX_SNMP_PORT"); }
};

}  // namespace snmptest
