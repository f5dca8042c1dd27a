/*
 * Orders list entries by an optional key and otherwise in natural text order, and keeps the key
 * through copies.
 */
#include "gui/ListItems.h"

#include "session/NaturalOrder.h"

CListItem::CListItem(const QString& text, QString key)
    : QListWidgetItem(text, nullptr, QListWidgetItem::UserType), itsKey(std::move(key)) {}

bool CListItem::operator<(const QListWidgetItem& other) const {
    const auto* keyed = dynamic_cast<const CListItem*>(&other);
    // Keys decide only between two CListItems whose keys are both non-empty and differ; otherwise
    // the text decides.
    if (keyed && !itsKey.isEmpty() && !keyed->itsKey.isEmpty() && itsKey != keyed->itsKey)
        return itsKey < keyed->itsKey;
    return NaturalLess(text().toStdString(), other.text().toStdString());
}

// The copy keeps the key, so clones sort the same way.
QListWidgetItem* CListItem::clone() const { return new CListItem(*this); }
