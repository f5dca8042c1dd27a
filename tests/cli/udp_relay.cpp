/*
 * A test relay sits between a requester and an SNMP agent on loopback, with one poll loop on its
 * own thread. Datagrams to the listening socket are requests. Each distinct requester address gets
 * its own socket toward the agent, so whatever arrives on that socket is an answer for that
 * requester. OnRequest decodes the request, recognises retransmissions by identical bytes, matches
 * rules under the mutex and applies their actions, then forwards the request unless silencing is
 * active. OnAnswer drops, holds or passes the answer back through the listening socket. Only
 * SetRules touches rule state from the test thread; per-client state, the silence count and the
 * slow delay are touched only by the relay thread.
 */
#include "udp_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <stdexcept>

#include "hubsim/hubsim_process.h"
#include "mgmt/snmp/snmp_test_support.h"

namespace relay_test {

namespace {

// Requests whose first binding starts with this prefix move the emulator's clock on before they
// are forwarded.
constexpr const char* kCounters = "1.3.6.1.4.1.36.2.18.11.1.1.1.1.5";  // chasPopulationChgs

int udp_socket(const char* addr, uint16_t port, uint16_t* bound) {
    return snmptest::bound_udp_socket(addr, port, bound);
}

sockaddr_in loopback(uint16_t port, const char* addr = "127.0.0.1") {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr(addr);
    return a;
}

// Dotted without a leading dot, the same form as Rule::oid_prefix is compared in.
std::string dotted(const std::vector<uint32_t>& t) {
    std::string s;
    for (size_t i = 0; i < t.size(); ++i) s += (i ? "." : "") + std::to_string(t[i]);
    return s;
}

}  // namespace

// A request is known by its community (one socket may serve the hub's agent
// and its slots' agents, each numbering its own requests) and its id.
std::string request_key(const snmptest::Pdu& p) { return p.community + ":" + std::to_string(p.request_id); }

// One Client exists per requester address and port. It is created on that requester's first
// datagram and freed by the destructor.
struct UdpRelay::Client {
    sockaddr_in addr{};
    // Because the socket is private to this requester, the agent's answers on it need no lookup to
    // be routed back.
    int fd = -1;  // our socket toward the agent, for this requester
    // Datagrams seen lately: a retransmission is the same datagram again.
    // They are forgotten after a while, as a later process may get the same
    // port and send the same first requests.
    std::map<std::string, std::chrono::steady_clock::time_point> seen;
    std::set<std::string> dropAnswer;  // requests whose next answer is lost
    std::set<std::string> dropAnswers;  // requests whose every answer is lost
    std::map<std::string, Rule> hold;  // requests whose answer is held
};

// The listening socket binds an ephemeral port, which Port reports. The thread starts last, so Run
// sees every member set. If the socket or the pipe fails, the constructor throws before any thread
// exists.
UdpRelay::UdpRelay(uint16_t agent_port, uint16_t control_port)
    : itsAgentPort(agent_port), itsControlPort(control_port) {
    itsFd = udp_socket("127.0.0.1", 0, &itsPort);
    if (itsFd < 0 || ::pipe2(itsWake, O_CLOEXEC) != 0) throw std::runtime_error("relay sockets");
    itsThread = std::thread([this] { Run(); });
}

// The byte on the wake pipe ends poll before its 200 ms timeout. The join must come before the
// sockets are closed and the clients deleted, because the loop still uses them.
UdpRelay::~UdpRelay() {
    itsStop = true;
    const char b = 1;
    if (::write(itsWake[1], &b, 1) < 0) { /* the loop also wakes on its own */ }
    itsThread.join();
    for (auto& [key, c] : itsClients) {
        ::close(c->fd);
        delete c;
    }
    ::close(itsFd);
    ::close(itsWake[0]);
    ::close(itsWake[1]);
}

// Per-rule counts and done flags are reset, so occurrences count from this call. The mutex is
// taken because OnRequest reads the rules on the relay thread.
void UdpRelay::SetRules(std::vector<Rule> rules) {
    std::lock_guard lock(itsMutex);
    itsRules = std::move(rules);
    itsSeen.assign(itsRules.size(), 0);
    itsDone.assign(itsRules.size(), false);
}

// Returns the text of the emulator's reply, or "<no answer>" when the exchange yields nothing.
std::string UdpRelay::Control(const std::string& command) const {
    std::vector<uint8_t> bytes(command.begin(), command.end());
    auto a = hubsim_test::udp_exchange(0x7F000001, itsControlPort, bytes, 5000);
    return a ? std::string(a->bytes.begin(), a->bytes.end()) : "<no answer>";
}

// Replies go out from the listening socket, so the requester sees them come from the port it sent
// to.
void UdpRelay::SendToClient(const Client& c, const uint8_t* data, size_t len) const {
    ::sendto(itsFd, data, len, 0, reinterpret_cast<const sockaddr*>(&c.addr), sizeof c.addr);
}

void UdpRelay::OnRequest(Client& c, const uint8_t* data, size_t len) {
    snmptest::Pdu pdu;
    try {
        pdu = snmptest::decode(snmptest::Bytes(data, data + len));
    } catch (const std::exception&) {
        return;  // not ours to judge: an agent drops what it cannot decode
    }
    const auto now = std::chrono::steady_clock::now();
    for (auto it = c.seen.begin(); it != c.seen.end();)
        it = now - it->second > std::chrono::seconds(5) ? c.seen.erase(it) : std::next(it);
    // A retransmission repeats the exact bytes, so `first` is false for it. Rules then neither
    // count nor fire for it, but it is still forwarded.
    const bool first = c.seen.emplace(std::string(data, data + len), now).second;
    const std::string key = request_key(pdu);
    // With no bindings the name is empty, so any rule that has a prefix cannot match.
    const std::string name = pdu.bindings.empty() ? std::string() : dotted(pdu.bindings[0].oid);
    bool forward = true;
    std::vector<Rule> fire;
    {
        std::lock_guard lock(itsMutex);
        for (size_t i = 0; i < itsRules.size(); ++i) {
            const Rule& r = itsRules[i];
            if (itsDone[i] || !first) continue;
            if (r.pdu != 0 && r.pdu != pdu.type) continue;
            if (!r.oid_prefix.empty() && name.compare(0, r.oid_prefix.size(), r.oid_prefix) != 0) continue;
            // Only requests that pass the filters are counted, and the rule fires on exactly the
            // nth. For example, with occurrence 2 the first match leaves the count at 1 and is
            // skipped, and the second match fires.
            if (++itsSeen[i] != r.occurrence) continue;
            itsDone[i] = true;
            // The rules are copied out so their actions run outside the lock; Control blocks on a
            // network exchange.
            fire.push_back(r);
        }
    }
    for (const Rule& r : fire) {
        ++itsFired;
        switch (r.action) {
        case Action::DropAnswer: c.dropAnswer.insert(key); break;
        case Action::DropAnswers: c.dropAnswers.insert(key); break;
        // The count includes this request. With count 2, this request and the next one are dropped
        // and the third is forwarded; a count of 0 becomes -1, which drops everything that
        // follows.
        case Action::Silence: itsSilentLeft = r.count > 0 ? r.count : -1; break;
        case Action::Control: Control(r.command); break;
        case Action::Stray: {
            int fd = udp_socket("127.0.0.3", 0, nullptr);
            if (fd >= 0) {
                snmptest::Pdu p = snmptest::answer(pdu);
                const snmptest::Bytes bytes = snmptest::encode(p);
                ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&c.addr),
                         sizeof c.addr);
                ::close(fd);
            }
            break;
        }
        case Action::HoldAndSignal: c.hold[key] = r; break;
        case Action::None: break;
        }
        // Any other action with a signal sends it as the request is seen.
        if (r.action != Action::HoldAndSignal && r.signal != 0 && itsPid > 0) ::kill(itsPid, r.signal);
    }
    // The silence count is shared by every client, and it consumes retransmissions too.
    if (itsSilentLeft != 0) {
        if (itsSilentLeft > 0) --itsSilentLeft;
        forward = false;
    }
    if (!forward) return;
    // The clock advances only on the first transmission of a get, so a retransmission does not
    // move it twice. The advance happens before forwarding, so the agent already sees the moved
    // clock.
    if (first && itsAdvance > 0 && pdu.type == 0xA0 &&
        name.compare(0, std::string(kCounters).size(), kCounters) == 0)
        Control("advance " + std::to_string(itsAdvance.load()));
    // Sending from the client's own socket brings the answer back on that socket.
    const sockaddr_in agent = loopback(itsAgentPort);
    ::sendto(c.fd, data, len, 0, reinterpret_cast<const sockaddr*>(&agent), sizeof agent);
}

void UdpRelay::OnAnswer(Client& c, const uint8_t* data, size_t len) {
    snmptest::Pdu pdu;
    try {
        pdu = snmptest::decode(snmptest::Bytes(data, data + len));
    } catch (const std::exception&) {
        // An answer that cannot be decoded passes through unchanged.
        SendToClient(c, data, len);
        return;
    }
    const std::string key = request_key(pdu);
    // Erasing the key makes DropAnswer lose only one answer. DropAnswers keeps its key, so every
    // answer carrying it is lost.
    if (c.dropAnswer.erase(key) > 0 || c.dropAnswers.count(key) > 0) return;
    // Every answer is held for itsSlowMs. A matching hold uses hold_ms for this answer instead,
    // and sets slow_ms as the delay for every later answer.
    int holdMs = itsSlowMs;
    if (auto held = c.hold.find(key); held != c.hold.end()) {
        const Rule r = held->second;
        c.hold.erase(held);
        if (itsPid > 0) ::kill(itsPid, r.signal);
        holdMs = r.hold_ms;
        itsSlowMs = r.slow_ms;
    }
    if (holdMs <= 0) {
        SendToClient(c, data, len);
        return;
    }
    // The data is copied because the loop reuses its buffer for the next recv. These threads are
    // joined only when Run ends.
    std::vector<uint8_t> copy(data, data + len);
    const sockaddr_in to = c.addr;
    const int fd = itsFd;
    itsLater.emplace_back([copy, to, fd, holdMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        ::sendto(fd, copy.data(), copy.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    });
}

// The poll set is rebuilt each round because clients are added as they appear. The 200 ms timeout
// rechecks itsStop even when no wake byte arrives.
void UdpRelay::Run() {
    while (!itsStop) {
        std::vector<pollfd> fds;
        std::vector<Client*> owners;
        // The order matters: index 0 is the wake pipe, index 1 the listening socket, and client
        // sockets start at index 2, matching `owners`.
        fds.push_back({itsWake[0], POLLIN, 0});
        owners.push_back(nullptr);
        fds.push_back({itsFd, POLLIN, 0});
        owners.push_back(nullptr);
        for (auto& [key, c] : itsClients) {
            fds.push_back({c->fd, POLLIN, 0});
            owners.push_back(c);
        }
        if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
        uint8_t buf[65536];
        if (fds[1].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            const ssize_t n = ::recvfrom(itsFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (n > 0) {
                // The address and port are both kept in network order, and this packing gives each
                // address and port pair its own key.
                const uint64_t key = (uint64_t{from.sin_addr.s_addr} << 16) | from.sin_port;
                Client*& c = itsClients[key];
                if (!c) {
                    c = new Client;
                    c->addr = from;
                    // The new socket joins the poll set from the next round on.
                    c->fd = udp_socket("127.0.0.1", 0, nullptr);
                }
                OnRequest(*c, buf, static_cast<size_t>(n));
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
            // owners[i] is the client whose socket carried this answer.
            if (n > 0) OnAnswer(*owners[i], buf, static_cast<size_t>(n));
        }
    }
    // Held answers still in flight are sent before the destructor closes the listening socket they
    // use.
    for (std::thread& t : itsLater) t.join();
}

}  // namespace relay_test
