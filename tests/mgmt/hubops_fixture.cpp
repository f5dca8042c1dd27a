#include "hubops_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "mgmt/hub_ops.h"
#include "mgmt/snmp/snmp.h"
#include "worker/ThreadBuffer.h"
#include "worker/messages.h"

namespace hubops_test {

// ---- emulator ----

Hubsim::~Hubsim() { Stop(); }

bool Hubsim::Start(const std::string& scenario, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {HUBSIM_EXE, "--scenario", scenario, "--port", "0", "--control-port", "0",
                                     "--manual-clock"};
    args.insert(args.end(), extra.begin(), extra.end());
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = "pipe";
        return false;
    }
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    itsPid = fork();
    if (itsPid == 0) {
        // The child dies with the test process, whatever ends it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(fds[1], 1);
        dup2(null_fd, 2);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    close(null_fd);
    std::string line;
    pollfd p{fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (poll(&p, 1, 100) <= 0) continue;
        char ch = 0;
        if (read(fds[0], &ch, 1) != 1) break;
        line += ch;
    }
    close(fds[0]);
    unsigned port = 0, control = 0;
    if (std::sscanf(line.c_str(), "ready port=%u control=%u", &port, &control) != 2 || port == 0) {
        error = "vx-hubsim did not come up: \"" + line + "\"";
        Stop();
        return false;
    }
    itsPort = static_cast<uint16_t>(port);
    itsControl = static_cast<uint16_t>(control);
    return true;
}

void Hubsim::Stop() {
    if (itsPid <= 0) return;
    kill(itsPid, SIGKILL);
    int st = 0;
    waitpid(itsPid, &st, 0);
    itsPid = -1;
}

std::string Hubsim::Control(const std::string& command) const {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "<no socket>";
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(itsControl);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, command.data(), command.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    std::string answer = "<no answer>";
    if (poll(&p, 1, 5000) > 0) {
        char buf[2048];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n >= 0) answer.assign(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
}

// ---- scenarios ----

nlohmann::json LoadScenario(const std::string& name) {
    std::ifstream in(std::string(HUBSIM_SCENARIO_DIR) + "/" + name + ".json");
    return nlohmann::json::parse(in);
}

namespace {
std::vector<std::string>& scenario_files() {
    static std::vector<std::string> files;
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit([] {
            for (const auto& f : scenario_files()) std::remove(f.c_str());
        });
    }
    return files;
}
}  // namespace

std::string WriteScenario(const nlohmann::json& doc) {
    char tmpl[] = "/tmp/vx_hubops_scn_XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) ::close(fd);
    std::string path = std::string(tmpl) + ".json";
    std::rename(tmpl, path.c_str());
    std::ofstream(path) << doc.dump(1);
    scenario_files().push_back(path);
    return path;
}

// ---- sessions and workers ----

Session_Data NewSession(uint16_t timeout_ms, uint8_t retries) {
    Session_Data s;
    std::memset(&s, 0, sizeof s);
    std::snprintf(s.agent.ip_addr, sizeof s.agent.ip_addr, "127.0.0.1");
    std::snprintf(s.agent.comm_str, sizeof s.agent.comm_str, "public");
    s.agent.timeout = timeout_ms;
    s.agent.retries = retries;
    return s;
}

namespace {

uint32_t run_to_end(CThreadBuffer* buffer, CThreadBuffer::ThreadProc proc, bool abort_first) {
    if (abort_first) buffer->RequestThreadAbort();
    if (!buffer->BeginThread(std::move(proc))) return 0xFFFFFFFFu;
    // The owner polls the code, as the document's timer does for a worker
    // that posts nothing.
    while (buffer->GetExitCode() == THREAD_STILL_ACTIVE) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return buffer->GetExitCode();
}

}  // namespace

uint32_t RunRetrieval(CLog* log, Session_Data* sess) {
    auto* buffer = new CPollSessionBuffer(log, 0, sess);
    uint32_t code = run_to_end(
        buffer,
        [](CThreadBuffer* b) {
            auto* pb = static_cast<CPollSessionBuffer*>(b);
            get_hub_data(&pb->itsSessionData);
            Load_Data scratch{};
            get_load_data(&pb->itsSessionData, &scratch, 0);
            b->EndThread(0, 0, 0, 0);
        },
        false);
    *sess = buffer->itsSessionData;
    delete buffer;
    return code;
}

uint32_t RunLoad(CLog* log, Session_Data* sess, Load_Data* sample, bool abort_first) {
    auto* buffer = new CPollLoadBuffer(log, 0, sess);
    buffer->itsLoadData = Load_Data{};
    buffer->itsLoadData.time = 1000;
    uint32_t code = run_to_end(
        buffer,
        [](CThreadBuffer* b) {
            auto* pb = static_cast<CPollLoadBuffer*>(b);
            get_load_data(pb->itsSessionData, &pb->itsLoadData, 1);
            b->EndThread(0, 0, 0, 0);
        },
        abort_first);
    *sample = buffer->itsLoadData;
    delete buffer;
    return code;
}

uint32_t RunMoves(CLog* log, Session_Data* sess, Load_Data* sample, bool abort_first) {
    auto* buffer = new CMovePortsBuffer(log, 0, sess, sample);
    uint32_t code = run_to_end(
        buffer,
        [](CThreadBuffer* b) {
            auto* pb = static_cast<CMovePortsBuffer*>(b);
            perform_moves(pb->itsSessionData, pb->itsLoadData);
            b->EndThread(0, 0, 0, 0);
        },
        abort_first);
    delete buffer;
    return code;
}

uint32_t RunWorker(CLog* log, const std::function<void()>& body) {
    auto* buffer = new CThreadBuffer(log, 0);
    uint32_t code = run_to_end(
        buffer,
        [body](CThreadBuffer* b) {
            body();
            b->EndThread(0, 0, 0, 0);
        },
        false);
    delete buffer;
    return code;
}

// ---- bench ----

HubBench::HubBench(const std::string& scenario, const std::vector<std::string>& extra, uint16_t timeout_ms,
                   uint8_t retries)
    : sess(NewSession(timeout_ms, retries)) {
    if (!hub.Start(scenario, extra)) return;
    ::setenv("VX_SNMP_PORT", std::to_string(hub.Port()).c_str(), 1);
    // The hub document opens its agent on the window thread.
    itsOk = snmp_open(&sess.agent.snmp_state, sess.agent.ip_addr, sess.agent.timeout, sess.agent.retries);
}

HubBench::~HubBench() {
    // HUBOPS_DUMP_LOG=1 shows what the workers logged (for a failing test).
    if (std::getenv("HUBOPS_DUMP_LOG"))
        for (const auto& l : log.Lines()) std::fprintf(stderr, "%s\n", l.c_str());
    if (itsOk) snmp_close(&sess.agent.snmp_state);
    hub.Stop();
    ::unsetenv("VX_SNMP_PORT");
}

uint32_t HubBench::Retrieve() { return RunRetrieval(&log, &sess); }

uint32_t HubBench::Load(Load_Data* sample, uint32_t ticks) {
    if (ticks) hub.Control("advance " + std::to_string(ticks));
    return RunLoad(&log, &sess, sample);
}

}  // namespace hubops_test
