// The CAP, NUM and SCRL panes of the status bar. Each shows its name while
// its lock is on and stays blank, at the width of its name, while it is off.
// Where the window system cannot tell the lock states (any platform but X11)
// they stay blank, as locks that are off.
#pragma once
#include <QObject>
#include <optional>

class QLabel;
class QStatusBar;

struct KeyLocks {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

// The lit lock indicators of the X server the application talks to; nothing
// on other platforms or when the server does not answer.
std::optional<KeyLocks> ReadKeyLocks();

class CKeyIndicators : public QObject {
    Q_OBJECT
public:
    // Adds the three panes to the right end of `bar`.
    explicit CKeyIndicators(QStatusBar* bar);

    // Reads the lock states again and shows them.
    void Refresh();
    // Shows `locks`; unknown states show as off.
    void Show(const std::optional<KeyLocks>& locks);

    QLabel* itsCaps;
    QLabel* itsNum;
    QLabel* itsScroll;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
