// A message-box answerer for tests: records every box asked for and gives
// scripted answers. Installed (SetMessageBoxes) for its lifetime.
#pragma once
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

class CRecordingMessageBoxes : public IMessageBoxes {
public:
    struct Box {
        std::string text;
        std::string caption;
        BoxIcon icon;
        BoxButtons buttons;
        bool on_ui_thread;  // where Show ran
    };

    CRecordingMessageBoxes();
    ~CRecordingMessageBoxes() override;
    CRecordingMessageBoxes(const CRecordingMessageBoxes&) = delete;
    CRecordingMessageBoxes& operator=(const CRecordingMessageBoxes&) = delete;

    // Answers for the next boxes, in order. Once they are used up a box is
    // answered Yes (yes/no buttons) or Ok, as the default answerer does.
    void Script(std::initializer_list<BoxAnswer> answers);

    BoxAnswer Show(const std::string& text, const std::string& caption, BoxIcon icon,
                   BoxButtons buttons) override;

    std::vector<Box> Boxes() const;
    size_t Count() const;
    void Clear();

private:
    mutable std::mutex itsMutex;
    std::vector<Box> itsBoxes;
    std::deque<BoxAnswer> itsAnswers;
};
