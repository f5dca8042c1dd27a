/*
 * Serves the agents over UDP: one socket per agent address, all bound to one shared port, plus an
 * optional control socket on the loopback address and an other-address socket that some replies
 * are sent from. run_server opens these and registers them with one epoll instance. It prints a
 * ready line on standard output, then loops, handing each agent datagram to handle_datagram and
 * each control line to control_command. The loop ends when SIGINT or SIGTERM sets stop_requested
 * (once install_stop_handlers has run) or when the simulator sets sim.shutdown; it then prints
 * request, memory and CPU figures and closes everything. All of this runs on one thread.
 */
#include "server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

namespace hubsim {
namespace {

// Set only by the signal handler and polled by the loop; volatile sig_atomic_t makes that write
// well-defined from a handler.
volatile std::sig_atomic_t stop_requested = 0;

// Only stores the flag; C linkage matches the handler type sigaction expects.
extern "C" void on_stop_signal(int)
{
    stop_requested = 1;
}

// Takes the address and port in host order and converts both to network order.
sockaddr_in make_addr(uint32_t ip, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    return a;
}

// A bound UDP socket, or -1 with the reason printed (unless `quiet_in_use`
// and the address and port were taken; errno then says EADDRINUSE).
int open_udp(uint32_t ip, uint16_t port, const char* what, bool quiet_in_use = false)
{
    // Non-blocking, so a recvfrom with nothing waiting returns -1 at once and the serve functions
    // just return.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        std::fprintf(stderr, "vx-hubsim: %s: socket: %s\n", what, std::strerror(errno));
        return -1;
    }
    sockaddr_in a = make_addr(ip, port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // errno is saved before fprintf and close can change it, then restored so the caller can
        // test for EADDRINUSE.
        const int err = errno;
        if (!(quiet_in_use && err == EADDRINUSE))
            std::fprintf(stderr, "vx-hubsim: %s: cannot bind %s:%u: %s\n", what, ip_text(ip).c_str(), port,
                         std::strerror(err));
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// Returns the port the kernel chose for a bind to port 0, or 0 if it cannot be read.
uint16_t bound_port(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// An agent socket with the address it is bound to, which is the agent address passed to
// handle_datagram.
struct Agent_Socket {
    int fd;
    uint32_t ip;
};

// Handles one control datagram as one command line. Up to 2047 bytes are read and longer datagrams
// are cut; trailing CR and LF are dropped. The answer goes back to the sender with one newline
// added.
void serve_control(Sim& sim, int fd)
{
    char buf[2048];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(fd, buf, sizeof buf - 1, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0)
        return;
    std::string line(buf, static_cast<size_t>(n));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    std::string answer = control_command(sim, line) + "\n";
    sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
}

// One received request as a line of the --record file.
void record_request(std::FILE* f, uint32_t ip, const uint8_t* data, size_t size)
{
    // Each line holds the agent address the request arrived at, then every byte as a space and two
    // hex digits.
    std::fprintf(f, "%s", ip_text(ip).c_str());
    for (size_t i = 0; i < size; ++i)
        std::fprintf(f, " %02X", data[i]);
    std::fputc('\n', f);
}

// Answers one datagram waiting on an agent socket; the loop comes back for
// the next one, after the other sockets ready at the same time.
void serve_agent(Sim& sim, const Agent_Socket& s, int alt_fd, bool verbose, std::FILE* record)
{
    // Static and as large as any UDP datagram, so no request is cut. Every call shares it, which
    // works because the loop is single-threaded.
    static uint8_t buf[65536];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(s.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0)
        return;
    // The raw request is recorded before it is handled, so a request that gets no reply is still
    // in the file.
    if (record)
        record_request(record, s.ip, buf, static_cast<size_t>(n));
    Reply r = handle_datagram(sim, s.ip, buf, static_cast<size_t>(n));
    if (verbose) {
        // The log line starts with the uptime of the chassis owning the agent address (0 when none
        // is found), then the sender's address and port.
        const Chassis* c = sim.chassis_at(s.ip);
        std::fprintf(stderr, "[%10u] %s:%u %s\n", c ? hub_uptime(c->hub, sim.clock.now()) : 0,
                     ip_text(ntohl(from.sin_addr.s_addr)).c_str(), ntohs(from.sin_port), r.log.c_str());
    }
    if (!r.send)
        return;
    // A reply marked from_other_address leaves from the other-address socket, so its source
    // address differs from the agent's. Without that socket it leaves from the agent's own.
    int out_fd = r.from_other_address && alt_fd >= 0 ? alt_fd : s.fd;
    sendto(out_fd, r.bytes.data(), r.bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
}

// Every address needs a descriptor: raise the soft limit as far as the hard
// one allows. False, with the reason printed, when even that is too low.
bool raise_file_limit(size_t needed)
{
    // When getrlimit fails or the soft limit already suffices, nothing changes and the result is
    // true. Example: soft 1024, hard 4096 and needed 2016 raise the soft limit to 4096; with a
    // hard limit of 1024 the result is false.
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur >= needed)
        return true;
    if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < needed) {
        std::fprintf(stderr,
                     "vx-hubsim: %zu open files are needed for the addresses served, but the hard limit is %llu: "
                     "raise it (ulimit -Hn, LimitNOFILE=) or serve fewer chassis\n",
                     needed, static_cast<unsigned long long>(rl.rlim_max));
        return false;
    }
    // The soft limit goes straight up to the hard one, not to `needed`.
    rl.rlim_cur = rl.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &rl) != 0) {
        std::fprintf(stderr, "vx-hubsim: cannot raise the open-file limit to %llu: %s\n",
                     static_cast<unsigned long long>(rl.rlim_max), std::strerror(errno));
        return false;
    }
    std::fprintf(stderr, "vx-hubsim: open-file limit raised to %llu for %zu addresses\n",
                 static_cast<unsigned long long>(rl.rlim_max), needed);
    return true;
}

// User plus system CPU time of the whole process, in seconds.
double cpu_seconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    auto sec = [](const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
    return sec(ru.ru_utime) + sec(ru.ru_stime);
}

// "N chassis: X KB each (resident ...)" for the start and the end.
std::string memory_text(const Sim& sim, uint64_t before)
{
    // Growth since `before` is clamped at 0 and spread over the chassis; 10 MB before, 20 MB now
    // and 1000 chassis give 10.2 KB per chassis.
    const uint64_t now = resident_bytes();
    const uint64_t grown = now > before ? now - before : 0;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%zu chassis: %.1f KB resident per chassis (%.1f MB resident, %.1f MB before the chassis)",
                  sim.chassis.size(), double(grown) / 1024.0 / double(sim.chassis.size()), double(now) / 1048576.0,
                  double(before) / 1048576.0);
    return buf;
}

// The start banner: every agent of a single chassis; the first chassis and
// the address ranges of a fleet.
void print_agents(const Sim& sim, uint16_t port)
{
    // Each agent of the first chassis is printed with its community; in a fleet, its label is
    // prefixed with "chassis 1".
    const Chassis& first = sim.chassis.front();
    for (const Agent_Entry& a : first.agents)
        std::fprintf(stderr, "vx-hubsim: agent %s:%u community \"%s\": %s%s\n", ip_text(a.ip).c_str(), port,
                     a.community.c_str(), sim.fleet ? "chassis 1 " : "", a.label.c_str());
    if (!sim.fleet)
        return;
    const Chassis& last = sim.chassis.back();
    // For a fleet, one range line per agent position, pairing agent i of the first and the last
    // chassis. Later agents sharing agent 0's address are skipped, since their range is already
    // printed.
    for (size_t i = 0; i < first.agents.size(); ++i)
        if (i == 0 || first.agents[i].ip != first.agents[0].ip)
            std::fprintf(stderr, "vx-hubsim: %s agents of chassis 1 to %zu: %s to %s, port %u\n",
                         first.agents[i].label.c_str(), sim.chassis.size(), ip_text(first.agents[i].ip).c_str(),
                         ip_text(last.agents[i].ip).c_str(), port);
}

} // namespace

uint64_t resident_bytes()
{
    // statm gives sizes in pages, the second field being the resident set, which is multiplied by
    // the page size. The result is 0 when the file cannot be read or parsed.
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long long size = 0, resident = 0;
    int n = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    return n == 2 ? resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

void install_stop_handlers()
{
    // SIGINT and SIGTERM only set stop_requested.
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: epoll_wait returns at once
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// Returns 0 after an orderly stop, and 1 when setup fails or epoll reports an error; either way,
// whatever was opened is closed.
int run_server(Sim& sim, const Server_Options& opt)
{
    // The simulator logs requests only in verbose mode.
    sim.log_requests = opt.verbose;
    const std::vector<uint32_t> addresses = agent_addresses(sim);
    // The agents, the control and other-address sockets, the record file,
    // the standard streams and some room.
    if (!raise_file_limit(addresses.size() + 16))
        return 1;
    std::vector<Agent_Socket> socks;
    uint16_t port = opt.port;
    int control_fd = -1, alt_fd = -1, ep = -1;
    std::FILE* record = nullptr;
    // The record file is opened for appending, so successive runs add to the same file.
    if (!opt.record.empty() && !(record = std::fopen(opt.record.c_str(), "a"))) {
        std::fprintf(stderr, "vx-hubsim: cannot open %s: %s\n", opt.record.c_str(), std::strerror(errno));
        return 1;
    }
    // Captures by reference, so it closes exactly what is open when called; every early return
    // goes through it.
    auto close_all = [&]() {
        if (record)
            std::fclose(record);
        for (const Agent_Socket& s : socks)
            close(s.fd);
        if (control_fd >= 0)
            close(control_fd);
        if (alt_fd >= 0)
            close(alt_fd);
        if (ep >= 0)
            close(ep);
    };
    ep = epoll_create1(EPOLL_CLOEXEC);
    if (ep < 0) {
        std::fprintf(stderr, "vx-hubsim: epoll: %s\n", std::strerror(errno));
        close_all();
        return 1;
    }
    // With port 0 the first bind picks the port every agent then shares.
    // Another program may hold that port on one of the other addresses: the
    // whole set is then bound again on another port, a few times.
    socks.reserve(addresses.size());
    for (int attempt = 1; socks.size() < addresses.size(); ++attempt) {
        // Only an automatic port retries, on attempts 1 to 7. On attempt 8 a clash is fatal, like
        // any other bind failure.
        const bool retry = opt.port == 0 && attempt < 8;
        for (uint32_t ip : addresses) {
            // Messages say "chassis agent" when the address is a chassis's hub_ip, and "module
            // agent" otherwise.
            const bool own = sim.chassis_at(ip) && sim.chassis_at(ip)->hub.hub_ip == ip;
            // Bind errors stay quiet only when a retry may follow and this is not the first socket
            // of the round.
            int fd = open_udp(ip, port, own ? "chassis agent" : "module agent", retry && !socks.empty());
            if (fd >= 0) {
                // After the first socket, port holds the chosen number and later binds reuse it:
                // if the first bind gets 40123, every other address binds 40123.
                port = bound_port(fd);
                socks.push_back({fd, ip});
                continue;
            }
            // Any failure drops the whole round, since all agents must share one port. Only
            // EADDRINUSE on an automatic port starts another round, with port reset to 0.
            const bool in_use = errno == EADDRINUSE;
            for (const Agent_Socket& s : socks)
                close(s.fd);
            socks.clear();
            if (!(retry && in_use)) {
                close_all();
                return 1;
            }
            port = 0;
            break;
        }
    }
    if (opt.control_port >= 0) {
        // The control socket listens only on 127.0.0.1. A control_port of 0 lets the kernel
        // choose, and a negative one leaves the socket out.
        control_fd = open_udp(0x7F000001, static_cast<uint16_t>(opt.control_port), "control socket");
        if (control_fd < 0) {
            close_all();
            return 1;
        }
    }
    // This failure is not fatal; replies marked for another address then leave from the agent's
    // own socket.
    alt_fd = open_udp(opt.alt_address, 0, "other-address socket");
    if (alt_fd < 0)
        std::fprintf(stderr, "vx-hubsim: the other-address fault will answer from the agent's own socket\n");

    // The event's data is the socket's position; the control socket's is
    // one past the last agent's.
    for (size_t i = 0; i <= socks.size(); ++i) {
        // With no control socket, the last index has fd -1 and is skipped.
        int fd = i < socks.size() ? socks[i].fd : control_fd;
        if (fd < 0)
            continue;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = i;
        if (epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev) != 0) {
            std::fprintf(stderr, "vx-hubsim: epoll: %s\n", std::strerror(errno));
            close_all();
            return 1;
        }
    }

    print_agents(sim, port);
    std::fprintf(stderr, "vx-hubsim: %s\n", memory_text(sim, opt.resident_before).c_str());
    // The ready line gives the shared port, and the control port or 0 without one. It is flushed
    // so a process reading standard output sees it at once.
    std::printf("ready port=%u control=%u", port, control_fd >= 0 ? bound_port(control_fd) : 0);
    if (sim.fleet)
        std::printf(" chassis=%zu from=%s to=%s", sim.chassis.size(), ip_text(sim.chassis.front().hub.hub_ip).c_str(),
                    ip_text(sim.chassis.back().hub.hub_ip).c_str());
    std::printf("\n");
    std::fflush(stdout);

    const double cpu_at_start = cpu_seconds();
    const uint64_t requests_at_start = sim.requests;
    epoll_event events[64];
    while (!stop_requested && !sim.shutdown) {
        // The half-second timeout lets the loop notice stop_requested or sim.shutdown with no
        // traffic; each wait takes at most 64 ready sockets.
        int n = epoll_wait(ep, events, 64, 500);
        if (n < 0) {
            // A signal interrupts the wait with EINTR, and the loop condition then sees the flag.
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "vx-hubsim: epoll: %s\n", std::strerror(errno));
            close_all();
            return 1;
        }
        for (int i = 0; i < n; ++i) {
            const uint64_t k = events[i].data.u64;
            // Indices below the socket count are agents; the index one past them can only be the
            // control socket.
            if (k < socks.size())
                serve_agent(sim, socks[k], alt_fd, opt.verbose, record);
            else
                serve_control(sim, control_fd);
        }
    }
    // CPU time and request count are measured from the loop's start, leaving setup out of the
    // per-request figure. The first line below still reports the simulator's total request count.
    const double cpu = cpu_seconds() - cpu_at_start;
    const uint64_t served = sim.requests - requests_at_start;
    std::fprintf(stderr, "vx-hubsim: stopped after %llu requests\n", static_cast<unsigned long long>(sim.requests));
    std::fprintf(stderr, "vx-hubsim: %s\n", memory_text(sim, opt.resident_before).c_str());
    std::fprintf(stderr, "vx-hubsim: %.2f us CPU per request (%.3f s user+sys for %llu requests)\n",
                 served ? cpu * 1e6 / double(served) : 0.0, cpu, static_cast<unsigned long long>(served));
    close_all();
    return 0;
}

} // namespace hubsim
