/*
 * Holds the data that the GUI builds its menu bars, key bindings, prompts and tool bar from;
 * beyond lookup it has no behaviour. MenuFor returns one of four menu bars, chosen by window kind.
 * AllCommands lists every command number with its key texts, its prompt and whether its keys act
 * only in a hub window, and FindCommand searches that list. Each table is a function-local static,
 * built on first use and returned by reference, so references stay valid for the rest of the
 * program.
 */
#include "gui/Commands.h"

namespace {

// Id 0 marks a separator; no entry of AllCommands has id 0, so FindCommand(0) returns nullptr.
const MenuItem kSep{0, ""};
// The text after the tab only shows the shortcut; the keys that act are those listed for the same
// id in AllCommands, so a changed key must be changed in both places.
const MenuItem kNew{ID_FILE_NEW, "&New...\tCtrl+N"};
const MenuItem kOpen{ID_FILE_OPEN, "&Open...\tCtrl+O"};
const MenuItem kClose{ID_FILE_CLOSE, "&Close"};
const MenuItem kPrint{ID_FILE_PRINT, "&Print...\tCtrl+P"};
const MenuItem kPreview{ID_FILE_PRINT_PREVIEW, "Print Pre&view"};
const MenuItem kPrintSetup{ID_FILE_PRINT_SETUP, "P&rint Setup..."};
const MenuItem kExit{ID_APP_EXIT, "E&xit"};
const MenuItem kAgentList{ID_VIEW_AGENT_LIST, "&Agent List\tF12"};
const MenuItem kToolbar{ID_VIEW_TOOLBAR, "&Toolbar"};
const MenuItem kStatusBar{ID_VIEW_STATUS_BAR, "&Status Bar"};
const MenuItem kAbout{ID_APP_ABOUT, "&About Veltrax..."};
// Child-window menus use this id for help, while the main bar uses ID_HELP_DOCUMENT_MAIN with the
// same text, so these are two commands sharing one prompt.
const MenuItem kHelpDoc{ID_HELP_VIEW_DOCUMENT, "&View application help document"};

// Shared by the hub, log and agent-list bars; the main bar has no Window menu.
const MenuPopup kWindow{"&Window",
                        {{ID_WINDOW_CASCADE, "&Cascade"},
                         {ID_WINDOW_TILE_HORZ, "&Tile"},
                         {ID_WINDOW_ARRANGE, "&Arrange Icons"}}};
const MenuPopup kHelp{"&Help", {kHelpDoc, kAbout}};

}  // namespace

// All four bars are static locals declared before the switch, so the first call builds every one
// of them whatever the kind, and later calls only pick one.
const std::vector<MenuPopup>& MenuFor(WindowKind kind) {
    // The main bar's File menu has no Close, Print or Preview, and its View menu names the
    // application log "&Log".
    static const std::vector<MenuPopup> main{
        {"&File", {kNew, kOpen, kSep, kPrintSetup, kSep, kExit}},
        {"&View", {kAgentList, {ID_VIEW_APPLICATION_LOG, "&Log"}, kToolbar, kStatusBar}},
        {"&Help", {{ID_HELP_DOCUMENT_MAIN, "&View application help document"}, kAbout}},
    };
    // Only this bar carries Edit, Control and the sample navigation items, and it shows
    // ID_FILE_SAVE_AS as "&Export...".
    static const std::vector<MenuPopup> hub{
        {"&File",
         {kNew, kOpen, kClose, {ID_FILE_SAVE_AS, "&Export..."}, kSep, kPrint, kPreview, kPrintSetup,
          kSep, kExit}},
        {"&Edit",
         {{ID_EDIT_UNDO, "&Undo\tCtrl+Z"},
          kSep,
          {ID_EDIT_CUT, "Cu&t\tCtrl+X"},
          {ID_EDIT_COPY, "&Copy\tCtrl+C"},
          {ID_EDIT_PASTE, "&Paste\tCtrl+V"}}},
        {"&Control",
         {{ID_GO, "&Go\tF2"},
          {ID_STOP, "&Stop\tF3"},
          {ID_STEP, "S&tep\tF4"},
          kSep,
          {ID_PASSIVE, "&Passive\tF7"},
          {ID_ACTIVE, "&Active\tF8"},
          {ID_CONFIRM, "&Confirm\tF9"},
          {ID_INTERRUPT, "&Interrupt\tEsc"}}},
        {"&View",
         {kAgentList,
          {ID_VIEW_SESSION_LOG, "Session Lo&g"},
          kToolbar,
          kStatusBar,
          kSep,
          {ID_OLDEST, "&Oldest\tHome"},
          {ID_SKIP_BACK, "Skip &Back\tShift+Left"},
          {ID_PREVIOUS, "&Previous\tLeft"},
          {ID_NEXT, "&Next\tRight"},
          {ID_SKIP_FORWARD, "Skip &Forward\tShift+Right"},
          {ID_LATEST, "&Latest\tEnd"},
          kSep,
          {ID_RESET_PEAKS, "&Reset Peaks"},
          {ID_INCREASE_RANGE, "&Increase Range\tUp"},
          {ID_DECREASE_RANGE, "&Decrease Range\tDown"},
          kSep,
          {ID_SHOW_MOVES, "Sho&w Moves"},
          {ID_ANIMATION, "Ani&mation"},
          kSep,
          {ID_LOAD_HISTORY, "Load &History..."}}},
        kWindow,
        kHelp,
    };
    static const std::vector<MenuPopup> log{
        {"&File",
         {kNew, kOpen, kClose, kSep, {ID_FILE_LOG_LEVEL, "Logging Level..."}, kSep, kPrint, kPreview,
          kPrintSetup, kSep, kExit}},
        {"&View", {kAgentList, kToolbar, kStatusBar}},
        kWindow,
        kHelp,
    };
    // Only this bar offers ID_FILE_SAVE; the application-log id that the main bar calls "&Log" is
    // "Master &Log" here.
    static const std::vector<MenuPopup> agents{
        {"&File",
         {kNew, kOpen, kClose, {ID_FILE_SAVE, "&Save"}, kSep, kPrint, kPreview, kPrintSetup, kSep,
          kExit}},
        {"&View", {kAgentList, {ID_VIEW_APPLICATION_LOG, "Master &Log"}, kToolbar, kStatusBar}},
        kWindow,
        kHelp,
    };
    // Main, and any value outside the listed enumerators such as static_cast<WindowKind>(131),
    // falls through to the main bar.
    switch (kind) {
    case WindowKind::Hub: return hub;
    case WindowKind::Log: return log;
    case WindowKind::AgentList: return agents;
    case WindowKind::Main: break;
    }
    return main;
}

// Each prompt holds the status-line text, a newline, then the tool tip, e.g. "Print the active
// window" and "Print (Ctrl+P)".
const std::vector<CommandInfo>& AllCommands() {
    // hubOnly is true exactly for the commands on arrow keys (with or without Shift), Home, End,
    // Esc, F2 to F4 and F7 to F9; the Ctrl keys, F6, Shift+F6 and F12 stay false, so they are not
    // limited to hub windows. ID_NEXT_PANE and ID_PREV_PANE appear in no menu bar and not on the
    // tool bar of this file, so their keys are their only way in here.
    static const std::vector<CommandInfo> commands{
        {ID_FILE_NEW, {"Ctrl+N"}, "Open a balancing session for an agent\nNew session (Ctrl+N)", false},
        {ID_FILE_OPEN, {"Ctrl+O"}, "Open a recorded session\nOpen session (Ctrl+O)", false},
        {ID_FILE_CLOSE, {}, "Close the active window\nClose", false},
        {ID_FILE_SAVE, {"Ctrl+S"}, "Save the agent list\nSave (Ctrl+S)", false},
        {ID_FILE_SAVE_AS, {}, "Export every sample as comma-separated text\nExport", false},
        {ID_FILE_PRINT_SETUP, {}, "Change the printer and printing options\nPrint Setup", false},
        {ID_FILE_PRINT, {"Ctrl+P"}, "Print the active window\nPrint (Ctrl+P)", false},
        {ID_FILE_PRINT_PREVIEW, {}, "Display full pages\nPrint Preview", false},
        {ID_APP_ABOUT, {}, "Display program information, version number and copyright\nAbout", false},
        {ID_APP_EXIT, {}, "Quit the application; prompts to save the agent list\nExit", false},
        {ID_EDIT_UNDO, {"Ctrl+Z", "Alt+Backspace"}, "Undo the last action\nUndo (Ctrl+Z)", false},
        {ID_EDIT_CUT, {"Ctrl+X", "Shift+Del"}, "Cut the selection and put it on the Clipboard\nCut (Ctrl+X)", false},
        {ID_EDIT_COPY, {"Ctrl+C", "Ctrl+Ins"}, "Copy the selection and put it on the Clipboard\nCopy (Ctrl+C)", false},
        {ID_EDIT_PASTE, {"Ctrl+V", "Shift+Ins"}, "Insert Clipboard contents\nPaste (Ctrl+V)", false},
        {ID_WINDOW_ARRANGE, {}, "Arrange icons at the bottom of the window\nArrange Icons", false},
        {ID_WINDOW_CASCADE, {}, "Arrange windows so they overlap\nCascade Windows", false},
        {ID_WINDOW_TILE_HORZ, {}, "Arrange windows as non-overlapping tiles\nTile Windows", false},
        {ID_NEXT_PANE, {"F6"}, "Switch to the next window pane\nNext Pane (F6)", false},
        {ID_PREV_PANE, {"Shift+F6"}, "Switch back to the previous window pane\nPrevious Pane (Shift+F6)", false},
        {ID_VIEW_TOOLBAR, {}, "Show or hide the toolbar\nToggle ToolBar", false},
        {ID_VIEW_STATUS_BAR, {}, "Show or hide the status bar\nToggle StatusBar", false},
        {ID_VIEW_AGENT_LIST, {"F12"}, "Show or hide the agent list\nToggle agent list (F12)", false},
        {ID_VIEW_APPLICATION_LOG, {}, "Controls the display of the master application log\nMaster log", false},
        {ID_VIEW_SESSION_LOG, {}, "Controls the display of the session log\nSession log", false},
        {ID_FILE_LOG_LEVEL, {}, "Set the deepest level the log records\nLogging level", false},
        {ID_HELP_DOCUMENT_MAIN, {}, "Show the help document\nHelp document", false},
        {ID_HELP_VIEW_DOCUMENT, {}, "Show the help document\nHelp document", false},
        {ID_GO, {"F2"}, "Poll the hub automatically\nGo (F2)", true},
        {ID_STOP, {"F3"}, "Stop automatic polling\nStop (F3)", true},
        {ID_STEP, {"F4"}, "Poll the hub once\nStep (F4)", true},
        {ID_PASSIVE, {"F7"}, "Show recommended moves only\nPassive (F7)", true},
        {ID_ACTIVE, {"F8"}, "Carry out recommended moves at once\nActive (F8)", true},
        {ID_CONFIRM, {"F9"}, "Ask before carrying out recommended moves\nConfirm (F9)", true},
        {ID_INTERRUPT, {"Esc"}, "Interrupt the running SNMP exchange\nInterrupt (Esc)", true},
        {ID_OLDEST, {"Home"}, "Show the oldest sample\nOldest (Home)", true},
        {ID_SKIP_BACK, {"Shift+Left"}, "Skip back several samples\nSkip back (Shift+Left)", true},
        {ID_PREVIOUS, {"Left"}, "Show the previous sample\nPrevious (Left)", true},
        {ID_NEXT, {"Right"}, "Show the next sample\nNext (Right)", true},
        {ID_SKIP_FORWARD, {"Shift+Right"}, "Skip forward several samples\nSkip forward (Shift+Right)", true},
        {ID_LATEST, {"End"}, "Show the latest sample\nLatest (End)", true},
        {ID_RESET_PEAKS, {}, "Forget the peak loads shown\nReset peaks", false},
        {ID_INCREASE_RANGE, {"Up"}, "Show a larger load range\nIncrease range (Up)", true},
        {ID_DECREASE_RANGE, {"Down"}, "Show a smaller load range\nDecrease range (Down)", true},
        {ID_SHOW_MOVES, {}, "Show the moves of this session\nShow moves", false},
        {ID_ANIMATION, {}, "Step through the samples automatically\nAnimation", false},
        {ID_LOAD_HISTORY, {}, "Chart each segment's load over the whole data file\nLoad history", false},
    };
    return commands;
}

// Linear scan that returns the first entry with the id, or nullptr for any id not listed,
// including 0.
const CommandInfo* FindCommand(uint32_t id) {
    for (const CommandInfo& c : AllCommands())
        if (c.id == id) return &c;
    return nullptr;
}

// Every nonzero id here has an entry in AllCommands, so FindCommand succeeds for each button; the
// mode buttons run Passive, Confirm, Active, unlike the menu's Passive, Active, Confirm.
const std::vector<uint32_t>& ToolBarCommands() {
    static const std::vector<uint32_t> bar{
        ID_VIEW_AGENT_LIST, 0, ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE_AS, 0, ID_EDIT_CUT,
        ID_EDIT_COPY, ID_EDIT_PASTE, 0, ID_FILE_PRINT, ID_APP_ABOUT, 0, ID_GO, ID_STOP, ID_STEP, 0,
        ID_INTERRUPT, 0, ID_PASSIVE, ID_CONFIRM, ID_ACTIVE, 0, ID_OLDEST, ID_SKIP_BACK,
        ID_PREVIOUS, ID_NEXT, ID_SKIP_FORWARD, ID_LATEST, 0, ID_RESET_PEAKS};
    return bar;
}
