// A message target that remembers what reached it, and on which thread.
#pragma once
#include <thread>
#include <vector>

#include "platform/MessageTarget.h"

class CRecorder : public CMessageTarget {
public:
    void OnMessage(const Message& msg) override {
        got.push_back(msg);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<Message> got;
    std::vector<std::thread::id> threads;
};
