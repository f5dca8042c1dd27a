// Command routing: the active window's view first, then the main frame. A
// command nobody handles is shown disabled.
#pragma once
#include <cstdint>

struct CCmdUI {
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
};

class ICommandTarget {
public:
    virtual ~ICommandTarget() = default;
    // With `ui`: fill in the command's state and say whether it is handled.
    // Without: carry the command out; true when it was handled.
    virtual bool OnCmdMsg(uint32_t id, CCmdUI* ui) = 0;
};
