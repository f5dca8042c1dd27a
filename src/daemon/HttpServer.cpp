#include "daemon/HttpServer.h"

#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "daemon/AgentsJson.h"
#include "daemon/Metrics.h"
#include "daemon/ProcessStats.h"
#include "frontend/SessionJson.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kJsonType = "application/json";
constexpr const char* kAllowed = "GET, HEAD";

// A request arrives whole within this of its connection or of the answer
// before it: a client on loopback or a LAN sends one in milliseconds, and a
// byte now and then no longer holds a connection for ever.
constexpr auto kRequestDeadline = std::chrono::seconds(5);
// An answer (2.5 MB of /metrics at a thousand agents) is taken within this.
constexpr auto kAnswerDeadline = std::chrono::seconds(30);
// What the library itself allows a connection that does nothing at all; the
// deadlines above come first.
constexpr unsigned kIdleSeconds = 30;
// The request line and headers live in a connection's memory of this size:
// a head much longer than about 16 KB is answered 431 or 414 and the
// connection closed.
constexpr size_t kConnectionMemory = 16 * 1024;
// Nothing here takes a body: one declared longer than this is refused 413
// at once, a shorter one 405 or 404 by its path; none is ever read.
constexpr uint64_t kMaxBody = 64 * 1024;
// Past this many live connections a new one drops the oldest idle one;
// the rest, up to kHttpMaxConnections (where the library accepts no more
// and new ones wait in the listen queue), is room for those dropped but not
// yet closed and for bursts.
constexpr size_t kDropAbove = kHttpMaxConnections - 128;
// A connection younger than this is not idle yet: its client sends its
// request right after connecting, a round trip later at most.
constexpr auto kMinIdle = std::chrono::milliseconds(100);

constexpr const char* kIndex =
    "vxd: Veltrax hub balancing service\n"
    "  /metrics             Prometheus metrics\n"
    "  /api/v1/agents       every agent as JSON\n"
    "  /api/v1/agents/NAME  one agent as JSON, with every port of its newest sample\n"
    "  /healthz             200 while every session polls or is stopped by choice, 503 otherwise\n";

constexpr std::string_view kAgentPrefix = "/api/v1/agents/";

bool KnownPath(std::string_view path) {
    return path == "/" || path == "/metrics" || path == "/healthz" || path == "/api/v1/agents" ||
           (path.size() > kAgentPrefix.size() && path.substr(0, kAgentPrefix.size()) == kAgentPrefix);
}

MHD_Result Send(MHD_Connection* connection, unsigned status, const std::string& body, const char* type,
                bool allow = false) {
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    if (type) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    if (allow) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, kAllowed);
    const MHD_Result r = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return r;
}

// The declared body length; a body of unknown length (chunked) counts as
// none here, as it is never read either.
uint64_t DeclaredLength(MHD_Connection* connection) {
    const char* text = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (!text) return 0;
    uint64_t n = 0;
    const std::string_view s(text);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    return r.ec == std::errc() ? n : UINT64_MAX;
}

// A request with a body, or for another method than GET or HEAD, is
// answered at its head: the library then reads nothing more and closes the
// connection after the answer. A bare GET or HEAD is answered on the call
// that says the request is complete, which keeps the connection alive for
// the next one.
MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                     const char*, size_t*, void** request) {
    static char complete;
    const bool bare = (std::strcmp(method, MHD_HTTP_METHOD_GET) == 0 || std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0) &&
                      !MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH) &&
                      !MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
    if (bare && *request == nullptr) {
        *request = &complete;
        return MHD_YES;
    }
    return static_cast<CHttpServer*>(cls)->Reply(connection, url, method) ? MHD_YES : MHD_NO;
}

void OnConnection(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
    auto* server = static_cast<CHttpServer*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
        server->Opened(connection);
    else
        server->Closed(connection);
}

void OnCompleted(void* cls, MHD_Connection* connection, void**, MHD_RequestTerminationCode) {
    static_cast<CHttpServer*>(cls)->Answered(connection);
}

}  // namespace

CHttpServer::CHttpServer(const CSnapshotBoard* board, bool portMetrics) : itsBoard(board), itsPortMetrics(portMetrics) {}

CHttpServer::~CHttpServer() {
    Stop();
    if (itsListenFd >= 0) ::close(itsListenFd);
}

bool CHttpServer::Bind(const ListenAddress& address, std::string* error) {
    const std::string where = (address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host) +
                              ":" + std::to_string(address.port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int gai = ::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found);
    if (gai != 0) {
        *error = "cannot listen on " + where + ": " + ::gai_strerror(gai);
        return false;
    }
    int err = 0;
    for (const addrinfo* a = found; a && itsListenFd < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            err = errno;
            continue;
        }
        // SO_REUSEADDR lets a restarted vxd bind past its predecessor's
        // closing connections; SO_REUSEPORT, which would let a second vxd
        // share the port and the kernel deal requests to both, is never set.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (a->ai_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            err = errno;
            ::close(fd);
            continue;
        }
        itsListenFd = fd;
        itsIpv6 = a->ai_family == AF_INET6;
    }
    ::freeaddrinfo(found);
    if (itsListenFd < 0) {
        *error = "cannot listen on " + where + ": " +
                 (err ? std::string(std::strerror(err)) : std::string("the address is in use or not this machine's"));
        return false;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(itsListenFd, reinterpret_cast<sockaddr*>(&bound), &len);
    itsPort = ntohs(itsIpv6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return true;
}

bool CHttpServer::Start(std::string* error) {
    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD;
    if (itsIpv6) flags |= MHD_USE_IPv6;
    itsDaemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &OnRequest, this, MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(itsListenFd),
        MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(kHttpMaxConnections), MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_NOTIFY_CONNECTION, &OnConnection, this,
        MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted, this, MHD_OPTION_END);
    if (!itsDaemon) {
        *error = "cannot serve HTTP on port " + std::to_string(itsPort) + ": the server's thread did not start";
        return false;
    }
    itsListenFd = -1;  // the server's now; it closes it
    itsWatcher = std::thread([this] { Watch(); });
    return true;
}

void CHttpServer::Stop() {
    if (!itsDaemon) return;
    {
        std::lock_guard<std::mutex> lock(itsMutex);
        itsStopping = true;
    }
    itsWake.notify_all();
    itsWatcher.join();
    MHD_stop_daemon(itsDaemon);
    itsDaemon = nullptr;
}

// Called on the server's thread before the connection is read.
void CHttpServer::Opened(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    const auto now = Clock::now();
    std::lock_guard<std::mutex> lock(itsMutex);
    DropIdle(kDropAbove - 1);
    Tracked t;
    t.fd = info ? info->connect_fd : -1;
    t.idleSince = now;
    t.deadline = now + kRequestDeadline;
    itsConnections[connection] = t;
}

// Idle: nothing being answered, nothing come in that the server has not
// read yet (in a burst of clients, those whose requests wait in their
// sockets for the server's turn are not idle), and open for kMinIdle at
// least. A shut-down socket reads as closed on the server's next turn,
// which then closes it: no descriptor is closed under the server's feet.
void CHttpServer::DropIdle(size_t keep) {
    const auto now = Clock::now();
    size_t live = 0;
    std::vector<Tracked*> quiet;
    for (auto& [c, t] : itsConnections) {
        if (t.cut) continue;
        ++live;
        if (!t.answering && t.fd >= 0 && now - t.idleSince >= kMinIdle) quiet.push_back(&t);
    }
    // Mostly one to drop, for the connection just opened: the oldest, found
    // by a scan rather than a sort.
    while (live > keep && !quiet.empty()) {
        const auto oldest = std::min_element(quiet.begin(), quiet.end(), [](const Tracked* a, const Tracked* b) {
            return a->idleSince < b->idleSince;
        });
        Tracked* t = *oldest;
        *oldest = quiet.back();
        quiet.pop_back();
        int waiting = 0;
        if (::ioctl(t->fd, FIONREAD, &waiting) != 0 || waiting > 0) continue;
        ::shutdown(t->fd, SHUT_RDWR);
        t->cut = true;
        --live;
    }
}

// Called on the server's thread before the library closes the descriptor.
void CHttpServer::Closed(MHD_Connection* connection) {
    std::lock_guard<std::mutex> lock(itsMutex);
    itsConnections.erase(connection);
}

void CHttpServer::Answering(MHD_Connection* connection) {
    std::lock_guard<std::mutex> lock(itsMutex);
    const auto it = itsConnections.find(connection);
    if (it == itsConnections.end()) return;
    it->second.answering = true;
    it->second.deadline = Clock::now() + kAnswerDeadline;
}

// A keep-alive connection waits for its next request under a new deadline.
void CHttpServer::Answered(MHD_Connection* connection) {
    std::lock_guard<std::mutex> lock(itsMutex);
    const auto it = itsConnections.find(connection);
    if (it == itsConnections.end()) return;
    it->second.answering = false;
    it->second.idleSince = Clock::now();
    it->second.deadline = it->second.idleSince + kRequestDeadline;
}

void CHttpServer::Watch() {
    std::unique_lock<std::mutex> lock(itsMutex);
    while (!itsStopping) {
        itsWake.wait_for(lock, std::chrono::milliseconds(100));
        const auto now = Clock::now();
        for (auto& [c, t] : itsConnections) {
            if (t.cut || t.fd < 0 || now < t.deadline) continue;
            ::shutdown(t.fd, SHUT_RDWR);
            t.cut = true;
        }
        // At the limit the server accepts no one, and the oldest idle
        // connection is not dropped by a new one: make room here.
        DropIdle(kDropAbove);
    }
}

// The whole head has been read; any body is not, and never will be.
int CHttpServer::Reply(MHD_Connection* connection, const char* url, const char* method) {
    Answering(connection);
    const std::string_view path(url);
    const bool get = std::strcmp(method, MHD_HTTP_METHOD_GET) == 0 || std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
    if (DeclaredLength(connection) > kMaxBody) return Send(connection, 413, "", nullptr);
    if (!get) return KnownPath(path) ? Send(connection, 405, "", nullptr, true) : Send(connection, 404, "", nullptr);
    if (path == "/") return Send(connection, 200, kIndex, "text/plain");
    if (path == "/metrics") {
        const auto fleet = itsBoard->Get();
        return Send(connection, 200, RenderMetrics(*fleet, ReadProcessStats(), itsPortMetrics), kMetricsContentType);
    }
    if (path == "/api/v1/agents") return Send(connection, 200, DumpJsonLine(AgentsJson(*itsBoard->Get())), kJsonType);
    if (path == "/healthz") {
        bool healthy = true;
        const nlohmann::json j = HealthJson(*itsBoard->Get(), &healthy);
        return Send(connection, healthy ? 200 : 503, DumpJsonLine(j), kJsonType);
    }
    if (KnownPath(path)) {
        const std::string name(path.substr(kAgentPrefix.size()));
        const auto fleet = itsBoard->Get();
        for (const auto& a : fleet->agents)
            if (a->name == name) return Send(connection, 200, DumpJsonLine(AgentJson(*a, true)), kJsonType);
        return Send(connection, 404, DumpJsonLine({{"error", "no agent named \"" + name + "\""}}), kJsonType);
    }
    return Send(connection, 404, "", nullptr);
}
