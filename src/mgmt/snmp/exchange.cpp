// The request/response exchange: numbering, sending, waiting with retries,
// header checks, statistics, and the open/close of an agent's state.
#include "mgmt/snmp/snmp.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "log/Log.h"
#include "log/logf.h"
#include "mgmt/snmp/fail.h"
#include "mgmt/snmp/io.h"
#include "mgmt/snmp/snmp_codes.h"
#include "platform/MessageBox.h"
#include "worker/ThreadBuffer.h"
#include "worker/exit_snmp.h"
#include "worker/report.h"

namespace {

using Clock = std::chrono::steady_clock;

// Taken while the program's static objects are built: "since the program
// started" for the summary.
const Clock::time_point theStartTime = Clock::now();

// The one-shot noSuchName escape of the calling thread.
struct Escape {
    bool armed = false;
};
thread_local Escape theEscape;

// Thrown to the caller that armed the escape. Not a std::exception, so that
// no generic handler on the way swallows it.
struct CNoSuchNameEscape {};

// The escape for a refused retransmission, armed by the caller of one
// request (snmp_escape_refused_retry), and what ended it.
struct RetryEscape {
    bool armed = false;
};
thread_local RetryEscape theRetryEscape;
struct CRefusedRetryEscape {
    uint32_t status;
};

// The try (0 = the first transmission) whose wait the last response ended.
thread_local int theAnsweredTry = 0;

// The waiting of answered tries is counted in units of 10 ms, but an answer
// often takes a few milliseconds: rounding each try on its own made a 4 ms
// agent wait nothing at all and a 6 ms agent wait 10 ms a try. What is below
// a whole unit is carried, per state, from one try to the next (and from one
// worker to the next: a hub document's state serves a worker per poll), so
// the units add up to the time actually spent. Guarded: states of different
// documents are served by different workers at once. Keyed: every answer
// of every worker looks its state up under the one lock, and a service runs
// a thousand states at once.
constexpr int64_t kUnitUs = 10000;
struct Wait_Carry {
    std::mutex lock;
    std::unordered_map<const Snmp_State*, int64_t> us;  // microseconds below a unit
};
// Never destroyed: a state may be closed while static objects go.
Wait_Carry& wait_carry() {
    static Wait_Carry* carry = new Wait_Carry;
    return *carry;
}

// Adds `d` to the state's carried waiting; the whole units it now makes.
uint32_t add_wait(const Snmp_State* ss, Clock::duration d) {
    int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    if (us < 0) us = 0;
    Wait_Carry& c = wait_carry();
    std::lock_guard<std::mutex> lock(c.lock);
    int64_t& carried = c.us[ss];
    carried += us;
    const int64_t units = carried / kUnitUs;
    carried -= units * kUnitUs;
    return static_cast<uint32_t>(units);
}

// Forgets the state's carry; the microseconds it held.
int64_t take_wait_carry(const Snmp_State* ss) {
    Wait_Carry& c = wait_carry();
    std::lock_guard<std::mutex> lock(c.lock);
    auto it = c.us.find(ss);
    if (it == c.us.end()) return 0;
    const int64_t us = it->second;
    c.us.erase(it);
    return us;
}

// Releases a datagram of ours on every way out, the escape's included.
struct DatagramGuard {
    Datagram* dg;
    ~DatagramGuard() { dg_destroy(dg); }
};

bool on_worker() { return CThreadBuffer::Current() != nullptr; }

float kbytes(uint32_t high, uint32_t low) {
    return (static_cast<float>(high) * 1e9f + static_cast<float>(low)) / 1024.0f;
}

// The octets of a datagram sent or received ("tx"/"rx"), two levels down;
// formatted only when the log keeps them.
void log_datagram(const Datagram* dg, const char* way, uint16_t len) {
    if (islog_discarding()) return;
    char label[32];
    std::snprintf(label, sizeof label, "%s (%s_len=%d)", way, way, static_cast<int>(len));
    log_down();
    log_down();
    dg_print(dg, label);
    log_up();
    log_up();
}

}  // namespace

double snmp_process_seconds() {
    return std::chrono::duration<double>(Clock::now() - theStartTime).count();
}

bool snmp_open(Snmp_State* ss, const char* ip_addr, uint16_t timeout, uint8_t retries) {
    std::memset(ss, 0, sizeof *ss);
    take_wait_carry(ss);
    if (uint32_t code = io_open_status(&ss->io_state)) {
        // On the window thread there is no worker to end: the caller learns
        // of the failure from the result (the line is in the log already).
        if (on_worker()) exit_snmp(code);
        return false;
    }
    std::snprintf(ss->ip_addr, sizeof ss->ip_addr, "%s", ip_addr ? ip_addr : "");
    ss->timeout = timeout;
    ss->retries = retries;
    return true;
}

bool snmp_close(Snmp_State* ss) {
    // What is below the last whole unit is dropped, not rounded up: the
    // wait never exceeds the time spent, so proc is never negative.
    take_wait_carry(ss);
    if (uint32_t code = io_close_status(&ss->io_state)) {
        if (on_worker()) exit_snmp(code);
        return false;
    }
    float tx = kbytes(ss->tx_octets_h, ss->tx_octets);
    float rx = kbytes(ss->rx_octets_h, ss->rx_octets);
    float wait = static_cast<float>(ss->wait_10msec) / 100.0f;
    float retry = static_cast<float>(ss->retry_10msec) / 100.0f;
    float total = static_cast<float>(snmp_process_seconds());
    float proc = 0.0f;
    if (total > 0.1f)
        proc = total - (wait + retry);
    else
        total = 0.0f;
    // Ten bits per octet, as a serial line counts them; 38.4 Kbits/s is the
    // reference line speed of the percentage.
    float rate = wait >= 0.01f ? (tx + rx) * 10.0f / wait : 0.0f;
    logf("SNMP: close.");
    log_down();
    logf("tx=%.1f, rx=%.1f Kbytes;   retries=%d, PDUs=%d ", static_cast<double>(tx), static_cast<double>(rx),
         static_cast<int>(ss->retry_count), static_cast<int>(ss->req_id));
    logf("total=%.1f sec: wait=%.1f + retry=%.1f + proc=%.1f ", static_cast<double>(total),
         static_cast<double>(wait), static_cast<double>(retry), static_cast<double>(proc));
    logf("%.1f Kbits/sec, (%.0f%%).", static_cast<double>(rate), static_cast<double>(rate * 100.0f / 38.4f));
    log_up();
    return true;
}

void send_snmp_msg(Snmp_State* ss, Snmp_Msg_Struct* msg) {
    print_snmp_msg(msg, false);
    DatagramGuard g{dg_new()};
    uint16_t len = wr_datagram(g.dg, msg);
    log_datagram(g.dg, "tx", len);
    io_send(&ss->io_state, ss->ip_addr, dg_string_ptr(g.dg), len);
    ss->most_recent_tx = len;
}

int recv_snmp_msg(Snmp_State* ss, Snmp_Msg_Struct* msg) {
    DatagramGuard g{dg_new()};
    uint16_t len = io_receive(&ss->io_state, ss->ip_addr, dg_string_ptr(g.dg), DG_MAX_OCTETS);
    if (len == 0) return 0;
    ss->most_recent_rx = len;
    dg_set_curr_len(g.dg, len);
    log_datagram(g.dg, "rx", len);
    dg_reset_pos(g.dg);
    rd_datagram(g.dg, msg);
    print_snmp_msg(msg, true);
    return len;
}

void send_and_recv_snmp_msg(Snmp_State* ss, Snmp_Msg_Struct* request, Snmp_Msg_Struct* response) {
    const int waits = ss->timeout / 10;
    for (int attempt = 0; attempt <= ss->retries; ++attempt) {
        send_snmp_msg(ss, request);
        report_snmp_send(attempt);
        const Clock::time_point start = Clock::now();
        // The try lasts as long as `waits` polls of 10 ms would; each wait
        // on the socket ends as soon as a datagram arrives.
        const Clock::time_point deadline = start + std::chrono::milliseconds(10 * waits);
        for (;;) {
            if (recv_snmp_msg(ss, response) > 0) {
                if (response->pdu.request_id != request->pdu.request_id) {
                    // A late answer to an earlier request (or a stray one):
                    // taking it would hand this request someone else's values.
                    logf("SNMP: rx req_id=%u is not req_id=%u: dropped.", response->pdu.request_id,
                         request->pdu.request_id);
                    clear_snmp_msg(response);
                    continue;
                }
                ss->wait_10msec += add_wait(ss, Clock::now() - start);
                io_count_octets(&ss->tx_octets_h, &ss->tx_octets, ss->most_recent_tx);
                io_count_octets(&ss->rx_octets_h, &ss->rx_octets, ss->most_recent_rx);
                theAnsweredTry = attempt;
                report_snmp_recv(attempt);
                return;
            }
            auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            int ms = static_cast<int>(std::min<long long>(10, (left + 999) / 1000));
            io_wait(&ss->io_state, ms);
            // An abort asked meanwhile ends the wait within a step, not at
            // the try's time-out: with a 60 s time-out Ctrl-C took up to a
            // minute. A deferred exchange (a move) still waits.
            honour_abort_request();
        }
        logf("timeout #%d ", attempt);
        ss->retry_count += 1;
        // The try lasted its `waits` polls: that is its time, whatever the
        // scheduler added after the deadline.
        ss->retry_10msec += static_cast<uint32_t>(waits);
        report_snmp_timeout(attempt);
    }
    if (theRetryEscape.armed) {
        // Every answer may have been lost after the agent acted on the
        // request: the caller reads back what it meant to change.
        theRetryEscape.armed = false;
        logf("SNMP: no answer to any try.");
        throw CRefusedRetryEscape{SNMP_RETRY_NO_ANSWER};
    }
    snmp_fail_no_response(ss);
}

void snmp_fail_no_response(const Snmp_State* ss) {
    char text[160];
    std::snprintf(text, sizeof text, "ERROR: Unable to communicate with %s. Exceeded max timeouts and retrys.",
                  ss->ip_addr);
    log_reset();
    logf("%s", text);
    // A worker whose owner reports the time-out itself leaves the text to
    // that one box.
    CThreadBuffer* buffer = CThreadBuffer::Current();
    if (!buffer || !buffer->KeepNoResponseMessage(text)) VxMessageBox(text, "", BoxIcon::Exclamation, BoxButtons::Ok);
    exit_snmp(SNMP_EXIT_NO_RESPONSE);
}

void check_snmp_response(const Snmp_Msg_Struct* request, const Snmp_Msg_Struct* response) {
    // The escape covers exactly the response to the request it was armed
    // for: whatever that response says, it is spent now.
    const bool escape = theEscape.armed;
    theEscape.armed = false;
    const bool retry_escape = theRetryEscape.armed;
    theRetryEscape.armed = false;

    if (response->pdu.message_type != RESPONSE)
        snmp_fail(SNMP_EXIT_NOT_RESPONSE, "SNMP: send_recv_and_check_snmp_msg: rx msg not of type RESPONSE.");
    if (response->version != 0)
        snmp_fail(SNMP_EXIT_VERSION, "SNMP: send_recv_and_check_snmp_msg: rx msg version != 0.");
    if (response->community.len != request->community.len)
        snmp_fail(SNMP_EXIT_COMM_LEN, "SNMP: send_recv_and_check_snmp_msg: rx community len diff.");
    if (request->community.len != 0 &&
        std::memcmp(response->community.p_str, request->community.p_str, request->community.len) != 0)
        snmp_fail(SNMP_EXIT_COMM, "SNMP: send_recv_and_check_snmp_msg: rx community diff.");

    if (response->pdu.error_status != NO_ERR) {
        if (response->pdu.error_status == NO_SUCH_NAME && escape) throw CNoSuchNameEscape{};
        char sbuf[16];
        if (retry_escape && theAnsweredTry > 0) {
            // The first transmission went unanswered: the agent may have
            // carried it out and lost its answer, and then refused the same
            // request sent again. Only the agent's tables can tell.
            logf("SNMP: send_recv_and_check_snmp_msg: rx msg error: %s, answering a retry.",
                 error_status_name(static_cast<uint32_t>(response->pdu.error_status), sbuf, sizeof sbuf));
            throw CRefusedRetryEscape{static_cast<uint32_t>(response->pdu.error_status)};
        }
        snmp_fail(SNMP_EXIT_MSG_ERROR, "SNMP: send_recv_and_check_snmp_msg: rx msg error: %s.",
                  error_status_name(static_cast<uint32_t>(response->pdu.error_status), sbuf, sizeof sbuf));
    }
}

void send_recv_and_check_snmp_msg(Snmp_State* ss, Snmp_Msg_Struct* request, Snmp_Msg_Struct* response) {
    ss->req_id += 1;
    request->pdu.request_id = ss->req_id;
    char tbuf[16];
    logf("SNMP %s, req_id=%d", message_type_name(static_cast<uint32_t>(request->pdu.message_type), tbuf, sizeof tbuf),
         static_cast<int>(ss->req_id));
    log_down();

    send_and_recv_snmp_msg(ss, request, response);
    check_snmp_response(request, response);
    log_up();
}

namespace {

// Runs `request` with `armed` set for it, and catches the escape it may
// throw: `caught` says what the abandoned call comes to.
template <typename Escape, typename Result>
Result run_escaped(bool* armed, const std::function<void()>& request, Result done,
                   Result (*caught)(const Escape&)) {
    CLog* log = CLog::GetThreadLog();
    const int level = log ? log->GetLogLevel() : 0;
    struct Disarm {
        bool* armed;
        ~Disarm() { *armed = false; }
    } disarm{armed};
    *armed = true;
    try {
        request();
    } catch (const Escape& e) {
        // The abandoned call went down a level or two on its way in.
        if (log) log->ResumeLogLevel(level);
        return caught(e);
    }
    return done;
}

}  // namespace

bool snmp_escape_no_such_name(const std::function<void()>& request) {
    return run_escaped<CNoSuchNameEscape, bool>(&theEscape.armed, request, true,
                                                [](const CNoSuchNameEscape&) { return false; });
}

bool snmp_no_such_name_armed() { return theEscape.armed; }

uint32_t snmp_escape_refused_retry(const std::function<void()>& request) {
    theAnsweredTry = 0;
    return run_escaped<CRefusedRetryEscape, uint32_t>(&theRetryEscape.armed, request, 0u,
                                                       [](const CRefusedRetryEscape& e) { return e.status; });
}
