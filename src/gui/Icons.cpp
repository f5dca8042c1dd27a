/*
 * Draws every icon at run time with QPainter on transparent pixmaps. State and SNMP icons go
 * through one cache per icon family, keyed by kind and size, so a repeated request copies a stored
 * pixmap. The application and tool bar icons are painted anew on each call. Small helpers draw the
 * shared pieces: a rounded frame, the three-box chassis and an arrow with a head. SnmpIconFor
 * turns a worker's SNMP event into the icon to show.
 */
#include "gui/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <map>
#include <utility>

#include "gui/Commands.h"
#include "worker/report.h"

namespace {

// Inset by 1.5 so the 1-pixel pen stays inside the pixmap; the corner radius is an eighth of the
// size, 4 at 32.
void Frame(QPainter& p, int s, QColor fill) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(1.5, 1.5, s - 3, s - 3), s / 8.0, s / 8.0);
}

// The three-box chassis mark of the application and of idle windows.
void Chassis(QPainter& p, int s, QColor segments) {
    p.setPen(QPen(Qt::black, 1));
    // Three boxes stacked at steps of 0.22*s, each 0.6*s wide and 0.16*s tall, and only the middle
    // one takes the given colour. At s = 32 their tops are at 5.76, 12.8 and 19.84.
    for (int i = 0; i < 3; ++i) {
        p.setBrush(i == 1 ? segments : QColor(220, 220, 220));
        p.drawRect(QRectF(s * 0.2, s * (0.18 + 0.22 * i), s * 0.6, s * 0.16));
    }
}

void Arrow(QPainter& p, QPointF from, QPointF to, QColor c) {
    p.setPen(QPen(c, 2));
    p.drawLine(from, to);
    // The head comes from the reversed line, tip to tail, cut to length 5 and turned 30 degrees
    // each way, so both barbs start at the tip.
    QLineF l(to, from);
    QLineF a = l;
    a.setLength(5);
    a.setAngle(l.angle() + 30);
    QLineF b = l;
    b.setLength(5);
    b.setAngle(l.angle() - 30);
    p.drawLine(a);
    p.drawLine(b);
}

// Draws through `paint` once per kind and size (one cache per icon family).
template <typename Icon>
QPixmap Cached(Icon which, int size, void (*paint)(QPainter&, Icon, int)) {
    // Each template instantiation has its own static map, so HubStateIcon and SnmpIcon values that
    // cast to the same integer do not collide.
    static std::map<std::pair<int, int>, QPixmap> cache;
    const auto key = std::make_pair(static_cast<int>(which), size);
    auto it = cache.find(key);
    if (it == cache.end()) {
        // The painter is ended before the pixmap is stored, so the cached copy holds the finished
        // drawing.
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p, which, size);
        p.end();
        it = cache.emplace(key, pm).first;
    }
    // QPixmap shares its data, so returning by value copies little.
    return it->second;
}

void PaintStateIcon(QPainter& p, HubStateIcon which, int s) {
    // Every kind whose value lies between ActiveIdle and ActiveMoving inclusive counts as active;
    // all others take the passive colour.
    const bool active = which >= HubStateIcon::ActiveIdle && which <= HubStateIcon::ActiveMoving;
    const QColor mode = active ? QColor(255, 0, 255) : QColor(0, 160, 0);
    switch (which) {
    // Old data uses fixed greys whatever the mode.
    case HubStateIcon::OldData:
        Frame(p, s, QColor(127, 127, 127));
        Chassis(p, s, QColor(200, 200, 200));
        break;
    case HubStateIcon::PassiveIdle:
    case HubStateIcon::ActiveIdle:
        Frame(p, s, QColor(240, 240, 240));
        Chassis(p, s, mode);
        break;
    case HubStateIcon::PassivePollingSession:
    case HubStateIcon::ActivePollingSession:
        Frame(p, s, QColor(255, 255, 200));
        Chassis(p, s, mode);
        p.setPen(QPen(Qt::blue, 2));
        // Polling the session adds a ring in the lower right corner.
        p.drawEllipse(QRectF(s * 0.55, s * 0.55, s * 0.35, s * 0.35));
        break;
    case HubStateIcon::PassiveWaiting:
    case HubStateIcon::ActiveWaiting:
        Frame(p, s, QColor(240, 240, 240));
        p.setPen(QPen(mode, 2));
        // Waiting draws a clock face whose hands point up and to the right.
        p.drawEllipse(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6));
        p.drawLine(QPointF(s / 2.0, s / 2.0), QPointF(s / 2.0, s * 0.28));
        p.drawLine(QPointF(s / 2.0, s / 2.0), QPointF(s * 0.68, s / 2.0));
        break;
    case HubStateIcon::PassivePollingLoad:
    case HubStateIcon::ActivePollingLoad:
        Frame(p, s, QColor(255, 255, 200));
        p.setPen(Qt::NoPen);
        p.setBrush(mode);
        // Three bars each 0.15*s taller than the last, all ending at 0.7*s: at s = 32 their
        // heights are 4.8, 9.6 and 14.4.
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(s * (0.22 + 0.2 * i), s * (0.7 - 0.15 * (i + 1)), s * 0.14, s * 0.15 * (i + 1)));
        break;
    case HubStateIcon::ActiveMoving:
        Frame(p, s, QColor(255, 230, 255));
        Arrow(p, QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5), mode);
        break;
    }
}

void PaintSnmpIcon(QPainter& p, SnmpIcon which, int s) {
    switch (which) {
    case SnmpIcon::Idle:
        Frame(p, s, QColor(220, 220, 220));
        break;
    case SnmpIcon::Send:
        Frame(p, s, QColor(200, 255, 200));
        Arrow(p, QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5), Qt::darkGreen);
        break;
    case SnmpIcon::Timeout:
        Frame(p, s, QColor(255, 200, 200));
        p.setPen(QPen(Qt::red, 3));
        p.drawLine(QPointF(s * 0.3, s * 0.3), QPointF(s * 0.7, s * 0.7));
        p.drawLine(QPointF(s * 0.7, s * 0.3), QPointF(s * 0.3, s * 0.7));
        break;
    case SnmpIcon::Retry:
        Frame(p, s, QColor(255, 240, 180));
        p.setPen(QPen(QColor(200, 120, 0), 2));
        // Qt arc angles are in sixteenths of a degree: this starts at 30 degrees and spans 300,
        // leaving a 60-degree gap.
        p.drawArc(QRectF(s * 0.25, s * 0.25, s * 0.5, s * 0.5), 30 * 16, 300 * 16);
        break;
    }
}

}  // namespace

QPixmap DrawStateIcon(HubStateIcon which, int size) { return Cached(which, size, PaintStateIcon); }

QPixmap DrawSnmpIcon(SnmpIcon which, int size) { return Cached(which, size, PaintSnmpIcon); }

std::optional<SnmpIcon> SnmpIconFor(int event, int retry) {
    switch (event) {
    // A retry count of 0 marks the first send; any other count shows the retry icon.
    case SNMP_EVENT_SEND: return retry == 0 ? SnmpIcon::Send : SnmpIcon::Retry;
    case SNMP_EVENT_TIMEOUT: return SnmpIcon::Timeout;
    // A reply brings the icon back to idle.
    case SNMP_EVENT_RECV: return SnmpIcon::Idle;
    default: return std::nullopt;
    }
}

// Not cached: each call paints a new pixmap.
QPixmap DrawApplicationIcon(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    Frame(p, size, QColor(0, 0, 160));
    Chassis(p, size, QColor(0, 255, 0));
    p.end();
    return pm;
}

QIcon ApplicationIcon() {
    QIcon icon;
    // Three sizes in one QIcon, so Qt can pick the nearest size for each use.
    for (int s : {16, 32, 48}) icon.addPixmap(DrawApplicationIcon(s));
    return icon;
}

QIcon ToolBarIcon(uint32_t command) {
    QPixmap pm(16, 15);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0, 0, 0);
    p.setPen(QPen(ink, 1));
    // Filled triangle 5 wide between y 3 and 12, pointing right from x or left toward x. For
    // example, tri(true, 5) spans x 5 to 10 with its tip at (10, 7.5).
    auto tri = [&](bool right, qreal x) {
        QPolygonF t;
        if (right) t << QPointF(x, 3) << QPointF(x + 5, 7.5) << QPointF(x, 12);
        else t << QPointF(x + 5, 3) << QPointF(x, 7.5) << QPointF(x + 5, 12);
        // Fills with the ink colour, whatever brush was set before the call.
        p.setBrush(ink);
        p.drawPolygon(t);
    };
    switch (command) {
    case ID_VIEW_AGENT_LIST:
        for (int i = 0; i < 3; ++i) p.drawLine(3, 3 + 4 * i, 13, 3 + 4 * i);
        break;
    case ID_FILE_NEW: p.drawRect(4, 1, 8, 12); break;
    case ID_FILE_OPEN:
        p.setBrush(QColor(255, 220, 100));
        p.drawRect(2, 5, 12, 8);
        break;
    case ID_FILE_SAVE_AS:
        p.drawRect(2, 2, 9, 11);
        Arrow(p, QPointF(8, 8), QPointF(15, 8), Qt::darkBlue);
        break;
    case ID_EDIT_CUT:
        p.drawEllipse(3, 9, 4, 4);
        p.drawEllipse(9, 9, 4, 4);
        p.drawLine(5, 9, 11, 1);
        p.drawLine(11, 9, 5, 1);
        break;
    case ID_EDIT_COPY:
        p.drawRect(2, 1, 7, 9);
        p.setBrush(Qt::white);
        p.drawRect(6, 4, 7, 9);
        break;
    case ID_EDIT_PASTE:
        p.setBrush(QColor(200, 160, 100));
        p.drawRect(2, 2, 10, 11);
        p.setBrush(Qt::white);
        p.drawRect(7, 6, 7, 8);
        break;
    case ID_FILE_PRINT:
        p.drawRect(3, 1, 10, 5);
        p.setBrush(QColor(180, 180, 180));
        p.drawRect(1, 6, 14, 6);
        break;
    case ID_APP_ABOUT:
        p.setBrush(QColor(255, 255, 180));
        p.drawEllipse(1, 0, 14, 14);
        p.drawText(QRect(1, 0, 14, 14), Qt::AlignCenter, "?");
        break;
    case ID_GO: p.setBrush(Qt::darkGreen); tri(true, 5); break;
    case ID_STOP: p.setBrush(Qt::darkRed); p.drawRect(4, 3, 8, 9); break;
    case ID_STEP: tri(true, 4); p.drawLine(11, 3, 11, 12); break;
    case ID_INTERRUPT:
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(3, 3, 12, 12);
        p.drawLine(12, 3, 3, 12);
        break;
    case ID_PASSIVE: p.drawText(QRect(0, 0, 16, 15), Qt::AlignCenter, "P"); break;
    case ID_CONFIRM: p.drawText(QRect(0, 0, 16, 15), Qt::AlignCenter, "C"); break;
    case ID_ACTIVE: p.drawText(QRect(0, 0, 16, 15), Qt::AlignCenter, "A"); break;
    case ID_OLDEST: p.drawLine(3, 3, 3, 12); tri(false, 5); break;
    case ID_SKIP_BACK: tri(false, 2); tri(false, 8); break;
    case ID_PREVIOUS: tri(false, 5); break;
    case ID_NEXT: tri(true, 6); break;
    case ID_SKIP_FORWARD: tri(true, 3); tri(true, 9); break;
    case ID_LATEST: tri(true, 6); p.drawLine(12, 3, 12, 12); break;
    case ID_RESET_PEAKS:
        p.drawLine(2, 4, 14, 4);
        p.setBrush(Qt::darkGreen);
        p.drawRect(4, 8, 3, 6);
        p.drawRect(9, 6, 3, 8);
        break;
    default: p.drawRect(3, 3, 10, 9); break;
    }
    // The painter must end before the pixmap is wrapped into the icon.
    p.end();
    return QIcon(pm);
}
