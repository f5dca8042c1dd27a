// The code an engine call ended with through exit_snmp, 0 when it returned.
#pragma once
#include <cstdint>

#include "worker/exit_snmp.h"

template <class F>
uint32_t exit_code_of(F&& f) {
    try {
        f();
    } catch (const CWorkerExit& e) {
        return e.code;
    }
    return 0;
}
