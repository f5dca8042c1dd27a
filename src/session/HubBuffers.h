// The hub document's load and move buffers: the worker kinds of the engine
// plus what the document reads back once the worker has ended. Private to
// the document's own files.
#pragma once
#include "mgmt/hub_ops.h"
#include "mgmt/move_progress.h"
#include "worker/ThreadBuffer.h"

class CHubLoadBuffer : public CPollLoadBuffer {
public:
    using CPollLoadBuffer::CPollLoadBuffer;
    Load_Reading itsReading{};
    // A failed move left the session's expectations unsure and they could
    // not be read back then: the reading does that first, for these moves.
    bool itsResyncFirst = false;
    Move_Progress itsResync{};
};

class CHubMoveBuffer : public CMovePortsBuffer {
public:
    using CMovePortsBuffer::CMovePortsBuffer;
    Move_Progress itsProgress{};
};
