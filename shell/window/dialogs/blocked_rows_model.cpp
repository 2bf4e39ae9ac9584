/*
 * Serves blocked entries as a two-column table of address and name, and fills in host names as
 * asynchronous lookups answer. Each distinct address is asked about at most once for the model's
 * lifetime. Reload resets every attached view and starts lookups only for addresses not seen
 * before.
 */
#include "shell/window/dialogs/blocked_rows_model.h"

#include <QHostInfo>

BlockedRowsModel::BlockedRowsModel(BlockEntries entries, QObject* parent)
    : QAbstractTableModel(parent), entries_(std::move(entries))
{
    LookUpNames();
}

void BlockedRowsModel::Reload()
{
    // Nothing changes between begin and end: the entries were already edited in place through
    // entries(), so views just re-read every row.
    beginResetModel();
    endResetModel();
    LookUpNames();
}

void BlockedRowsModel::LookUpNames()
{
    for (const BlockEntry& entry : entries_) {
        QString address = QString::fromStdString(entry.address);
        if (resolved_.contains(address))
            continue;
        // The empty placeholder marks the address as asked, so a Reload before the answer arrives
        // does not start a second lookup.
        resolved_.insert(address, {});
        QHostInfo::lookupHost(address, this, [this, address](const QHostInfo& answer) {
            // A failed lookup, or one that only echoes the address back, leaves the placeholder,
            // and the entry's stored name keeps showing.
            if (answer.error() != QHostInfo::NoError || answer.hostName() == address)
                return;
            resolved_.insert(address, answer.hostName());
            // The whole name column is signalled rather than one row, so rows that moved since the
            // lookup began are covered.
            emit dataChanged(index(0, kNameColumn), index(rowCount() - 1, kNameColumn));
        });
    }
}

int BlockedRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

int BlockedRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant BlockedRowsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const BlockEntry& entry = entries_.at(size_t(index.row()));
    QString address = QString::fromStdString(entry.address);
    if (index.column() == kAddressColumn)
        return address;
    QString name = resolved_.value(address);
    return name.isEmpty() ? QString::fromStdString(entry.name) : name;
}

QVariant BlockedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const kTitles[kColumnCount] = {QT_TR_NOOP("IP"), QT_TR_NOOP("Resolved Name")};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount)
        return {};
    return tr(kTitles[section]);
}
