/*
 * Drives a whole application instance through a scripted demo and saves a picture of each window
 * state and dialog. RunScreenshots makes the output directory and moves into a throwaway working
 * directory. It then builds the app without boxes, adds two simulated agents and opens each dialog
 * in turn, and-ing every SaveShot result into the exit status. CShownBoxes stands in for the boxes
 * for one step, so that a refusal is pictured with its box still up.
 */
#include "gui/Screenshots.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMessageBox>
#include <QMdiSubWindow>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>

#include "gui/AgentDialogs.h"
#include "gui/AgentListView.h"
#include "gui/AgentPropertySheet.h"
#include "gui/ChildFrame.h"
#include "gui/EasyOpenDlg.h"
#include "gui/HubScreenshots.h"
#include "gui/LongRunScreenshots.h"
#include "gui/Commands.h"
#include "gui/LogView.h"
#include "gui/MainFrame.h"
#include "gui/QtMessageBoxes.h"
#include "gui/TolvaneApp.h"
#include "session/AgentListDoc.h"
#include "session/GetAgentConfig.h"

namespace {

// A simulated agent, retrieved as "Add" would, with everything taking part.
void AddDemoAgent(CTolvaneApp& app, const std::string& name, const std::string& ip) {
    CAgentListDoc& doc = *app.AgentListDoc();
    auto agent = doc.NewConfig(name, ip, "vemtak", 5000, 3);
    CGetAgentConfig get(name, &agent->config, &app.MasterLog());
    get.Start();
    // Blocks until the retrieval leaves Running; a retrieval that yields no session data keeps the
    // configuration NewConfig made.
    WaitFor([&] { return get.GetResult() != CGetAgentConfig::Running; });
    if (const Session_Data* s = get.GetSessionData()) agent->config = *s;
    // The view takes the agent before the document does, because after std::move the local pointer
    // no longer refers to it.
    app.AgentListView()->InsertAgent(*agent);
    doc.AddAgent(std::move(agent));
    doc.SetModifiedFlag();
    app.AgentListView()->Retitle();
}

// Boxes shown and left up, without waiting for an answer (Ok): the demo
// pictures a refusal with its box. Installed for its lifetime.
class CShownBoxes : public IMessageBoxes {
public:
    explicit CShownBoxes(QWidget* owner) : itsOwner(owner) { SetMessageBoxes(this); }
    ~CShownBoxes() override { SetMessageBoxes(nullptr); }
    // Each call replaces the kept box and destroys the previous one. The answer is Ok whatever
    // buttons were asked for, so the caller goes on as if the operator had acknowledged.
    BoxAnswer Show(const std::string& text, const std::string& caption, BoxIcon icon, BoxButtons buttons) override {
        auto box = std::make_unique<QMessageBox>(CQtMessageBoxes::QtIcon(icon),
                                                 QString::fromStdString(caption.empty() ? "Veltrax" : caption),
                                                 QString::fromStdString(text), CQtMessageBoxes::QtButtons(buttons),
                                                 itsOwner);
        box->setTextFormat(Qt::PlainText);
        CQtMessageBoxes::FitCaption(*box);
        box->show();
        itsLast = std::move(box);
        return BoxAnswer::Ok;
    }
    QWidget* Last() const { return itsLast.get(); }

private:
    QWidget* itsOwner;
    std::unique_ptr<QMessageBox> itsLast;
};

// Keys as typed, one event per character: the field's own checks see each.
void Type(QWidget* w, const char* text) {
    for (const char* c = text; *c; ++c) {
        // The key code is offset from Qt::Key_0 by the character's distance from '0', so '3' gives
        // Key_3; sendEvent delivers each press and release synchronously.
        const int key = Qt::Key_0 + (*c - '0');
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(*c)));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(QChar(*c)));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

}  // namespace

int RunScreenshots(const QString& dirArg) {
    // Made absolute before the chdir below, so a relative DIR still names a place under the
    // caller's directory.
    const QString dir = QDir(dirArg).absolutePath();
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "veltrax: cannot create %s\n", dir.toLocal8Bit().constData());
        return 1;
    }
    // Whatever the application writes while running lands in this fresh directory, which is
    // removed when work goes out of scope.
    QTemporaryDir work;
    if (!work.isValid() || chdir(work.path().toLocal8Bit().constData()) != 0) return 1;

    // Each shot's result is and-ed in: one failure still lets the rest run, but makes the exit
    // status 1.
    bool ok = true;
    {
        // Boxes are answered without showing (Yes, OK): nobody is there.
        CTolvaneApp app(false);
        if (!app.InitInstance({})) return 1;
        CMainFrame* main = app.MainFrame();
        main->resize(1024, 768);
        ok &= SaveShot(main, dir, "main_window_empty_agent_list");

        AddDemoAgent(app, "alpha", "1.1.1.1");
        AddDemoAgent(app, "zeta", "1.1.1.2");
        app.AgentListView()->itsAgentTree->expandAll();
        ok &= SaveShot(main, dir, "agent_list");

        {
            CAddAgentDlg add(main);
            add.itsName = "core";
            add.itsIpAddress = "1.1.1.3";
            add.show();
            ok &= SaveShot(&add, dir, "dialog_add_agent");
        }
        {
            // Every page of "Agent Configuration" for the simulated hub,
            // whose slots 1 and 5 take part.
            CAgentPropertySheet sheet(*app.AgentListDoc()->GetAgent(0), nullptr, main);
            sheet.show();
            const char* const pages[] = {"property_sheet_agent_page", "property_sheet_settings_page",
                                         "property_sheet_participants_page", "property_sheet_slot_1_page"};
            // Bounded by both the name table and the sheet's real tab count, so a sheet with fewer
            // tabs takes fewer shots and pages[i] never runs past its four names.
            for (int i = 0; i < 4 && i < sheet.itsTabs->count(); ++i) {
                sheet.itsTabs->setCurrentIndex(i);
                ok &= SaveShot(&sheet, dir, pages[i]);
            }
            // 365 typed into the purge field stays 365, and OK refuses it
            // with the field's range.
            sheet.itsTabs->setCurrentIndex(1);
            QSpinBox* purge = sheet.itsMetricsPage->Field(SettingsField::PurgeInterval);
            purge->setFocus();
            // Selecting first makes the typed digits replace the current value instead of being
            // appended to it.
            purge->selectAll();
            Type(purge, "365");
            {
                CShownBoxes shown(&sheet);
                // accept runs the sheet's checks; CShownBoxes shows their refusal box and leaves
                // it up, and Last hands that box to the shot.
                sheet.accept();
                ok &= SaveShotWithBox(&sheet, shown.Last(), dir, "property_sheet_settings_refusing_365", purge);
            }
            sheet.reject();
        }
        {
            std::unique_ptr<QDialog> about = CreateAboutDlg(main);
            about->show();
            ok &= SaveShot(about.get(), dir, "dialog_about");
        }
        {
            CAgentsDlg select(app.AgentListDoc(), main);
            select.show();
            ok &= SaveShot(&select, dir, "dialog_select_agent");
        }
        {
            CGetAgentConfigDlg wait("core", &app.AgentListDoc()->GetAgent(0)->config, nullptr, main);
            wait.show();
            ok &= SaveShot(&wait, dir, "dialog_please_wait");
        }

        ok &= ShootHubWindows(app, dir);
        ok &= ShootLongRunWindows(app, dir);
        // Brings each visible MDI child back to its normal size after the hub and long-run shots,
        // so the dialogs that follow are pictured over an ordinary layout.
        for (QMdiSubWindow* w : main->MdiClient()->subWindowList())
            if (w->isVisible()) w->showNormal();
        {
            CEasyOpenDlg open(main);
            open.show();
            ok &= SaveShot(&open, dir, "dialog_open_session");
        }

        app.OnViewApplicationLog();
        if (app.m_logView && app.m_logView->topLevelItemCount() > 0) app.m_logView->expandItem(app.m_logView->topLevelItem(0));
        ok &= SaveShot(main, dir, "master_log");
        if (app.m_logView) {
            // The master log as File > Print Preview shows it, on the
            // default printer's resolution.
            for (int i = 0; i < app.m_logView->topLevelItemCount(); ++i)
                app.m_logView->expandItem(app.m_logView->topLevelItem(i));
            QPrinter printer;
            QPrintPreviewDialog preview(&printer, main);
            // The log view is the connection's context, so the lambda is dropped if that view is
            // destroyed; each repaint of the preview prints the log anew.
            QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, app.m_logView,
                             [&app](QPrinter* p) { app.m_logView->Print(p); });
            preview.resize(900, 1000);
            preview.show();
            // Fitted after the resize and show, so the page fills the 900-pixel-wide dialog.
            if (auto* page = preview.findChild<QPrintPreviewWidget*>()) page->fitToWidth();
            ok &= SaveShot(&preview, dir, "log_print_preview");
        }
        {
            CLogLevelDlg level(app.MasterLog().GetDiscardLevel(), main);
            level.show();
            ok &= SaveShot(&level, dir, "dialog_logging_level");
        }
        main->Dispatch(ID_WINDOW_TILE_HORZ);
        ok &= SaveShot(main, dir, "windows_tiled");
        // Ends every hub session and waits for its worker before the app is destroyed at the close
        // of this block.
        app.CloseAllDocuments();
    }
    // Leaves the temporary directory before work removes it.
    if (chdir("/") != 0) return 1;
    return ok ? 0 : 1;
}
