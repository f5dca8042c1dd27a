// What no HTTP client may do to vxd: hold its readers, make it grow, or
// share its port. Each case abuses a fresh vxd from this process over
// loopback while /healthz and /metrics are asked, and reads vxd's memory
// from /proc/PID/status. A pool of four threads whose read time-out began
// again with every byte once let four sockets sending a header line every
// 2 s blind every reader, and a 300 MB request body cost vxd 511 MB.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vxd_process.h"

using namespace vxd_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The vxd measured is built like this test. A sanitizer's shadow memory
// multiplies what vxd touches, and its checks slow every step.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int64_t kSanitizerScale = 4;
#else
constexpr int64_t kSanitizerScale = 1;
#endif

// What vxd promises every reader, whatever other clients do.
constexpr auto kAnswerWithin = 1000ms * kSanitizerScale;
// How long a client may take to send its request whole (vxd's request
// deadline, 5 s), with room for a loaded machine.
constexpr auto kCutWithin = 8s;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A non-blocking TCP socket connected to 127.0.0.1:port; -1 when the
// connection was not made within `limit`.
int Connect(int port, std::chrono::milliseconds limit) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 ||
        err != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends `data` whole before `until`; false when the peer closed or time ran out.
bool SendAll(int fd, const std::string& data, Clock::time_point until) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd p{fd, POLLOUT, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1) return false;
    }
    return true;
}

// True once the peer has closed `fd` (what it sent before is read away).
bool ClosedByPeer(int fd) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) return true;
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

struct Answer {
    int status = 0;  // 0: no answer
    std::string text;
    double seconds = 0;  // from the request sent to the answer read whole
};

// Sends `request` on a new connection and reads what comes back until the
// peer closes or `limit` passes.
Answer Ask(int port, const std::string& request, std::chrono::milliseconds limit = 3000ms) {
    Answer a;
    const auto start = Clock::now();
    const auto until = start + limit;
    const int fd = Connect(port, limit);
    if (fd < 0) return a;
    if (SendAll(fd, request, until)) {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0) {
                a.text.append(buf, static_cast<size_t>(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1) {
                a.text.clear();  // no whole answer in time
                break;
            }
        }
    }
    ::close(fd);
    a.seconds = Seconds(Clock::now() - start);
    if (a.text.rfind("HTTP/1.", 0) == 0 && a.text.size() > 12) a.status = std::atoi(a.text.c_str() + 9);
    return a;
}

std::string Get(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"; }

// A line of /proc/PID/status in kB ("VmRSS:", "VmHWM:").
int64_t StatusKb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + field.size());
    return -1;
}

// The test opens a thousand sockets of its own.
void RaiseOwnFileLimit() {
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
}

// One agent on the built-in simulated hub, polled every second.
void AddAgent(const WorkDir& dir) {
    ASSERT_EQ(dir.Vxctl({"agents", "add", "hall", "--ip", "1.1.1.1", "--all"}).status, 0);
    ASSERT_EQ(dir.Vxctl({"agents", "edit", "hall", "--poll", "1"}).status, 0);
}

enum class Abuse {
    SlowHeaderLines,  // each client sends a request line, then a header line every `every`
    OneByteAtATime,   // each client sends an endless request one byte every `every`
    Garbage,          // random bytes at 1 MB/s, a new connection whenever vxd ends one
    Idle,             // connections that send nothing
    HugeBody,         // POST /nope declaring 300 MB, and the body sent as fast as vxd takes it
    SecondVxd,        // a second vxd, in a directory of its own, told to listen on the same port
};

struct AbuseCase {
    const char* name;
    Abuse abuse;
    int clients;
    std::chrono::milliseconds every;
    int64_t growthKb;   // VmHWM growth allowed (in a build without sanitizer)
    bool cutByDeadline;  // every client is ended by vxd within kCutWithin
};

std::ostream& operator<<(std::ostream& os, const AbuseCase& c) { return os << c.name; }

// What the abusing thread saw.
struct Seen {
    std::vector<double> cutAfter;  // per client, seconds from its connection to vxd ending it; -1 still open
    int connectFailures = 0;
    int64_t bytesSent = 0;
    int secondStatus = -1;
    std::string secondErr;
    Answer bodyAnswer;
};

class Abuser {
public:
    Abuser(const AbuseCase& c, int port) : itsCase(c), itsPort(port) {}
    ~Abuser() { Stop(); }
    void Start() { itsThread = std::thread([this] { Run(); }); }
    void Stop() {
        itsStop = true;
        if (itsThread.joinable()) itsThread.join();
    }
    // True once every connection the case makes is open (or the case is done).
    bool Settled() const { return itsSettled; }
    bool Done() const { return itsDone; }
    const Seen& Result() const { return itsSeen; }

private:
    void Run() {
        switch (itsCase.abuse) {
            case Abuse::SlowHeaderLines:
            case Abuse::OneByteAtATime:
            case Abuse::Idle: Trickle(); break;
            case Abuse::Garbage: Garbage(); break;
            case Abuse::HugeBody: HugeBody(); break;
            case Abuse::SecondVxd: SecondVxd(); break;
        }
        itsSettled = true;
        itsDone = true;
    }

    void Trickle() {
        struct Client {
            int fd;
            Clock::time_point opened, next;
            size_t sent = 0;
        };
        std::vector<Client> clients;
        const auto pattern = [&](size_t i) -> char {
            static const std::string head = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            if (i < head.size()) return head[i];
            if (itsCase.abuse == Abuse::OneByteAtATime) return 'a';  // one header line without end
            return "X-Slow: 1\r\n"[(i - head.size()) % 11];
        };
        for (int i = 0; i < itsCase.clients && !itsStop; ++i) {
            const int fd = Connect(itsPort, 2000ms);
            if (fd < 0) {
                ++itsSeen.connectFailures;
                break;
            }
            clients.push_back({fd, Clock::now(), Clock::now()});
            itsSeen.cutAfter.push_back(-1);
        }
        itsSettled = true;
        while (!itsStop) {
            const auto now = Clock::now();
            bool open = false;
            for (size_t i = 0; i < clients.size(); ++i) {
                Client& c = clients[i];
                if (c.fd < 0) continue;
                if (ClosedByPeer(c.fd)) {
                    itsSeen.cutAfter[i] = Seconds(now - c.opened);
                    ::close(c.fd);
                    c.fd = -1;
                    continue;
                }
                open = true;
                if (itsCase.abuse == Abuse::Idle || now < c.next) continue;
                if (itsCase.abuse == Abuse::SlowHeaderLines) {
                    // The request line at once, then one header line at a time.
                    std::string line;
                    do line += pattern(c.sent + line.size());
                    while (line.back() != '\n');
                    if (::send(c.fd, line.data(), line.size(), MSG_NOSIGNAL) > 0) c.sent += line.size();
                } else {
                    const char b = pattern(c.sent);
                    if (::send(c.fd, &b, 1, MSG_NOSIGNAL) == 1) ++c.sent;
                }
                c.next = now + itsCase.every;
            }
            if (!open) break;
            std::this_thread::sleep_for(20ms);
        }
        for (Client& c : clients)
            if (c.fd >= 0) ::close(c.fd);
    }

    void Garbage() {
        std::mt19937 random(24);
        std::string chunk(16384, '\0');
        int fd = -1;
        itsSettled = true;
        // 16 KB every 16 ms: about 1 MB/s.
        for (auto next = Clock::now(); !itsStop; next += 16ms) {
            std::this_thread::sleep_until(next);
            if (fd < 0 && (fd = Connect(itsPort, 1000ms)) < 0) {
                ++itsSeen.connectFailures;
                continue;
            }
            for (char& c : chunk) c = static_cast<char>(random());
            const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n > 0) itsSeen.bytesSent += n;
            if ((n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || ClosedByPeer(fd)) {
                ::close(fd);
                fd = -1;
            }
        }
        if (fd >= 0) ::close(fd);
    }

    void HugeBody() {
        constexpr int64_t kBody = 300LL << 20;
        const int fd = Connect(itsPort, 2000ms);
        itsSettled = true;
        if (fd < 0) {
            ++itsSeen.connectFailures;
            return;
        }
        const auto start = Clock::now();
        const std::string head = "POST /nope HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
                                 "Content-Length: " + std::to_string(kBody) + "\r\n\r\n";
        std::string answer;
        if (SendAll(fd, head, start + 2s)) {
            const std::string chunk(1 << 20, 'x');
            bool closed = false;
            while (!itsStop && !closed) {
                // Whatever vxd answers, read as it comes.
                char buf[4096];
                ssize_t r;
                while ((r = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
                    if (answer.empty()) itsSeen.bodyAnswer.seconds = Seconds(Clock::now() - start);
                    answer.append(buf, static_cast<size_t>(r));
                }
                if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) break;
                if (itsSeen.bytesSent >= kBody) {
                    pollfd p{fd, POLLIN, 0};
                    ::poll(&p, 1, 100);
                    continue;
                }
                const ssize_t n = ::send(fd, chunk.data(), static_cast<size_t>(std::min<int64_t>(chunk.size(), kBody - itsSeen.bytesSent)),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) itsSeen.bytesSent += n;
                else if (errno != EAGAIN && errno != EWOULDBLOCK) closed = true;
                else {
                    pollfd p{fd, POLLIN | POLLOUT, 0};
                    ::poll(&p, 1, 100);
                }
            }
            // An answer may still wait in the socket after a refused send.
            char buf[4096];
            ssize_t r;
            while ((r = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
                if (answer.empty()) itsSeen.bodyAnswer.seconds = Seconds(Clock::now() - start);
                answer.append(buf, static_cast<size_t>(r));
            }
        }
        ::close(fd);
        itsSeen.bodyAnswer.text = answer;
        if (answer.rfind("HTTP/1.", 0) == 0 && answer.size() > 12) itsSeen.bodyAnswer.status = std::atoi(answer.c_str() + 9);
    }

    void SecondVxd() {
        WorkDir other;
        AddAgent(other);
        itsSettled = true;
        const pid_t pid = Spawn(VXD_PATH, {"--listen", "127.0.0.1:" + std::to_string(itsPort)}, other.Path(), other.env,
                                other.Path() + "/vxd.out", other.Path() + "/vxd.err");
        itsSeen.secondStatus = WaitPid(pid, 10s);
        itsSeen.secondErr = ReadFileText(other.Path() + "/vxd.err");
    }

    const AbuseCase itsCase;
    const int itsPort;
    std::atomic<bool> itsStop{false}, itsSettled{false}, itsDone{false};
    std::thread itsThread;
    Seen itsSeen;
};

class VxdHttpAbuse : public ::testing::TestWithParam<AbuseCase> {};

TEST_P(VxdHttpAbuse, ReadersAnswerInTimeAndVxdStaysSmall) {
    const AbuseCase& c = GetParam();
    RaiseOwnFileLimit();
    WorkDir dir;
    AddAgent(dir);
    Vxd vxd;
    ASSERT_TRUE(vxd.Start(dir, {})) << vxd.Error();
    const int port = vxd.Port();
    // What vxd holds once it has served each page: the base of the growth.
    for (const char* path : {"/metrics", "/healthz", "/api/v1/agents", "/metrics"}) ASSERT_NE(Ask(port, Get(path)).status, 0);
    const int64_t hwmBefore = StatusKb(vxd.Pid(), "VmHWM:");

    Abuser abuser(c, port);
    abuser.Start();
    ASSERT_TRUE(WaitFor([&] { return abuser.Settled(); }, 30s));
    // Ask while the abuse lasts: at least 3 s, and until vxd has ended every
    // slow client where it must.
    const auto start = Clock::now();
    double worst = 0;
    int asked = 0;
    while (Clock::now() - start < 3s || (c.cutByDeadline && !abuser.Done() && Clock::now() - start < kCutWithin + 2s)) {
        for (const char* path : {"/healthz", "/metrics"}) {
            const Answer a = Ask(port, Get(path));
            ++asked;
            worst = std::max(worst, a.seconds);
            EXPECT_TRUE(a.status == 200 || a.status == 503) << path << " after " << Seconds(Clock::now() - start) << " s: status "
                                                            << a.status << " in " << a.seconds << " s";
            EXPECT_LT(a.seconds, std::chrono::duration<double>(kAnswerWithin).count()) << path;
        }
        std::this_thread::sleep_for(200ms);
    }
    abuser.Stop();
    const Seen& seen = abuser.Result();
    const int64_t growth = StatusKb(vxd.Pid(), "VmHWM:") - hwmBefore;
    std::printf("[ %s ] %d answers, slowest %.3f s; VmHWM +%lld kB, VmRSS %lld kB; %lld bytes sent\n", c.name, asked, worst,
                static_cast<long long>(growth), static_cast<long long>(StatusKb(vxd.Pid(), "VmRSS:")),
                static_cast<long long>(seen.bytesSent));
    EXPECT_LE(growth, c.growthKb * kSanitizerScale);

    EXPECT_EQ(seen.connectFailures, 0);
    if (c.cutByDeadline) {
        for (size_t i = 0; i < seen.cutAfter.size(); ++i) {
            SCOPED_TRACE("client " + std::to_string(i));
            EXPECT_GE(seen.cutAfter[i], 0) << "still open";
            EXPECT_LE(seen.cutAfter[i], std::chrono::duration<double>(kCutWithin).count());
        }
    }
    switch (c.abuse) {
        case Abuse::Idle:
            // Past the connection limit the oldest idle one makes room at
            // once; the newest is kept until its own deadline.
            ASSERT_FALSE(seen.cutAfter.empty());
            EXPECT_LT(seen.cutAfter.front(), 3.0);
            EXPECT_GE(seen.cutAfter.back(), 4.0);
            break;
        case Abuse::Garbage: EXPECT_GE(seen.bytesSent, 1 << 20); break;
        case Abuse::HugeBody:
            EXPECT_EQ(seen.bodyAnswer.status, 413) << seen.bodyAnswer.text;
            EXPECT_LT(seen.bodyAnswer.seconds, std::chrono::duration<double>(kAnswerWithin).count());
            break;
        case Abuse::SecondVxd:
            EXPECT_EQ(seen.secondStatus, 2) << seen.secondErr;
            EXPECT_NE(seen.secondErr.find("in use"), std::string::npos) << seen.secondErr;
            break;
        default: break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VxdHttpAbuse,
    ::testing::Values(
        AbuseCase{"200 clients, a header line every 2 s", Abuse::SlowHeaderLines, 200, 2000ms, 20 << 10, true},
        AbuseCase{"200 clients, one byte every 100 ms", Abuse::OneByteAtATime, 200, 100ms, 20 << 10, true},
        AbuseCase{"1 MB/s of garbage", Abuse::Garbage, 1, 16ms, 20 << 10, false},
        AbuseCase{"1,000 idle connections", Abuse::Idle, 1000, 0ms, 20 << 10, true},
        AbuseCase{"POST /nope with a 300 MB body", Abuse::HugeBody, 1, 0ms, 20 << 10, false},
        AbuseCase{"a second vxd on the same port", Abuse::SecondVxd, 1, 0ms, 20 << 10, false}),
    [](const ::testing::TestParamInfo<AbuseCase>& info) {
        std::string n;
        for (const char* p = info.param.name; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
        return n;
    });

// A request that declares a body is answered from its head alone: vxd
// serves only GET and HEAD and reads no body, so no body is sent here and
// the answer must come at once.
struct Refusal {
    const char* request;
    int status;
    bool allow;  // "Allow: GET, HEAD" in the answer
};

TEST(VxdHttpRefusal, BodiesAndOtherMethodsAreRefusedAtOnce) {
    WorkDir dir;
    AddAgent(dir);
    Vxd vxd;
    ASSERT_TRUE(vxd.Start(dir, {})) << vxd.Error();
    const Refusal table[] = {
        {"POST /nope HTTP/1.1\r\nContent-Length: 314572800\r\n\r\n", 413, false},
        {"GET /metrics HTTP/1.1\r\nContent-Length: 1000000000\r\n\r\n", 413, false},
        {"POST /metrics HTTP/1.1\r\nContent-Length: 10\r\n\r\n", 405, true},
        {"PUT /api/v1/agents/hall HTTP/1.1\r\nContent-Length: 10\r\n\r\n", 405, true},
        {"POST /healthz HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 405, true},
        {"DELETE /api/v1/agents HTTP/1.1\r\n\r\n", 405, true},
        {"POST /nope HTTP/1.1\r\nContent-Length: 10\r\n\r\n", 404, false},
        {"GET /nope HTTP/1.1\r\n\r\n", 404, false},
    };
    for (const Refusal& r : table) {
        SCOPED_TRACE(r.request);
        std::string request = r.request;
        request.insert(request.find("\r\n") + 2, "Host: 127.0.0.1\r\nConnection: close\r\n");
        const Answer a = Ask(vxd.Port(), request);
        EXPECT_EQ(a.status, r.status) << a.text.substr(0, 200);
        EXPECT_LT(a.seconds, std::chrono::duration<double>(kAnswerWithin).count());
        EXPECT_EQ(a.text.find("\r\nAllow: GET, HEAD\r\n") != std::string::npos, r.allow) << a.text.substr(0, 200);
    }
    // What is served is unchanged by what came before.
    EXPECT_EQ(Ask(vxd.Port(), Get("/api/v1/agents/hall")).status, 200);
}

}  // namespace
