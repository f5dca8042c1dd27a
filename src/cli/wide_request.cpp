/*
 * Sends one prepared SNMP request from a UDP socket of its own and waits for the matching answer,
 * resending the same octets when a try times out. Each try polls in 10 ms steps until timeout_ms
 * has passed, checking for Ctrl-C between steps. Datagrams are read into a 65535-octet buffer and
 * decoded with ReadWideAnswer.
 */
#include "cli/wide_request.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>

#include "cli/cli_app.h"

namespace {

// Closed on every way out.
struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

// The largest UDP payload over IPv4.
constexpr size_t MAX_UDP_OCTETS = 65535;

// Ctrl-C is seen within this step of a wait, as in the engine's own wait.
constexpr int WAIT_STEP_MS = 10;

std::string failed(const char* call) { return std::string(call) + ": " + std::strerror(errno); }

}  // namespace

Wide_Ask_End AskWide(const Wide_Ask& ask, Wide_Answer* answer, std::string* error) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(ask.port);
    if (::inet_pton(AF_INET, ask.ip.c_str(), &to.sin_addr) != 1) {
        *error = "not an IPv4 address: " + ask.ip;
        return Wide_Ask_End::FAILED;
    }
    Socket s;
    s.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s.fd < 0) {
        *error = failed("socket");
        return Wide_Ask_End::FAILED;
    }
    std::vector<uint8_t> buf(MAX_UDP_OCTETS);
    using Clock = std::chrono::steady_clock;
    // With timeout_ms 1000 and retries 2, the request goes out up to three times over about three
    // seconds. Each try sends the same request-id, so a late answer to an earlier try is also
    // taken.
    for (unsigned attempt = 0; attempt <= ask.retries; ++attempt) {
        if (::sendto(s.fd, ask.request.data(), ask.request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to) < 0) {
            *error = failed("sendto");
            return Wide_Ask_End::FAILED;
        }
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ask.timeout_ms);
        for (;;) {
            if (InterruptRequested()) return Wide_Ask_End::INTERRUPTED;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{s.fd, POLLIN, 0};
            // Capping each poll at one step means InterruptRequested is checked at least every 10
            // ms. A poll interrupted by EINTR simply goes round again.
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, WAIT_STEP_MS)));
            if (ready < 0 && errno != EINTR) {
                *error = failed("poll");
                return Wide_Ask_End::FAILED;
            }
            if (ready <= 0) continue;
            sockaddr_in from{};
            socklen_t from_len = sizeof from;
            const ssize_t got = ::recvfrom(s.fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from),
                                           &from_len);
            if (got < 0) {
                // These errors end neither the try nor the ask: the wait goes on until its
                // deadline.
                if (errno == EINTR || errno == EAGAIN || errno == ECONNREFUSED) continue;
                *error = failed("recvfrom");
                return Wide_Ask_End::FAILED;
            }
            // Anyone who can reach this port could otherwise answer for the
            // agent: only its address and port, and the request's id, count.
            if (from.sin_family != AF_INET || from.sin_addr.s_addr != to.sin_addr.s_addr || from.sin_port != to.sin_port)
                continue;
            // A datagram that fails to parse may leave partial fields in *answer, so *answer is
            // cleared before the wait goes on.
            if (ReadWideAnswer(buf.data(), static_cast<size_t>(got), answer) && answer->request_id == ask.request_id)
                return Wide_Ask_End::ANSWERED;
            *answer = Wide_Answer{};
        }
    }
    return Wide_Ask_End::NO_ANSWER;
}
