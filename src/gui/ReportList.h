// The report lists of the move dialogs: fixed columns with their titles,
// widths and alignments, one row per move, no tree decoration.
#pragma once
#include <QStringList>
#include <Qt>
#include <span>

class QTreeWidget;
class QTreeWidgetItem;

struct ReportColumn {
    const char* title;
    int width;
    Qt::Alignment align;
};

// Gives `list` the columns, in a fixed order and width.
void SetUpReportList(QTreeWidget* list, std::span<const ReportColumn> columns);

// Appends a row: each text aligned as its column (texts beyond the columns
// are dropped).
QTreeWidgetItem* AddReportRow(QTreeWidget* list, std::span<const ReportColumn> columns, const QStringList& texts);
