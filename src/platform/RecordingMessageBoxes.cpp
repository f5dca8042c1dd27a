/*
 * Records each box asked for while the object lives and answers it from a queue of scripted
 * answers. The constructor installs the object as the process's answerer and the destructor
 * restores the default, so boxes go to it only during its lifetime. A single mutex guards both the
 * record and the queue, so Show may run on any thread while a test reads Boxes or Count.
 */
#include "platform/RecordingMessageBoxes.h"

#include "platform/EventLoop.h"

CRecordingMessageBoxes::CRecordingMessageBoxes() { SetMessageBoxes(this); }

CRecordingMessageBoxes::~CRecordingMessageBoxes() { SetMessageBoxes(nullptr); }

void CRecordingMessageBoxes::Script(std::initializer_list<BoxAnswer> answers) {
    std::lock_guard lock(itsMutex);
    itsAnswers.insert(itsAnswers.end(), answers.begin(), answers.end());
}

BoxAnswer CRecordingMessageBoxes::Show(const std::string& text, const std::string& caption,
                                       BoxIcon icon, BoxButtons buttons) {
    // Checked before the lock is taken; the record then notes which thread Show ran on, whatever
    // answer it gets.
    const bool on_ui = IsUiThread();
    std::lock_guard lock(itsMutex);
    itsBoxes.push_back(Box{text, caption, icon, buttons, on_ui});
    if (!itsAnswers.empty()) {
        BoxAnswer a = itsAnswers.front();
        itsAnswers.pop_front();
        return a;
    }
    // With the script used up, YesNo and YesNoCancel boxes get Yes and Ok or OkCancel boxes get
    // Ok.
    return buttons == BoxButtons::YesNo || buttons == BoxButtons::YesNoCancel ? BoxAnswer::Yes
                                                                               : BoxAnswer::Ok;
}

std::vector<CRecordingMessageBoxes::Box> CRecordingMessageBoxes::Boxes() const {
    std::lock_guard lock(itsMutex);
    return itsBoxes;
}

size_t CRecordingMessageBoxes::Count() const {
    std::lock_guard lock(itsMutex);
    return itsBoxes.size();
}

void CRecordingMessageBoxes::Clear() {
    std::lock_guard lock(itsMutex);
    // Pending scripted answers are dropped too, so what follows gets the default answers until
    // Script is called again.
    itsBoxes.clear();
    itsAnswers.clear();
}
