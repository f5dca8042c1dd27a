// Tooltips that depend on the point of a self-drawn widget (the hub view,
// the load history chart): one text per area, none elsewhere.
#pragma once
#include <QPoint>
#include <functional>
#include <string>

class QEvent;
class QWidget;

// Answers `event` when it is a tooltip request of `w`: shows the text
// `tipAt` gives for the point under the mouse, or hides any tooltip where
// it gives "". False for every other event, which the caller passes on.
bool AnswerToolTip(QWidget* w, QEvent* event, const std::function<std::string(QPoint)>& tipAt);
