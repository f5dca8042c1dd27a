// Entry widgets of the agent dialogs, named so that tests and the
// screenshot demo find them.
#pragma once
#include <QLineEdit>
#include <QSpinBox>

inline QLineEdit* Edit(QWidget* parent, int maxLength, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setMaxLength(maxLength);
    e->setObjectName(name);
    return e;
}

inline QSpinBox* Spin(QWidget* parent, int low, int high, const char* name) {
    auto* s = new QSpinBox(parent);
    s->setRange(low, high);
    s->setObjectName(name);
    return s;
}
