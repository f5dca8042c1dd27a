// vxd's HTTP side, read-only: /metrics, /api/v1/agents, /api/v1/agents/NAME
// and /healthz. It runs on threads of its own and reads nothing but the
// published snapshot; no request changes a hub, a session or a file.
//
// No client can hold it or make it grow: one epoll thread serves every
// connection, so slow clients wait on their own sockets and never on a
// thread; each connection has an absolute deadline for its request, whatever
// it trickles; request heads are capped and request bodies never read; past
// a connection limit the oldest idle connection makes room.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "daemon/ListenAddress.h"
#include "daemon/Snapshot.h"

struct MHD_Daemon;
struct MHD_Connection;

// HTTP connections held at once (a descriptor each); well before it a new
// one drops the oldest idle one. Prometheus, an operator and a few scripts
// need a handful.
inline constexpr uint32_t kHttpMaxConnections = 512;

class CHttpServer {
public:
    // `portMetrics`: /metrics holds a series per port.
    CHttpServer(const CSnapshotBoard* board, bool portMetrics);
    ~CHttpServer();
    CHttpServer(const CHttpServer&) = delete;
    CHttpServer& operator=(const CHttpServer&) = delete;

    // Binds the listening socket (SO_REUSEADDR only: a second vxd on the
    // same address is refused); false, with the reason, when the address is
    // in use or not this machine's. Port 0 takes a free port.
    bool Bind(const ListenAddress& address, std::string* error);
    // The port bound.
    int Port() const { return itsPort; }
    // Serves on its own threads until Stop; false, with the reason, when
    // they could not be started.
    bool Start(std::string* error);
    void Stop();

    // What the server's callbacks reach (public for them, not for callers).
    struct Tracked {
        int fd = -1;
        bool answering = false;  // between a request read whole and its answer sent
        bool cut = false;        // shut down by the deadline or the limit; closing
        std::chrono::steady_clock::time_point idleSince, deadline;
    };
    void Opened(MHD_Connection* connection);
    void Closed(MHD_Connection* connection);
    void Answering(MHD_Connection* connection);
    void Answered(MHD_Connection* connection);
    int Reply(MHD_Connection* connection, const char* url, const char* method);

private:
    void Watch();
    // Drops the oldest idle connections until `keep` live ones are left or
    // no idle one is; with itsMutex held.
    void DropIdle(size_t keep);

    const CSnapshotBoard* itsBoard;
    bool itsPortMetrics;
    int itsListenFd = -1;
    bool itsIpv6 = false;
    int itsPort = 0;
    MHD_Daemon* itsDaemon = nullptr;

    std::mutex itsMutex;  // guards what follows
    std::unordered_map<MHD_Connection*, Tracked> itsConnections;
    bool itsStopping = false;
    std::condition_variable itsWake;
    std::thread itsWatcher;
};
