// A loopback UDP relay between vxctl and vx-hubsim, on its own thread, that
// makes the faults a real network makes at a chosen request: an answer lost
// after the agent acted on it, an agent that falls silent, a datagram from
// another address, someone else changing the hub, an answer that arrives
// late while the operator presses Ctrl-C.
//
// A request is picked by its PDU type, the first name it carries and how
// many distinct requests (retransmissions share their request id) of that
// kind came before it. Every read of the chassis change counters first
// moves vx-hubsim's manual clock on by SetAdvance ticks (one second unless
// set otherwise), so that each poll spans exactly that much of the agents'
// time.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace relay_test {

enum class Action {
    None,
    DropAnswer,    // the agent acts, its answer to the first transmission is lost
    DropAnswers,   // the agent acts, its answers to every transmission are lost
    Silence,       // from this request on `count` datagrams (0: all) never reach the agent
    Control,       // a control command to vx-hubsim just before the request goes on
    Stray,         // a datagram from 127.0.0.3 to the requester while it waits
    HoldAndSignal, // the answer is held, `signal` is sent to `pid`, then it goes on after `hold_ms`
};

struct Rule {
    uint8_t pdu = 0;            // 0xA0 get, 0xA1 get-next, 0xA3 set; 0 any
    std::string oid_prefix;     // of the first binding; empty: any
    int occurrence = 1;         // the nth distinct request that matches
    Action action = Action::None;
    std::string command;        // Control
    int signal = 0;             // HoldAndSignal; with another action, sent as the request is seen
    int hold_ms = 0;            // HoldAndSignal
    int slow_ms = 0;            // HoldAndSignal: every later answer is held this long too (a slow hub)
    int count = 0;              // Silence
};

class UdpRelay {
public:
    // Forwards to 127.0.0.1:`agent_port`; `control_port` is vx-hubsim's.
    UdpRelay(uint16_t agent_port, uint16_t control_port);
    ~UdpRelay();
    UdpRelay(const UdpRelay&) = delete;
    UdpRelay& operator=(const UdpRelay&) = delete;

    uint16_t Port() const { return itsPort; }
    // Hundredths of a second per counter read; 0 leaves the clock alone.
    void SetAdvance(uint32_t ticks) { itsAdvance = ticks; }
    void SetRules(std::vector<Rule> rules);
    void SetPid(pid_t pid) { itsPid = pid; }
    // Rules that have acted so far.
    int Fired() const { return itsFired; }
    // vx-hubsim's answer to one control command.
    std::string Control(const std::string& command) const;

private:
    struct Client;
    void Run();
    void OnRequest(Client& c, const uint8_t* data, size_t len);
    void OnAnswer(Client& c, const uint8_t* data, size_t len);
    void SendToClient(const Client& c, const uint8_t* data, size_t len) const;

    int itsFd = -1;
    uint16_t itsPort = 0;
    uint16_t itsAgentPort;
    uint16_t itsControlPort;
    std::atomic<uint32_t> itsAdvance{100};
    std::atomic<pid_t> itsPid{0};
    std::atomic<int> itsFired{0};
    int itsSlowMs = 0;  // relay thread only: how long every answer is held
    std::atomic<bool> itsStop{false};
    int itsWake[2] = {-1, -1};

    std::mutex itsMutex;
    std::vector<Rule> itsRules;
    std::vector<int> itsSeen;   // distinct matching requests per rule
    std::vector<bool> itsDone;  // rule has acted
    std::map<uint64_t, Client*> itsClients;
    int itsSilentLeft = 0;  // relay thread only: datagrams still to drop, -1 all
    std::vector<std::thread> itsLater;  // held answers on their way
    std::thread itsThread;
};

}  // namespace relay_test
