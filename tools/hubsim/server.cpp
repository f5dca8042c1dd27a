#include "server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

namespace hubsim {
namespace {

volatile std::sig_atomic_t stop_requested = 0;

extern "C" void on_stop_signal(int)
{
    stop_requested = 1;
}

sockaddr_in make_addr(uint32_t ip, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    return a;
}

// A bound UDP socket, or -1 with the reason printed.
int open_udp(uint32_t ip, uint16_t port, const char* what)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::fprintf(stderr, "vx-hubsim: %s: socket: %s\n", what, std::strerror(errno));
        return -1;
    }
    sockaddr_in a = make_addr(ip, port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::fprintf(stderr, "vx-hubsim: %s: cannot bind %s:%u: %s\n", what, ip_text(ip).c_str(), port,
                     std::strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

uint16_t bound_port(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

struct Agent_Socket {
    int fd;
    uint32_t ip;
};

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
    std::fprintf(f, "%s", ip_text(ip).c_str());
    for (size_t i = 0; i < size; ++i)
        std::fprintf(f, " %02X", data[i]);
    std::fputc('\n', f);
}

void serve_agent(Sim& sim, const Agent_Socket& s, int alt_fd, bool verbose, std::FILE* record)
{
    static uint8_t buf[65536];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(s.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0)
        return;
    if (record)
        record_request(record, s.ip, buf, static_cast<size_t>(n));
    Reply r = handle_datagram(sim, s.ip, buf, static_cast<size_t>(n));
    if (verbose)
        std::fprintf(stderr, "[%10u] %s:%u %s\n", hub_uptime(sim.hub, sim.clock.now()),
                     ip_text(ntohl(from.sin_addr.s_addr)).c_str(), ntohs(from.sin_port), r.log.c_str());
    if (!r.send)
        return;
    int out_fd = r.from_other_address && alt_fd >= 0 ? alt_fd : s.fd;
    sendto(out_fd, r.bytes.data(), r.bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
}

} // namespace

void install_stop_handlers()
{
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: poll returns at once
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int run_server(Sim& sim, const Server_Options& opt)
{
    sim.log_requests = opt.verbose;
    std::vector<Agent_Socket> socks;
    uint16_t port = opt.port;
    int control_fd = -1, alt_fd = -1;
    std::FILE* record = nullptr;
    if (!opt.record.empty() && !(record = std::fopen(opt.record.c_str(), "a"))) {
        std::fprintf(stderr, "vx-hubsim: cannot open %s: %s\n", opt.record.c_str(), std::strerror(errno));
        return 1;
    }
    auto close_all = [&]() {
        if (record)
            std::fclose(record);
        for (const Agent_Socket& s : socks)
            close(s.fd);
        if (control_fd >= 0)
            close(control_fd);
        if (alt_fd >= 0)
            close(alt_fd);
    };
    for (uint32_t ip : agent_addresses(sim)) {
        int fd = open_udp(ip, port, ip == opt.address ? "chassis agent" : "module agent");
        if (fd < 0) {
            close_all();
            return 1;
        }
        // With port 0 the first bind picks the port every agent then shares.
        port = bound_port(fd);
        socks.push_back({fd, ip});
    }
    if (opt.control_port >= 0) {
        control_fd = open_udp(0x7F000001, static_cast<uint16_t>(opt.control_port), "control socket");
        if (control_fd < 0) {
            close_all();
            return 1;
        }
    }
    alt_fd = open_udp(opt.alt_address, 0, "other-address socket");
    if (alt_fd < 0)
        std::fprintf(stderr, "vx-hubsim: the other-address fault will answer from the agent's own socket\n");

    for (const Agent_Entry& a : sim.agents)
        std::fprintf(stderr, "vx-hubsim: agent %s:%u community \"%s\": %s\n", ip_text(a.ip).c_str(), port,
                     a.community.c_str(), a.label.c_str());
    std::printf("ready port=%u control=%u\n", port, control_fd >= 0 ? bound_port(control_fd) : 0);
    std::fflush(stdout);

    std::vector<pollfd> fds;
    for (const Agent_Socket& s : socks)
        fds.push_back({s.fd, POLLIN, 0});
    if (control_fd >= 0)
        fds.push_back({control_fd, POLLIN, 0});

    while (!stop_requested && !sim.shutdown) {
        int n = poll(fds.data(), fds.size(), 500);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "vx-hubsim: poll: %s\n", std::strerror(errno));
            close_all();
            return 1;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            if (i < socks.size())
                serve_agent(sim, socks[i], alt_fd, opt.verbose, record);
            else
                serve_control(sim, control_fd);
        }
    }
    std::fprintf(stderr, "vx-hubsim: stopped after %llu requests\n", static_cast<unsigned long long>(sim.requests));
    close_all();
    return 0;
}

} // namespace hubsim
