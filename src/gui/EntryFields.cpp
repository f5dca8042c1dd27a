/*
 * Number entry fields that keep whatever digits were typed. CNumberField widens the spin box's
 * check to any short run of digits. While the text is out of range, it skips the spin box's own
 * handling of focus loss, Enter, hide and show, so the text is never put back. Spin makes such a
 * field. CheckNumberFields reads each field's clean text through CheckNumberField, shows a refusal
 * in a message box and returns the first field refused.
 */
#include "gui/EntryFields.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>

#include "platform/MessageBox.h"
#include "session/AgentSheetPages.h"

QValidator::State CNumberField::validate(QString& text, int& pos) const {
    const QValidator::State state = QSpinBox::validate(text, pos);
    // Only a text the spin box refuses is widened; an in-range or partial text keeps the spin
    // box's own answer.
    if (state != QValidator::Invalid) return state;
    // More digits than an int holds are no number the check could read.
    static const QRegularExpression digits(QStringLiteral("^\\s*[+-]?\\d{1,9}\\s*$"));
    // Intermediate keeps the text in the editor without making it the value: "365" in a field of 0
    // to 255 stays as typed, while a tenth digit is Invalid and its keystroke is dropped.
    return digits.match(text).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}

void CNumberField::focusOutEvent(QFocusEvent* e) {
    if (Acceptable()) {
        QSpinBox::focusOutEvent(e);
        return;
    }
    // With an out-of-range text the line edit still gets its focus-out, but QSpinBox's handler,
    // which would correct the text, is skipped.
    QCoreApplication::sendEvent(lineEdit(), static_cast<QEvent*>(e));
    QWidget::focusOutEvent(e);
}

// Enter goes on to the dialog's OK without correcting the text first.
void CNumberField::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !Acceptable()) {
        e->ignore();
        return;
    }
    QSpinBox::keyPressEvent(e);
}

void CNumberField::hideEvent(QHideEvent* e) {
    if (Acceptable()) QSpinBox::hideEvent(e);
    else QWidget::hideEvent(e);
}

// A refused page shown again still holds what was typed.
void CNumberField::showEvent(QShowEvent* e) {
    if (Acceptable()) QSpinBox::showEvent(e);
    else QWidget::showEvent(e);
}

bool CNumberField::Acceptable() const {
    QString text = lineEdit()->text();
    int pos = 0;
    // Asks the spin box's own check, not the widened validate above, so a run of digits out of
    // range is not Acceptable.
    return QSpinBox::validate(text, pos) == QValidator::Acceptable;
}

QLineEdit* Edit(QWidget* parent, int maxLength, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setMaxLength(maxLength);
    e->setObjectName(name);
    return e;
}

QSpinBox* Spin(QWidget* parent, int low, int high, const char* name) {
    auto* s = new CNumberField(parent);
    s->setRange(low, high);
    s->setObjectName(name);
    return s;
}

QSpinBox* CheckNumberFields(std::initializer_list<std::pair<QSpinBox*, int*>> fields) {
    for (auto [field, value] : fields) {
        const std::string refusal =
            CheckNumberField(field->cleanText().toStdString(), {field->minimum(), field->maximum()}, value);
        // The loop stops at the first refusal, so the fields after it are not read and their ints
        // keep their old values.
        if (!refusal.empty()) {
            VxMessageBox(refusal, "", BoxIcon::Exclamation, BoxButtons::Ok);
            return field;
        }
    }
    return nullptr;
}
