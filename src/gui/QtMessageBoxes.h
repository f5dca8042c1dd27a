// Message boxes as QMessageBox, shown modally on the UI thread (a box asked
// from a worker reaches here through the event loop while the worker waits).
#pragma once
#include <QMessageBox>
#include <functional>

#include "platform/MessageBox.h"

class QWidget;

class CQtMessageBoxes : public IMessageBoxes {
public:
    // Installs itself (SetMessageBoxes) for its lifetime.
    CQtMessageBoxes();
    ~CQtMessageBoxes() override;
    CQtMessageBoxes(const CQtMessageBoxes&) = delete;
    CQtMessageBoxes& operator=(const CQtMessageBoxes&) = delete;

    BoxAnswer Show(const std::string& text, const std::string& caption, BoxIcon icon,
                   BoxButtons buttons) override;

    // The window the boxes belong to while no modal dialog is up (may be
    // null); otherwise a box belongs to the active modal dialog.
    void SetOwner(QWidget* owner) { itsOwner = owner; }

    // QMessageBox sizes itself by its text alone, so a short text under a
    // longer caption had its title cut ("Are yo...sure?"): the box is made
    // wide enough for the caption in a bold title font beside a title
    // bar's icon and three buttons.
    static void FitCaption(QMessageBox& box);
    static int CaptionWidth(const QString& caption, const QFont& font);

    static QMessageBox::Icon QtIcon(BoxIcon icon);
    static QMessageBox::StandardButtons QtButtons(BoxButtons buttons);

private:
    QWidget* itsOwner = nullptr;
};

// The boxes of a run without a display to answer on (the offscreen or
// minimal platform): each text goes to standard error as
// "veltrax: caption: text" and gets the cautious answer (OK, No, Cancel)
// at once, so that nothing waits for an OK nobody can give and no question
// is taken as a yes. Installs itself (SetMessageBoxes) for its lifetime.
class CStderrMessageBoxes : public IMessageBoxes {
public:
    CStderrMessageBoxes();
    ~CStderrMessageBoxes() override;
    CStderrMessageBoxes(const CStderrMessageBoxes&) = delete;
    CStderrMessageBoxes& operator=(const CStderrMessageBoxes&) = delete;

    BoxAnswer Show(const std::string& text, const std::string& caption, BoxIcon icon,
                   BoxButtons buttons) override;
};

// True when the program runs on a platform that shows nothing (offscreen,
// minimal): no operator can answer a box there.
bool HasNoDisplay();
