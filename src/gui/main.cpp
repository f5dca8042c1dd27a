// veltrax: the desktop front end. Run it where "Agents.cfg" lives, or
// name that directory with --dir.
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "gui/Screenshots.h"
#include "gui/TolvaneApp.h"
#include "model/version.h"

namespace {

bool Unset(const char* name) {
    const char* v = std::getenv(name);
    return !v || !*v;
}

// Whether the window system the platform plugin will pick has nowhere to
// connect: the plugin then aborts the process (status 134) before main can
// say anything. Only the plugins that need a display server are judged;
// "offscreen", "vnc" and the rest are left to Qt.
bool NoDisplayFor(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0) return false;
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    const std::string platform = qpa ? qpa : "";
    if (platform.empty()) return Unset("DISPLAY") && Unset("WAYLAND_DISPLAY");
    // "xcb;wayland": the first that connects wins; "xcb:opts" carries options.
    bool judged = false, reachable = false;
    std::string rest = platform + ";";
    for (size_t end; (end = rest.find(';')) != std::string::npos; rest.erase(0, end + 1)) {
        const std::string name = rest.substr(0, std::min(end, rest.find(':')));
        if (name == "xcb") judged = true, reachable = reachable || !Unset("DISPLAY");
        else if (name.rfind("wayland", 0) == 0) judged = true, reachable = reachable || !Unset("WAYLAND_DISPLAY");
        else return false;
    }
    return judged && !reachable;
}

}  // namespace

int main(int argc, char** argv) {
    // --help and --version need no display.
    bool textOnly = false;
    for (int i = 1; i < argc; ++i)
        for (const char* opt : {"--help", "-h", "--help-all", "--version", "-v"})
            if (std::strcmp(argv[i], opt) == 0) textOnly = true;
    if (!textOnly && NoDisplayFor(argc, argv)) {
        std::fprintf(stderr, "veltrax: no display: set DISPLAY, or QT_QPA_PLATFORM=offscreen\n");
        return 1;
    }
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
        "Needs a display (DISPLAY, WAYLAND_DISPLAY) or QT_QPA_PLATFORM=offscreen; without one it ends with "
        "status 1.\n"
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
