/*
 * Tests the UDP I/O layer. They cover receiving with nothing waiting, octet counters that carry
 * into a high part and appear in the closing summary, addresses inet_addr cannot parse, datagrams
 * from an unexpected sender, oversized datagrams, and socket creation once file descriptors run
 * out. Each test opens an Io_State with io_open, drives it, and closes it with io_close. The
 * fixture points the thread's log at a CaptureLog, so log.Has can check the lines the code writes.
 * local_port and send_to let a test send a datagram from a chosen loopback source to the port the
 * state's socket received.
 */
#include "mgmt/snmp/io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>

#include "mgmt/snmp/snmp.h"
#include "mgmt/snmp/snmp_codes.h"
#include "mgmt/snmp/snmp_test_support.h"
#include "support/exit_code.h"

using namespace snmptest;

namespace {

class IoTest : public ::testing::Test {
protected:
    // The previous log is saved here and restored in TearDown. Otherwise the thread would keep
    // pointing at this fixture's CaptureLog after the fixture is destroyed.
    void SetUp() override { itsSaved = CLog::SetCurrentThreadLog(&log); }
    void TearDown() override { CLog::SetCurrentThreadLog(itsSaved); }
    CaptureLog log;

private:
    CLog* itsSaved = nullptr;
};

// Asks the kernel, via getsockname, which port the socket was bound to, and converts it to host
// order. send_to needs that port to reach the socket.
uint16_t local_port(const Io_State& io) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(static_cast<int>(io.socket_id), reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

void send_to(const char* from, uint16_t port, size_t octets) {
    int fd = bound_udp_socket(from, 0, nullptr);
    ASSERT_GE(fd, 0);
    Bytes data(octets, 0x30);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = inet_addr("127.0.0.1");
    ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
}

}  // namespace

TEST_F(IoTest, NothingWaitingReturnsZeroAndCountsNothing) {
    Io_State io;
    io_open(&io);
    uint8_t buf[IO_MAX_DATAGRAM];
    // With no datagram queued, io_receive returns 0 and io_wait with a zero timeout reports false.
    EXPECT_EQ(io_receive(&io, "127.0.0.1", buf, sizeof buf), 0);
    EXPECT_FALSE(io_wait(&io, 0));
    EXPECT_EQ(io.rx_octets, 0u);
    EXPECT_EQ(io.rx_octets_h, 0u);
    io_close(&io);
    // After io_close the state must be byte-for-byte equal to a value-initialised Io_State.
    Io_State zero{};
    EXPECT_EQ(std::memcmp(&io, &zero, sizeof io), 0);
}

TEST_F(IoTest, CountersCarryIntoTheHighPartAndTheSummaryShowsThem) {
    Io_State io;
    io_open(&io);
    // The low part carries at 1,000,000,000: 999999999 + 2 = 1000000001, which leaves high 1 and
    // low 1.
    io_count_octets(&io.tx_octets_h, &io.tx_octets, 999999999);
    io_count_octets(&io.tx_octets_h, &io.tx_octets, 2);
    EXPECT_EQ(io.tx_octets_h, 1u);
    EXPECT_EQ(io.tx_octets, 1u);
    io_close(&io);
    // The summary divides by 1024: 1000000001 / 1024 = 976562.5009…, printed with one decimal as
    // 976562.5.
    EXPECT_TRUE(log.Has("IO: tx=976562.5, rx=0.0 Kbytes."));
}

TEST_F(IoTest, AddressesThatAreNoAddresses) {
    struct Case {
        const char* addr;
        bool send;
        uint32_t code;
        const char* line;
    } cases[] = {
        // inet_addr gives its error value for the broadcast address too.
        {"255.255.255.255", true, IO_EXIT_SEND_ADDR, "ERROR: IO: io_send: not an IP addr."},
        {"agent.example", true, IO_EXIT_SEND_ADDR, "ERROR: IO: io_send: not an IP addr."},
        {"255.255.255.255", false, IO_EXIT_RECV_ADDR, "ERROR: IO: io_receive: not an IP addr."},
    };
    for (const Case& c : cases) {
        // The broadcast address appears twice, so the trace names the direction as well.
        SCOPED_TRACE(std::string(c.addr) + (c.send ? " send" : " receive"));
        Io_State io;
        io_open(&io);
        uint8_t buf[8] = {};
        // exit_code_of reports the code the call ended with, and 0 when the lambda returns
        // normally.
        uint32_t code = exit_code_of([&] {
            if (c.send)
                io_send(&io, c.addr, buf, sizeof buf);
            else
                io_receive(&io, c.addr, buf, sizeof buf);
        });
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(log.Has(c.line));
        EXPECT_EQ(io.tx_octets, 0u);
        io_close(&io);
    }
}

// Anyone who can reach the manager's port must not be able to end an
// exchange: a datagram from another address is logged and dropped, and the
// agent's own datagram behind it is taken.
TEST_F(IoTest, DatagramFromAnotherAddressIsDroppedAndTheAgentsTaken) {
    Io_State io;
    io_open(&io);
    uint8_t one = 0;
    io_send(&io, "127.0.0.1", &one, 1);  // binds the socket to a port
    // The sender is a second loopback address, so it reaches the same port but does not match the
    // expected peer.
    send_to("127.0.0.2", local_port(io), 20);
    ASSERT_TRUE(io_wait(&io, 2000));
    uint8_t buf[IO_MAX_DATAGRAM];
    // The foreign datagram is only dropped. io_receive returns 0 instead of ending the exchange,
    // and nothing is counted.
    EXPECT_EQ(exit_code_of([&] { EXPECT_EQ(io_receive(&io, "127.0.0.1", buf, sizeof buf), 0); }), 0u);
    EXPECT_TRUE(log.Has("IO: io_receive: rx from 127.0.0.2, not from 127.0.0.1: dropped."));
    EXPECT_EQ(io.rx_octets, 0u);
    send_to("127.0.0.1", local_port(io), 12);
    ASSERT_TRUE(io_wait(&io, 2000));
    // The agent's 12-octet datagram queued after it is returned in full.
    EXPECT_EQ(io_receive(&io, "127.0.0.1", buf, sizeof buf), 12);
    io_close(&io);
}

TEST_F(IoTest, DatagramLargerThanTheBufferIsDetectedNotCut) {
    Io_State io;
    io_open(&io);
    uint8_t one = 0;
    io_send(&io, "127.0.0.1", &one, 1);
    uint8_t buf[IO_MAX_DATAGRAM];

    // A datagram of exactly IO_MAX_DATAGRAM octets fits and is counted.
    send_to("127.0.0.1", local_port(io), IO_MAX_DATAGRAM);
    ASSERT_TRUE(io_wait(&io, 2000));
    EXPECT_EQ(io_receive(&io, "127.0.0.1", buf, sizeof buf), IO_MAX_DATAGRAM);
    EXPECT_EQ(io.rx_octets, IO_MAX_DATAGRAM);

    // One octet more must be reported rather than silently truncated. The expected log line shows
    // these sizes as 1025 and 1024.
    send_to("127.0.0.1", local_port(io), IO_MAX_DATAGRAM + 1);
    ASSERT_TRUE(io_wait(&io, 2000));
    // Reported as the receive error it is (peers and logs know code 207),
    // with the sizes in its line.
    EXPECT_EQ(exit_code_of([&] { io_receive(&io, "127.0.0.1", buf, sizeof buf); }), IO_EXIT_RECVFROM);
    EXPECT_TRUE(log.Has("ERROR: IO: recvfrom (90): rx datagram of 1025 octets exceeds 1024."));
    io_close(&io);
}

// With no descriptor left, opening fails: off a worker the caller gets false
// and a closed state; io_open leaves nothing half-open.
TEST_F(IoTest, OpenWithoutDescriptorsFailsCleanlyOffAWorker) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free descriptor. Setting the soft limit to that number means any new
    // descriptor would be at or above the limit. For example, with a probe of 5 only descriptors 0
    // to 4 are allowed, and all of them are in use.
    int probe = ::dup(0);
    ASSERT_GE(probe, 0);
    ::close(probe);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(probe);  // the lowest free descriptor is now out of reach
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);

    Snmp_State ss;
    // Filling with 0xAB means a socket_id of 0 afterwards proves snmp_open wrote it and it is not
    // leftover memory.
    std::memset(&ss, 0xAB, sizeof ss);
    bool opened = snmp_open(&ss, "127.0.0.1", 100, 0);
    Io_State io;
    // io_open_status returns the failure code instead of exiting. The limit is restored right
    // after, before any expectation runs.
    uint32_t code = io_open_status(&io);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_FALSE(opened);
    EXPECT_EQ(ss.io_state.socket_id, 0u);
    EXPECT_EQ(code, IO_EXIT_SOCKET);
    EXPECT_EQ(io.socket_id, 0u);
    EXPECT_TRUE(log.Has("ERROR: IO: socket (24)"));
}
