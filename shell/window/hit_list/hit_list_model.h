// The hit list's rows as a table model over the document's hit records:
// seven columns and an icon per kind. The records merge and bound the rows;
// the model passes each change on to the views as it happens.
#pragma once

#include "server/core/hit_records.h"
#include "shell/window/hit_list/hit_icons.h"

#include <QAbstractTableModel>

#include <array>

class HitListModel : public QAbstractTableModel, private HitRecordsObserver {
    Q_OBJECT

public:
    explicit HitListModel(HitRecords& records, QObject* parent = nullptr);
    ~HitListModel() override;

    const HitRecord& Record(int row) const { return records_.row(static_cast<size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    // Sorts the rows once in the column's own order (the order argument is
    // not used: each column has one order). Later hits still go on top.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void BeginInsertTop(size_t count) override;
    void EndInsert() override;
    void BeginRemove(size_t row) override;
    void EndRemove() override;
    void RowsChanged(size_t first, size_t last) override;
    void BeginReset() override;
    void EndReset() override;
    void BeginReorder() override;
    void EndReorder(const std::vector<size_t>& newRowOf) override;

    HitRecords& records_;
    std::array<QIcon, kHitKindIconCount> icons_;
};
