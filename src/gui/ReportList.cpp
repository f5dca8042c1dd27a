/*
 * Sets up a QTreeWidget as a flat, fixed-column report and appends rows to it. Both functions take
 * the same ReportColumn span, so each row's cells get the alignment of their column's header.
 */
#include "gui/ReportList.h"

#include <QHeaderView>
#include <QTreeWidget>

void SetUpReportList(QTreeWidget* list, std::span<const ReportColumn> columns) {
    const int count = static_cast<int>(columns.size());
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setColumnCount(count);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    QTreeWidgetItem* header = list->headerItem();
    for (int c = 0; c < count; ++c) {
        header->setText(c, columns[c].title);
        header->setTextAlignment(c, columns[c].align | Qt::AlignVCenter);
        list->setColumnWidth(c, columns[c].width);
    }
}

QTreeWidgetItem* AddReportRow(QTreeWidget* list, std::span<const ReportColumn> columns, const QStringList& texts) {
    auto* item = new QTreeWidgetItem(list);
    const int count = static_cast<int>(columns.size());
    // Stops at the shorter of columns and texts, so a short row leaves its trailing cells empty.
    for (int c = 0; c < count && c < texts.size(); ++c) {
        item->setText(c, texts[c]);
        item->setTextAlignment(c, columns[c].align | Qt::AlignVCenter);
    }
    return item;
}
