// vx-bench-poll PORT POLLS: the configuration retrieval of the full chassis
// at 127.0.0.1:PORT and then POLLS load polls, as a hub session runs them:
// on a worker, with its arena, into a session log that keeps levels 0 and 1
// (in a temporary directory, removed at the end). Exit 0 when every
// operation ended with code 0. One half of the whole-process poll figure
// (poll_vs_replay.sh).
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "log/Log.h"
#include "log/logf.h"
#include "mgmt/hub_ops.h"
#include "mgmt/snmp/snmp.h"
#include "worker/ThreadBuffer.h"
#include "worker/messages.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vx-bench-poll PORT POLLS\n");
        return 2;
    }
    const unsigned long polls = std::strtoul(argv[2], nullptr, 10);
    ::setenv("VX_SNMP_PORT", argv[1], 1);
    char tmpl[] = "/tmp/vx_bench_poll_XXXXXX";
    if (!::mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string logs = std::string(tmpl) + "/";
    ::setenv("VX_LOG_DIRECTORY", logs.c_str(), 1);

    uint32_t code = 0;
    {
        CLog log("bench Log", "bench ");
        log.OpenLogDocument();
        log.SetDiscardLevel(2);
        Session_Data sess;
        std::memset(&sess, 0, sizeof sess);
        std::snprintf(sess.agent.ip_addr, sizeof sess.agent.ip_addr, "127.0.0.1");
        std::snprintf(sess.agent.comm_str, sizeof sess.agent.comm_str, "public");
        sess.agent.timeout = 1000;
        sess.agent.retries = 1;
        // The document opens the hub's agent on the window thread.
        if (!snmp_open(&sess.agent.snmp_state, sess.agent.ip_addr, sess.agent.timeout, sess.agent.retries)) {
            std::fprintf(stderr, "vx-bench-poll: cannot open the agent\n");
            return 1;
        }
        // The owner sleeps until the worker says it is done, as a document
        // waits for its completion message, instead of waking to look.
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        auto* buffer = new CThreadBuffer(&log, 0);
        const bool started = buffer->BeginThread([&sess, polls, &done](CThreadBuffer* b) {
            struct Done {
                std::promise<void>& p;
                ~Done() { p.set_value(); }
            } on_exit{done};
            log_reset();
            get_hub_data(&sess);
            Load_Data sample{};
            get_load_data(&sess, &sample, 0);
            for (unsigned long i = 0; i < polls; ++i) {
                log_reset();
                sample = Load_Data{};
                get_load_data(&sess, &sample, 1);
            }
            b->EndThread(0, 0, 0, 0);
        });
        if (!started) {
            std::fprintf(stderr, "vx-bench-poll: cannot start the worker\n");
            return 1;
        }
        finished.wait();
        while ((code = buffer->GetExitCode()) == THREAD_STILL_ACTIVE)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        delete buffer;
        snmp_close(&sess.agent.snmp_state);
    }
    std::error_code ec;
    std::filesystem::remove_all(logs, ec);
    if (code != 0) std::fprintf(stderr, "vx-bench-poll: the worker ended with code %u\n", code);
    return code == 0 ? 0 : 1;
}
