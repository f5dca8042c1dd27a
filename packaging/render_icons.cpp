// Draws the application icon for the desktop's menu: one PNG per size of
// the hicolor theme, DIR/NxN/apps/veltrax.png, from the same drawing the
// windows use. Runs at build time, without a display.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "gui/Icons.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vx-render-icons DIR SIZE...\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString sub = QString("%1/%2x%2/apps").arg(dir).arg(size);
        if (size < 16 || size > 1024 || !QDir().mkpath(sub) ||
            !DrawApplicationIcon(size).save(sub + "/veltrax.png", "PNG")) {
            std::fprintf(stderr, "vx-render-icons: cannot write the %s-pixel icon in %s\n", argv[i],
                         argv[1]);
            return 1;
        }
    }
    return 0;
}
