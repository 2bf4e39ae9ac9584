// A list of records over a model, as the site dialogs show them: whole rows
// selected one at a time, no editing in place, the last column filling the
// width, and a name for screen readers.
#pragma once

#include <QHeaderView>
#include <QTreeView>

inline QTreeView* NewRecordList(QAbstractItemModel* model, const QString& accessibleName)
{
    auto* list = new QTreeView;
    list->setAccessibleName(accessibleName);
    list->setModel(model);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setStretchLastSection(true);
    return list;
}
