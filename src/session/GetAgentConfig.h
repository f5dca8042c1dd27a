// Retrieval of a hub's configuration for a new agent, on a worker, while
// the operator waits ("Please Wait"). The dialogs of the front ends drive
// it: they start it, may cancel it, and take the retrieved session when it
// ends with OK. Errors are reported once, in the master log and in a box.
//
// Threads: the window thread only; the worker touches only its buffer.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "model/records.h"
#include "platform/EventLoop.h"
#include "platform/MessageTarget.h"

class CLog;
class CPollSessionBuffer;

class CGetAgentConfig : private CMessageTarget {
public:
    enum Result { Running, Ok, Cancelled };

    // `agent` is the caller's record (read only; copied at Start).
    CGetAgentConfig(std::string name, const Session_Data* agent, CLog* masterLog);
    ~CGetAgentConfig() override;
    CGetAgentConfig(const CGetAgentConfig&) = delete;
    CGetAgentConfig& operator=(const CGetAgentConfig&) = delete;

    // Logs the heading, starts the worker and the one-second watch. A worker
    // that cannot be started ends the retrieval at once as failed.
    void Start();
    // Asks the worker to stop at its next SNMP event; the retrieval ends
    // when it has ("Retrieval cancelled by user").
    void Cancel();
    // One tick of the watch (normally the timer's): delivers the end of a
    // worker that stopped early.
    void OnTimer();

    Result GetResult() const { return itsResult; }
    // The worker's exit code once the retrieval has ended (0 with Ok; 1
    // cancelled, 2 no answer, ... with Cancelled).
    uint32_t GetExitCode() const { return itsExitCode; }
    // The retrieved session, after Ok; null otherwise.
    const Session_Data* GetSessionData() const;

    // Called on every SNMP activity report and once at the end.
    std::function<void(int event, int retry)> onSnmpEvent;
    std::function<void(Result)> onDone;

    // The worker body: simulated or real retrieval, then the thresholds of a
    // new agent; segments the hub does not offer are stored as such
    // (MarkSegmentsNotOffered).
    static void ThreadGetConfig(CPollSessionBuffer* buffer);

private:
    void OnMessage(const Message& msg) override;
    void OnThreadComplete();
    void Finish(Result result);

    std::string itsName;
    Session_Data itsAgent;
    CLog* itsMasterLog;
    CPollSessionBuffer* itsSessionBuffer = nullptr;
    CPeriodicTimer itsTimer;
    Result itsResult = Running;
    uint32_t itsExitCode = 0;
    bool itsCancelLogged = false;
};
