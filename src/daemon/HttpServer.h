// vxd's HTTP side, read-only: /metrics, /api/v1/agents, /api/v1/agents/NAME
// and /healthz. It runs on threads of its own and reads nothing but the
// published snapshot; no request changes a hub, a session or a file.
#pragma once
#include <memory>
#include <string>
#include <thread>

#include "daemon/ListenAddress.h"
#include "daemon/Snapshot.h"

namespace httplib {
class Server;
}

class CHttpServer {
public:
    // `portMetrics`: /metrics holds a series per port.
    CHttpServer(const CSnapshotBoard* board, bool portMetrics);
    ~CHttpServer();
    CHttpServer(const CHttpServer&) = delete;
    CHttpServer& operator=(const CHttpServer&) = delete;

    // Binds the listening socket; false, with the reason, when the address
    // is in use or not this machine's. Port 0 takes a free port.
    bool Bind(const ListenAddress& address, std::string* error);
    // The port bound.
    int Port() const { return itsPort; }
    // Serves on its own threads until Stop.
    void Start();
    void Stop();

private:
    const CSnapshotBoard* itsBoard;
    bool itsPortMetrics;
    std::unique_ptr<httplib::Server> itsServer;
    std::thread itsThread;
    int itsPort = 0;
};
