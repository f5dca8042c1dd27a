/*
 * Logs the code, then unwinds the worker by throwing CWorkerExit.
 */
#include "worker/exit_snmp.h"

#include "log/logf.h"
#include "worker/ThreadBuffer.h"

void exit_snmp(uint32_t code) {
    log_reset();
    logf("exit_snmp() with code %d", static_cast<int>(code));
    CThreadBuffer::AbortThread(code);
}
