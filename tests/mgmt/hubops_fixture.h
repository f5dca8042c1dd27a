// The hub operations' test bench: vx-hubsim as a child process on free
// loopback ports with its manual clock, scenarios (shipped or changed copies),
// a session pointed at it, and the three worker kinds the hub document runs.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hubsim/hubsim_process.h"
#include "log/Log.h"
#include "support/capture_log.h"
#include "model/records.h"

namespace hubops_test {

// A log whose lines can be read back.
using ::CaptureLog;

// vx-hubsim on 127.0.0.1 (and its QXswitch agents) with --manual-clock,
// started by the emulator suite's process runner: killed by the destructor,
// and by the kernel if the test dies.
class Hubsim {
public:
    // `scenario` is a shipped name or a file path. False, with the reason in
    // error, when it did not come up.
    bool Start(const std::string& scenario, const std::vector<std::string>& extra = {});
    void Stop();
    // One control command; the answer ("ok ..." or "error: ...").
    std::string Control(const std::string& command) const { return itsProcess.control(command); }
    uint16_t Port() const { return itsProcess.port(); }
    std::string error;

private:
    hubsim_test::Hubsim_Process itsProcess;
};

// A shipped scenario as JSON, to be changed and written with WriteScenario.
nlohmann::json LoadScenario(const std::string& name);
// Writes `doc` to a temporary file and returns its path (removed at exit).
std::string WriteScenario(const nlohmann::json& doc);

// A session for the hub at 127.0.0.1 with community "public".
Session_Data NewSession(uint16_t timeout_ms = 1000, uint8_t retries = 1);

// Worker runs, each on a real worker thread with `log` as its current log;
// each returns the worker's exit code. `before` runs on the owner's side
// after the buffer exists and before the worker starts.
// Configuration: get_hub_data then the first reading (calc 0) on a copy of
// `sess`, as the hub document does; the copy comes back into `sess`.
uint32_t RunRetrieval(CLog* log, Session_Data* sess);
// One load reading (calc 1) on `sess` into `sample`.
uint32_t RunLoad(CLog* log, Session_Data* sess, Load_Data* sample, bool abort_first = false);
// perform_moves on `sess` with `sample`.
uint32_t RunMoves(CLog* log, Session_Data* sess, Load_Data* sample, bool abort_first = false);
// Any body on a worker.
uint32_t RunWorker(CLog* log, const std::function<void()>& body);

// Everything a test needs for one hub: the emulator, the engine pointed at
// it, a session with its hub agent opened, and a log.
class HubBench {
public:
    explicit HubBench(const std::string& scenario, const std::vector<std::string>& extra = {},
                      uint16_t timeout_ms = 1000, uint8_t retries = 1);
    ~HubBench();
    bool Ok() const { return itsOk; }
    std::string Error() const { return hub.error; }
    // Retrieval, then a one-second step of the clock.
    uint32_t Retrieve();
    uint32_t Load(Load_Data* sample, uint32_t ticks = 100);
    std::string Control(const std::string& c) { return hub.Control(c); }

    Hubsim hub;
    CaptureLog log;
    Session_Data sess;

private:
    bool itsOk = false;
};

}  // namespace hubops_test
