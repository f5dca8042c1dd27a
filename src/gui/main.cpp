// veltrax: the desktop front end. Run it where "Agents.cfg" lives, or
// name that directory with --dir.
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <cerrno>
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
        "Works in the current directory, where Agents.cfg lives, or in --dir.\n"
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
    QCommandLineOption dirOption("dir", "Work in <DIR> (Agents.cfg, data files, logs) instead of the current directory.",
                                 "DIR");
    parser.addOption(dirOption);
    parser.addPositionalArgument("file", "A data file (.dat) or a log file (.log) to open.", "[file]");
    parser.process(*qapp);

    if (parser.isSet(shots)) return RunScreenshots(parser.value(shots));

    QStringList files;
    for (const QString& f : parser.positionalArguments()) {
        if (!f.endsWith(".dat") && !f.endsWith(".log")) {
            std::fprintf(stderr, "veltrax: %s: not a data file (.dat) or log file (.log)\n",
                         f.toLocal8Bit().constData());
            return 2;
        }
        // Named from where the program was started, whatever --dir says.
        files << (parser.isSet(dirOption) ? QFileInfo(f).absoluteFilePath() : f);
    }
    if (parser.isSet(dirOption)) {
        const QByteArray dir = parser.value(dirOption).toLocal8Bit();
        if (::chdir(dir.constData()) != 0) {
            std::fprintf(stderr, "veltrax: --dir %s: %s\n", dir.constData(), std::strerror(errno));
            return 2;
        }
    }

    CTolvaneApp app;
    if (!app.InitInstance(files)) return 1;
    return QCoreApplication::exec();
}
