// The hit list's rows as a table model over the hit records: seven
// columns, an icon per kind, the merge of answered requests (a new target
// on top, a repeat hit updates its row where it is) and the column sorts.
#pragma once

#include "server/core/hit_records.h"
#include "shell/hit_icons.h"

#include <QAbstractTableModel>

#include <array>
#include <memory>
#include <vector>

class CRequest;

class HitListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit HitListModel(QObject* parent = nullptr);

    // Merges the answered requests, oldest first. A repeat hit is one hash
    // lookup, however many rows there are.
    void AddRequests(const std::vector<std::shared_ptr<CRequest>>& requests);
    void AddHit(CHitDoc hit);
    // The "Clear View" command: no rows; the next hit on any target starts anew.
    void Clear();
    // The most rows kept (the "MaxHitRecords" setting); the rows hit least
    // recently go first.
    void SetLimit(size_t limit);
    const CHitDoc& Record(int row) const { return records_.row(static_cast<size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    // Sorts the rows once in the column's own order (the order argument is
    // not used: each column has one order). Later hits still go on top.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void MakeRoomFor(size_t newRows);

    HitRecords records_;
    std::array<QIcon, kHitKindIconCount> icons_;
};
