// veltrax: the desktop front end. Run it where "Agents.cfg" lives.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <cstring>
#include <memory>

#include "gui/Screenshots.h"
#include "gui/TolvaneApp.h"
#include "model/version.h"

int main(int argc, char** argv) {
    // --help and --version need no display.
    bool textOnly = false;
    for (int i = 1; i < argc; ++i)
        for (const char* opt : {"--help", "-h", "--help-all", "--version", "-v"})
            if (std::strcmp(argv[i], opt) == 0) textOnly = true;
    std::unique_ptr<QCoreApplication> qapp;
    if (textOnly) qapp = std::make_unique<QCoreApplication>(argc, argv);
    else qapp = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName("Veltrax");
    // The About box's version, with the build it came from.
    QCoreApplication::setApplicationVersion(ProductVersionLine());

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromStdString(
        "Balances the traffic of a hub's backplane segments.\n"
        "Works in the current directory, where Agents.cfg lives.\n"
        "Environment: VX_DOCDIR (directory of Veltrax.html), VX_LOG_DIRECTORY (log files).\n"
        "Help document: $VX_DOCDIR/Veltrax.html, else doc/Veltrax.html here, else " +
        InstalledDocDir() + "/Veltrax.html."));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption shots("screenshots",
                             "Run a scripted demo in a fresh directory and write a PNG of each "
                             "window and dialog to <DIR>.",
                             "DIR");
    parser.addOption(shots);
    parser.addPositionalArgument("file", "A data file (.dat) or a log file (.log) to open.", "[file]");
    parser.process(*qapp);

    if (parser.isSet(shots)) return RunScreenshots(parser.value(shots));

    for (const QString& f : parser.positionalArguments())
        if (!f.endsWith(".dat") && !f.endsWith(".log")) {
            std::fprintf(stderr, "veltrax: %s: not a data file (.dat) or log file (.log)\n",
                         f.toLocal8Bit().constData());
            return 2;
        }

    CTolvaneApp app;
    if (!app.InitInstance(parser.positionalArguments())) return 1;
    return QCoreApplication::exec();
}
