// Message boxes and questions to the operator. The GUI shows real dialogs,
// vxctl answers on the console, tests install a recording fake. May be called
// from any thread: a worker waits until the UI thread has an answer.
#pragma once
#include <string>

enum class BoxIcon { None, Stop, Exclamation, Information, Question };
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class BoxAnswer { Ok, Cancel, Yes, No };

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    virtual BoxAnswer Show(const std::string& text, const std::string& caption, BoxIcon icon,
                           BoxButtons buttons) = 0;
};

// Installs the process's answerer (not owned); nullptr restores the default,
// which answers Ok/Yes at once without showing anything.
void SetMessageBoxes(IMessageBoxes* boxes);

// The answer of a box nobody answers (closed without a button, or no one
// there to ask): OK, No, Cancel; never a yes nobody gave.
BoxAnswer CautiousAnswer(BoxButtons buttons);

// Shows a box; an empty caption means "Veltrax".
BoxAnswer VxMessageBox(const std::string& text, const std::string& caption = "",
                       BoxIcon icon = BoxIcon::None, BoxButtons buttons = BoxButtons::Ok);
