// A fresh working directory per test, boxes recorded instead of shown, and
// helpers that answer modal dialogs from inside their own loops.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/RecordingMessageBoxes.h"
#include "support/read_file.h"

// Runs the loop until `done` holds; false after `ms` of real time (a guard
// against a hung test, not a timer).
inline bool SpinUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Once a modal widget of type T is up, calls `act` with it (from inside the
// modal loop that shows it).
template <typename T>
void WhenModal(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (T* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

class GuiDirFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vx_gui_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        saved = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        boxes = std::make_unique<CRecordingMessageBoxes>();
    }
    void TearDown() override {
        boxes.reset();
        std::filesystem::current_path(saved);
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    std::filesystem::path saved;
    std::unique_ptr<CRecordingMessageBoxes> boxes;
};

#include "gui/AgentListView.h"
#include "gui/MainFrame.h"
#include "gui/TolvaneApp.h"
#include "session/AgentListDoc.h"
#include "session/GetAgentConfig.h"

// A command's state as the menus would show it now.
inline bool Enabled(CTolvaneApp& app, uint32_t id) {
    app.MainFrame()->UpdateCommandUI();
    return app.MainFrame()->Action(id)->isEnabled();
}
inline bool Checked(CTolvaneApp& app, uint32_t id) {
    app.MainFrame()->UpdateCommandUI();
    return app.MainFrame()->Action(id)->isChecked();
}

// A new record for `ip` filled by a retrieval, as "Add" does; `agent`
// stays null when the retrieval failed (the test has failed then).
inline void RetrieveAgent(CTolvaneApp& app, const std::string& name, const std::string& ip,
                          const std::string& community, int timeoutMs, int retries,
                          std::unique_ptr<Agent_Config>& agent) {
    auto fresh = app.AgentListDoc()->NewConfig(name, ip, community, timeoutMs, retries);
    CGetAgentConfig get(name, &fresh->config, &app.MasterLog());
    get.Start();
    ASSERT_TRUE(SpinUntil([&] { return get.GetResult() != CGetAgentConfig::Running; }));
    ASSERT_NE(get.GetSessionData(), nullptr);
    fresh->config = *get.GetSessionData();
    agent = std::move(fresh);
}

// A simulated agent ("1.…") retrieved as "Add" does. With `participate`,
// two segments and the first usable slot with its ports take part, so that
// a session can open.
inline void AddSimAgent(CTolvaneApp& app, const std::string& name, const std::string& ip,
                        bool participate = true) {
    CAgentListDoc& doc = *app.AgentListDoc();
    std::unique_ptr<Agent_Config> agent;
    RetrieveAgent(app, name, ip, "vemtak", 5000, 3, agent);
    ASSERT_NE(agent, nullptr);
    Session_Data& s = agent->config;
    int segs = 0;
    for (int seg = 1; seg <= MAX_SEGS; ++seg)
        if (s.seg[seg].state == LB_OK && (!participate || ++segs > 2)) s.seg[seg].state = EXCLUDED;
    int usedSlots = 0;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot)
        if (s.module[slot].state == LB_OK && (!participate || ++usedSlots > 1)) s.module[slot].state = EXCLUDED;
    if (app.AgentListView()) app.AgentListView()->InsertAgent(*agent);
    doc.AddAgent(std::move(agent));
    doc.SetModifiedFlag();
    if (app.AgentListView()) app.AgentListView()->Retitle();
}

class AppFixture : public GuiDirFixture {
protected:
    void SetUp() override {
        GuiDirFixture::SetUp();
        app = std::make_unique<CTolvaneApp>(false);
    }
    void TearDown() override {
        if (app->MainFrame()) {
            app->AgentListDoc()->SetModifiedFlag(false);
            app->CloseAllDocuments();
        }
        app.reset();
        GuiDirFixture::TearDown();
    }
    std::unique_ptr<CTolvaneApp> app;
};
