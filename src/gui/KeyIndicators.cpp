#include "gui/KeyIndicators.h"

#include <dlfcn.h>

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QStatusBar>
#include <cstdlib>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define VX_HAVE_XCB 1
#endif

namespace {

QLabel* NewPane(QStatusBar* bar, const char* name) {
    auto* pane = new QLabel(bar);
    pane->setObjectName(QString("indicator%1").arg(name));
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pane->setAlignment(Qt::AlignCenter);
    // Sized for its name, so that a lock going on or off moves nothing.
    pane->setText(name);
    pane->setFixedWidth(pane->sizeHint().width() + 4);
    pane->setProperty("indicator", QString(name));
    pane->clear();
    bar->addPermanentWidget(pane);
    return pane;
}

void ShowPane(QLabel* pane, bool on) { pane->setText(on ? pane->property("indicator").toString() : QString()); }

}  // namespace

std::optional<KeyLocks> ReadKeyLocks() {
#ifdef VX_HAVE_XCB
    if (QGuiApplication::platformName() != "xcb") return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return std::nullopt;
    // The X library is already loaded by the platform plugin; it is looked
    // up rather than linked, so that veltrax runs where X is not installed.
    using Request = xcb_get_keyboard_control_cookie_t (*)(xcb_connection_t*);
    using Reply = xcb_get_keyboard_control_reply_t* (*)(xcb_connection_t*, xcb_get_keyboard_control_cookie_t,
                                                        xcb_generic_error_t**);
    static void* const library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    static const auto request =
        library ? reinterpret_cast<Request>(dlsym(library, "xcb_get_keyboard_control")) : nullptr;
    static const auto reply =
        library ? reinterpret_cast<Reply>(dlsym(library, "xcb_get_keyboard_control_reply")) : nullptr;
    if (!request || !reply) return std::nullopt;
    xcb_get_keyboard_control_reply_t* answer = reply(connection, request(connection), nullptr);
    if (!answer) return std::nullopt;
    // The server's keyboard lights: 1 Caps Lock, 2 Num Lock, 3 Scroll Lock.
    const uint32_t leds = answer->led_mask;
    std::free(answer);
    return KeyLocks{(leds & 1u) != 0, (leds & 2u) != 0, (leds & 4u) != 0};
#else
    return std::nullopt;
#endif
}

CKeyIndicators::CKeyIndicators(QStatusBar* bar)
    : QObject(bar), itsCaps(NewPane(bar, "CAP")), itsNum(NewPane(bar, "NUM")), itsScroll(NewPane(bar, "SCRL")) {
    // A lock changes with a key, ours or, while another program has the
    // keyboard, one seen again when we get it back.
    if (qApp) qApp->installEventFilter(this);
    Refresh();
}

void CKeyIndicators::Refresh() { Show(ReadKeyLocks()); }

void CKeyIndicators::Show(const std::optional<KeyLocks>& locks) {
    const KeyLocks shown = locks.value_or(KeyLocks{});
    ShowPane(itsCaps, shown.caps);
    ShowPane(itsNum, shown.num);
    ShowPane(itsScroll, shown.scroll);
}

bool CKeyIndicators::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Every key reaches the filter once per widget it passes through;
        // the window it was sent to stands for all of them.
        if (watched->isWindowType()) Refresh();
        break;
    case QEvent::ApplicationActivate: Refresh(); break;
    default: break;
    }
    return false;
}
