#include "daemon/HttpServer.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "daemon/AgentsJson.h"
#include "daemon/Metrics.h"
#include "daemon/ProcessStats.h"
#include "frontend/SessionJson.h"

namespace {

constexpr const char* kJsonType = "application/json";
// A few readers at a time (Prometheus, an operator, vxctl status): a small
// pool, not one thread per core.
constexpr size_t kHttpThreads = 4;

constexpr const char* kIndex =
    "vxd: Veltrax hub balancing service\n"
    "  /metrics             Prometheus metrics\n"
    "  /api/v1/agents       every agent as JSON\n"
    "  /api/v1/agents/NAME  one agent as JSON, with every port of its newest sample\n"
    "  /healthz             200 while every session polls or is stopped by choice, 503 otherwise\n";

}  // namespace

CHttpServer::CHttpServer(const CSnapshotBoard* board, bool portMetrics)
    : itsBoard(board), itsPortMetrics(portMetrics), itsServer(std::make_unique<httplib::Server>()) {
    httplib::Server& s = *itsServer;
    s.new_task_queue = [] { return new httplib::ThreadPool(kHttpThreads); };
    s.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content(kIndex, "text/plain"); });
    s.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
        const auto fleet = itsBoard->Get();
        res.set_content(RenderMetrics(*fleet, ReadProcessStats(), itsPortMetrics), kMetricsContentType);
    });
    s.Get("/api/v1/agents", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(DumpJsonLine(AgentsJson(*itsBoard->Get())), kJsonType);
    });
    s.Get(R"(/api/v1/agents/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        const auto fleet = itsBoard->Get();
        for (const auto& a : fleet->agents) {
            if (a->name != name) continue;
            res.set_content(DumpJsonLine(AgentJson(*a, true)), kJsonType);
            return;
        }
        res.status = 404;
        res.set_content(DumpJsonLine({{"error", "no agent named \"" + name + "\""}}), kJsonType);
    });
    s.Get("/healthz", [this](const httplib::Request&, httplib::Response& res) {
        bool healthy = true;
        const nlohmann::json j = HealthJson(*itsBoard->Get(), &healthy);
        res.status = healthy ? 200 : 503;
        res.set_content(DumpJsonLine(j), kJsonType);
    });
}

CHttpServer::~CHttpServer() { Stop(); }

bool CHttpServer::Bind(const ListenAddress& address, std::string* error) {
    errno = 0;
    if (address.port == 0) {
        itsPort = itsServer->bind_to_any_port(address.host);
    } else {
        itsPort = itsServer->bind_to_port(address.host, address.port) ? address.port : -1;
    }
    if (itsPort <= 0) {
        const int err = errno;
        *error = "cannot listen on " + address.host + ":" + std::to_string(address.port) +
                 (err ? std::string(": ") + std::strerror(err) : std::string(": the address is in use or not this machine's"));
        return false;
    }
    return true;
}

void CHttpServer::Start() {
    itsThread = std::thread([this] { itsServer->listen_after_bind(); });
    // A stop that came before the server ran would be missed, and the join
    // would wait for ever: Start returns once it runs.
    for (int i = 0; i < 5000 && !itsServer->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CHttpServer::Stop() {
    if (itsThread.joinable()) {
        itsServer->stop();
        itsThread.join();
    }
}
