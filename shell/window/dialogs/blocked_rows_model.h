// The blocked addresses as the IP Blocking dialog lists them: the address,
// and the name it resolves to. Names are looked up in the background
// (QHostInfo), so the dialog and the server never wait for a name server;
// until an answer comes, and when there is none, the entry's own name shows.
#pragma once

#include "server/core/block_entry.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

class BlockedRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kAddressColumn, kNameColumn, kColumnCount };

    explicit BlockedRowsModel(BlockEntries entries, QObject* parent = nullptr);

    const BlockEntries& entries() const { return entries_; }
    BlockEntry& entry(int row) { return entries_.at(size_t(row)); }
    BlockEntries& entries() { return entries_; }
    // Call after entries were added at the end of, or removed from, the list.
    void Reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void LookUpNames();

    BlockEntries entries_;
    QHash<QString, QString> resolved_;  // address -> host name; empty while asked or unknown
};
