// Entries of the sorted lists (segments, ports, agents, dates and times)
// that sort as an operator reads them rather than as text.
#pragma once
#include <QListWidgetItem>
#include <QString>

class CListItem : public QListWidgetItem {
public:
    // Sorted by `key` when both entries have one (a date and time by the
    // moment its "YYYYMMDD_HHMMSS" names), otherwise by text with numbers
    // by value ("Segment 2" before "Segment 10").
    explicit CListItem(const QString& text, QString key = {});
    bool operator<(const QListWidgetItem& other) const override;
    QListWidgetItem* clone() const override;

private:
    QString itsKey;
};
