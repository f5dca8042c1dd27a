// Placement shared by the move dialogs: opened 10 pixels right of and 80
// below their parent window's top-left corner, and a list with a column of
// buttons that follow the client area when the operator resizes them.
#pragma once
#include <initializer_list>

class QWidget;

// Moves and sizes `dialog` (client area `width` x `height`) next to its
// parent; without a parent, next to the screen's origin.
void PlaceBesideParent(QWidget* dialog, int width, int height);

// Lays out `list` and `buttons` (top to bottom) in `dialog`'s client area.
void LayOutListAndButtons(QWidget* dialog, QWidget* list, std::initializer_list<QWidget*> buttons);
