// Entry widgets of the agent dialogs, named so that tests and the
// screenshot demo find them, and the check of their number fields.
#pragma once
#include <QLineEdit>
#include <QSpinBox>
#include <initializer_list>
#include <utility>

// A number field that keeps what is typed. A plain spin box drops the
// keystroke that takes its text past the maximum (365 typed into a field
// of 0 to 255 shows 36) and puts a text out of range back to its previous
// value when it loses the focus: the value stored would then be one the
// operator never typed. Here any run of digits stays as typed, on focus
// loss, on Enter and when its page is hidden or shown again; the dialog's check reads the
// text (CheckNumberFields) and refuses a value out of range with its range.
// value() is the last value within range.
class CNumberField : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    QValidator::State validate(QString& text, int& pos) const override;

protected:
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool Acceptable() const;
};

QLineEdit* Edit(QWidget* parent, int maxLength, const char* name);
// A CNumberField of the range.
QSpinBox* Spin(QWidget* parent, int low, int high, const char* name);

// Reads each field's text as a whole number within the field's range into
// its int, in order. The first that is none is refused with a box ("Please
// enter an integer between 1 and 20.") and returned; null when all are read.
QSpinBox* CheckNumberFields(std::initializer_list<std::pair<QSpinBox*, int*>> fields);
