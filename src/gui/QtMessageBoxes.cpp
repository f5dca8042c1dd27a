#include "gui/QtMessageBoxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QSpacerItem>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdio>

CQtMessageBoxes::CQtMessageBoxes() { SetMessageBoxes(this); }

CQtMessageBoxes::~CQtMessageBoxes() { SetMessageBoxes(nullptr); }

int CQtMessageBoxes::CaptionWidth(const QString& caption, const QFont& font) {
    QFont bold(font);
    bold.setBold(true);
    // Title bars use their own, often larger, face: a fifth to spare, and
    // 160 pixels for the window icon and the three buttons.
    return QFontMetrics(bold).horizontalAdvance(caption) * 6 / 5 + 160;
}

void CQtMessageBoxes::FitCaption(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    grid->addItem(new QSpacerItem(CaptionWidth(box.windowTitle(), box.font()), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

QMessageBox::Icon CQtMessageBoxes::QtIcon(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Stop: return QMessageBox::Critical;
    case BoxIcon::Exclamation: return QMessageBox::Warning;
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons CQtMessageBoxes::QtButtons(BoxButtons buttons) {
    switch (buttons) {
    case BoxButtons::Ok: return QMessageBox::Ok;
    case BoxButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case BoxButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case BoxButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

BoxAnswer CQtMessageBoxes::Show(const std::string& text, const std::string& caption, BoxIcon icon,
                                BoxButtons buttons) {
    // A box belongs to the dialog it speaks for: owned by the main window
    // it would hide that dialog behind the main window while it is up.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = itsOwner;
    QMessageBox box(QtIcon(icon), QString::fromStdString(caption.empty() ? "Veltrax" : caption),
                    QString::fromStdString(text), QtButtons(buttons), owner);
    // Texts are the system's own plain text, never markup.
    box.setTextFormat(Qt::PlainText);
    box.setObjectName("VxMessageBox");
    FitCaption(box);
    const int pressed = box.exec();
    switch (pressed) {
    case QMessageBox::Ok: return BoxAnswer::Ok;
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::No: return BoxAnswer::No;
    default: break;
    }
    // Closed by Esc or the close box.
    return CautiousAnswer(buttons);
}

CStderrMessageBoxes::CStderrMessageBoxes() { SetMessageBoxes(this); }

CStderrMessageBoxes::~CStderrMessageBoxes() { SetMessageBoxes(nullptr); }

BoxAnswer CStderrMessageBoxes::Show(const std::string& text, const std::string& caption, BoxIcon,
                                    BoxButtons buttons) {
    if (caption.empty() || caption == "Veltrax") std::fprintf(stderr, "veltrax: %s\n", text.c_str());
    else std::fprintf(stderr, "veltrax: %s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return CautiousAnswer(buttons);
}

bool HasNoDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform == "offscreen" || platform == "minimal";
}
