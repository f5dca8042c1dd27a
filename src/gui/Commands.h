// Command numbers, the menus of each window kind and the tool bar: data
// only. One QAction per command number is made from it (MainFrame.cpp).
#pragma once
#include <cstdint>
#include <vector>

enum : uint32_t {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,  // Export
    ID_FILE_PAGE_SETUP = 57605,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE_HORZ = 57651,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,

    ID_RESET_PEAKS = 32774,
    ID_INTERRUPT = 32776,
    ID_FILE_LOG_LEVEL = 32777,
    ID_GO = 32778,
    ID_STOP = 32779,
    ID_STEP = 32780,
    ID_PASSIVE = 32781,
    ID_ACTIVE = 32782,
    ID_INCREASE_RANGE = 32783,
    ID_CONFIRM = 32784,
    ID_DECREASE_RANGE = 32785,
    ID_SKIP_BACK = 32788,
    ID_SKIP_FORWARD = 32789,
    ID_OLDEST = 32790,
    ID_LATEST = 32791,
    ID_NEXT = 32792,
    ID_PREVIOUS = 32793,
    ID_VIEW_AGENT_LIST = 32794,
    ID_SHOW_MOVES = 32795,
    ID_VIEW_SESSION_LOG = 32800,
    ID_VIEW_APPLICATION_LOG = 32801,
    ID_ANIMATION = 32804,
    ID_HELP_DOCUMENT_MAIN = 32805,
    ID_HELP_VIEW_DOCUMENT = 32809,
    ID_LOAD_HISTORY = 32850,  // the load history chart (beyond the resource set)
};

// The menu bars, numbered as their resources.
enum class WindowKind { Main = 128, Hub = 129, Log = 130, AgentList = 132 };

struct MenuItem {
    uint32_t id;        // 0: a separator
    const char* text;   // "&Text\tShortcut" as shown
};

struct MenuPopup {
    const char* title;
    std::vector<MenuItem> items;
};

const std::vector<MenuPopup>& MenuFor(WindowKind kind);

// Every command with its key sequences (the accelerator table) and its
// "status line\ntool tip" prompt.
struct CommandInfo {
    uint32_t id;
    std::vector<const char*> keys;  // QKeySequence texts
    const char* prompt;
    // Session keys act only while a hub window is active, so that trees and
    // lists keep their arrows, Home, End and Esc.
    bool hubOnly;
};
const std::vector<CommandInfo>& AllCommands();
const CommandInfo* FindCommand(uint32_t id);

// The tool bar, left to right; 0 is a separator.
const std::vector<uint32_t>& ToolBarCommands();
