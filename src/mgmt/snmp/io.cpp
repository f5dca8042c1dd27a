#include "mgmt/snmp/io.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "log/logf.h"
#include "mgmt/snmp/snmp_codes.h"
#include "worker/exit_snmp.h"

// The host's socket library needs no start or stop, so the codes of those
// two steps (200, 210) are never raised here.

namespace {

constexpr uint32_t kGiga = 1000000000u;

uint16_t service_port() {
    static std::once_flag once;
    static uint16_t port = 161;
    std::call_once(once, [] {
        servent entry;
        servent* found = nullptr;
        char buf[1024];
        if (getservbyname_r("snmp", "udp", &entry, buf, sizeof buf, &found) == 0 && found)
            port = ntohs(static_cast<uint16_t>(found->s_port));
    });
    return port;
}

// inet_addr's answer for 255.255.255.255 is its error value, so that address
// is refused like any other non-address. Every datagram sent and received
// names its agent's address as text: the last text converted on this thread
// is kept with its answer, and the same text is not converted again.
bool to_address(const char* ip_addr, in_addr_t* out) {
    if (!ip_addr) return false;
    thread_local char last_text[20];
    thread_local bool have_last = false;
    thread_local in_addr_t last_address = INADDR_NONE;
    const size_t len = ::strnlen(ip_addr, sizeof last_text);
    in_addr_t a;
    if (have_last && len < sizeof last_text && std::memcmp(ip_addr, last_text, len + 1) == 0) {
        a = last_address;
    } else {
        a = inet_addr(ip_addr);
        if (len < sizeof last_text) {
            std::memcpy(last_text, ip_addr, len + 1);
            last_address = a;
            have_last = true;
        }
    }
    if (a == INADDR_NONE) return false;
    *out = a;
    return true;
}

void fail(uint32_t code) { exit_snmp(code); }

}  // namespace

void io_count_octets(uint32_t* high, uint32_t* low, uint32_t n) {
    uint64_t sum = uint64_t{*low} + n;
    *high += static_cast<uint32_t>(sum / kGiga);
    *low = static_cast<uint32_t>(sum % kGiga);
}

uint16_t snmp_port() {
    if (const char* text = std::getenv("VX_SNMP_PORT")) {
        char* end = nullptr;
        long v = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && v > 0 && v <= 65535) return static_cast<uint16_t>(v);
    }
    return service_port();
}

uint32_t io_open_status(Io_State* io) {
    std::memset(io, 0, sizeof *io);
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        logf("ERROR: IO: socket (%d)", errno);
        return IO_EXIT_SOCKET;
    }
    if (fd == 0) {
        // A closed Io_State holds 0: keep the socket off descriptor 0 (free
        // when stdin is closed) so that "open" and "closed" stay distinct.
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
        int err = errno;
        ::close(fd);
        if (moved < 0) {
            logf("ERROR: IO: socket (%d)", err);
            return IO_EXIT_SOCKET;
        }
        fd = moved;
    }
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        int err = errno;
        ::close(fd);  // leave nothing open behind a failed open
        logf("ERROR: IO: ioctl (%d)", err);
        return IO_EXIT_IOCTL;
    }
    io->socket_id = static_cast<uint32_t>(fd);
    return 0;
}

void io_open(Io_State* io) {
    if (uint32_t code = io_open_status(io)) fail(code);
}

void io_send(Io_State* io, const char* ip_addr, const uint8_t* octets, uint16_t len) {
    in_addr_t addr;
    if (!to_address(ip_addr, &addr)) {
        logf("ERROR: IO: io_send: not an IP addr.");
        fail(IO_EXIT_SEND_ADDR);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(snmp_port());
    to.sin_addr.s_addr = addr;
    ssize_t sent;
    do {
        sent = ::sendto(static_cast<int>(io->socket_id), octets, len, 0,
                        reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        logf("ERROR: IO: io_send: sendto (%d)", errno);
        fail(IO_EXIT_SENDTO);
    }
    if (sent != len) {
        logf("ERROR: IO: only sent %d of %d requested.", static_cast<int>(sent), static_cast<int>(len));
        fail(IO_EXIT_SHORT_SEND);
    }
    io_count_octets(&io->tx_octets_h, &io->tx_octets, len);
}

uint16_t io_receive(Io_State* io, const char* ip_addr, uint8_t* buf, uint16_t size) {
    in_addr_t addr;
    if (!to_address(ip_addr, &addr)) {
        logf("ERROR: IO: io_receive: not an IP addr.");
        fail(IO_EXIT_RECV_ADDR);
    }
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    ssize_t got;
    do {
        // MSG_TRUNC makes the call return the datagram's real length, so a
        // datagram longer than the buffer is seen instead of silently cut.
        got = ::recvfrom(static_cast<int>(io->socket_id), buf, size, MSG_TRUNC,
                         reinterpret_cast<sockaddr*>(&from), &from_len);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        logf("ERROR: IO: recvfrom (%d)", errno);
        fail(IO_EXIT_RECVFROM);
    }
    if (from.sin_family != AF_INET || from.sin_addr.s_addr != addr) {
        // Anyone who can reach this port could otherwise end the exchange,
        // a port move in the middle of its protocol included: the datagram
        // is dropped and the exchange waits on within its try, as it does
        // for an answer to another request.
        char peer[INET_ADDRSTRLEN] = "?";
        if (from.sin_family == AF_INET) ::inet_ntop(AF_INET, &from.sin_addr, peer, sizeof peer);
        logf("IO: io_receive: rx from %s, not from %s: dropped.", peer, ip_addr);
        return 0;
    }
    if (got > size) {
        // The receive error of a datagram that does not fit (the socket
        // library's message-size error), as peers and logs know it, with
        // the sizes.
        logf("ERROR: IO: recvfrom (%d): rx datagram of %d octets exceeds %d.", EMSGSIZE, static_cast<int>(got),
             static_cast<int>(size));
        fail(IO_EXIT_RECVFROM);
    }
    // An empty datagram reads as "nothing waiting"; the exchange keeps
    // waiting for a real answer.
    io_count_octets(&io->rx_octets_h, &io->rx_octets, static_cast<uint32_t>(got));
    return static_cast<uint16_t>(got);
}

bool io_wait(Io_State* io, int timeout_ms) {
    pollfd p{static_cast<int>(io->socket_id), POLLIN, 0};
    int r = ::poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
    if (r < 0) return errno != EINTR;
    return r > 0;
}

uint32_t io_close_status(Io_State* io) {
    uint32_t code = 0;
    if (io->socket_id != 0 && ::close(static_cast<int>(io->socket_id)) != 0) {
        logf("ERROR: IO: closesocket (%d)", errno);
        code = IO_EXIT_CLOSE;
    }
    if (code == 0) {
        float tx = (static_cast<float>(io->tx_octets_h) * 1e9f + static_cast<float>(io->tx_octets)) / 1024.0f;
        float rx = (static_cast<float>(io->rx_octets_h) * 1e9f + static_cast<float>(io->rx_octets)) / 1024.0f;
        logf("IO: tx=%.1f, rx=%.1f Kbytes.", static_cast<double>(tx), static_cast<double>(rx));
    }
    // Whatever happened, the descriptor is gone: a second close must not hit
    // a descriptor someone else has since been given.
    std::memset(io, 0, sizeof *io);
    return code;
}

void io_close(Io_State* io) {
    if (uint32_t code = io_close_status(io)) fail(code);
}
