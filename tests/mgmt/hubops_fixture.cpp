/*
 * Starts and stops the vx-hubsim emulator, loads scenario JSON and writes changed copies to
 * temporary files removed at exit, and builds zeroed sessions aimed at the local agent. It runs
 * retrieval, load, moves or any body on a thread buffer, which the calling thread polls until an
 * exit code is set. HubBench ties these together: it starts the emulator, exports its port as
 * VX_SNMP_PORT and opens the hub agent, and its destructor closes the agent, stops the emulator
 * and clears the variable.
 */
#include "hubops_fixture.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "mgmt/hub_ops.h"
#include "mgmt/snmp/snmp.h"
#include "worker/ThreadBuffer.h"
#include "worker/messages.h"

namespace hubops_test {

// ---- emulator ----

bool Hubsim::Start(const std::string& scenario, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--scenario", scenario};
    args.insert(args.end(), extra.begin(), extra.end());
    if (itsProcess.start(args)) return true;
    error = "vx-hubsim did not come up: " + itsProcess.error();
    return false;
}

void Hubsim::Stop() { itsProcess.stop(SIGKILL); }

// ---- scenarios ----

nlohmann::json LoadScenario(const std::string& name) {
    std::ifstream in(std::string(HUBSIM_SCENARIO_DIR) + "/" + name + ".json");
    return nlohmann::json::parse(in);
}

namespace {
// The list and its cleanup hook are function statics, so the atexit hook is registered once, on
// first use, and reaches the same list by calling back here.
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
    // mkstemp reserves a unique name, then the file is renamed to add ".json":
    // "/tmp/vx_hubops_scn_ab12Cd" becomes "/tmp/vx_hubops_scn_ab12Cd.json", the path returned and
    // later removed.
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
    // Zeroing first leaves every socket id at 0 and every string empty, values the tests compare
    // against.
    std::memset(&s, 0, sizeof s);
    std::snprintf(s.agent.ip_addr, sizeof s.agent.ip_addr, "127.0.0.1");
    std::snprintf(s.agent.comm_str, sizeof s.agent.comm_str, "public");
    s.agent.timeout = timeout_ms;
    s.agent.retries = retries;
    return s;
}

namespace {

uint32_t run_to_end(CThreadBuffer* buffer, CThreadBuffer::ThreadProc proc, bool abort_first) {
    // Requesting the abort before BeginThread means it is already set when the procedure starts.
    if (abort_first) buffer->RequestThreadAbort();
    // 0xFFFFFFFF stands apart from 0 and from the codes a finished worker returns.
    if (!buffer->BeginThread(std::move(proc))) return 0xFFFFFFFFu;
    // The owner polls the code, as the document's timer does for a worker
    // that posts nothing.
    while (buffer->GetExitCode() == THREAD_STILL_ACTIVE) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return buffer->GetExitCode();
}

}  // namespace

uint32_t RunRetrieval(CLog* log, Session_Data* sess) {
    // The buffer is deleted only after polling sees an exit code, and the session is copied back
    // to the caller before that.
    auto* buffer = new CPollSessionBuffer(log, 0, sess);
    uint32_t code = run_to_end(
        buffer,
        [](CThreadBuffer* b) {
            auto* pb = static_cast<CPollSessionBuffer*>(b);
            get_hub_data(&pb->itsSessionData);
            // The load reading goes into a throwaway sample; only the session it leaves behind is
            // kept.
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
    // The sample is reset and given a starting time of 1000 before get_load_data fills it.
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
    // If the emulator does not start, itsOk stays false, so the destructor skips closing an agent
    // that was never opened.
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
    // A tick count of 0 leaves the emulator's clock alone; otherwise it advances that many ticks
    // before the load is read.
    if (ticks) hub.Control("advance " + std::to_string(ticks));
    return RunLoad(&log, &sess, sample);
}

}  // namespace hubops_test
