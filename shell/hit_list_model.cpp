/*
 * Puts the hit records behind a Qt table model and tells attached views of each change. Rows are
 * inserted at the top, updated in place, evicted at the limit, removed, reset or reordered by a
 * sort. AddRequests and AddHit make room before they insert, so the row numbers a view is told
 * always match the records.
 */
#include "shell/hit_list_model.h"

#include "shell/hit_columns.h"

HitListModel::HitListModel(QObject* parent) : QAbstractTableModel(parent)
{
    // Each hit kind's icon is made once, so data only indexes the array.
    for (int kind = 0; kind < kHitKindIconCount; ++kind)
        icons_[kind] = HitKindIcon(kind);
}

void HitListModel::AddRequests(const std::vector<std::shared_ptr<CRequest>>& requests)
{
    // Repeat hits update their rows at once; the batch's new targets gather
    // (merging among themselves) and go on top in one insertion, which
    // leaves the rows as adding them one by one would.
    HitRecords newTargets(records_.limit());
    for (const std::shared_ptr<CRequest>& request : requests) {
        if (!request)
            continue;
        CHitDoc hit(*request);
        if (records_.Contains(hit))
            AddHit(std::move(hit));
        else
            newTargets.AddHit(std::move(hit));
    }
    // A batch of nothing but repeat hits needs no insertion.
    if (newTargets.size() == 0)
        return;
    // Room is made before beginInsertRows, so the evictions reach the view as separate removals.
    MakeRoomFor(newTargets.size());
    beginInsertRows({}, 0, static_cast<int>(newTargets.size()) - 1);
    // The rows are walked from the last to row 0. Each new target goes in at row 0, so the row on
    // top of newTargets ends on top of records_.
    for (size_t row = newTargets.size(); row-- > 0;)
        records_.AddHit(newTargets.row(row));
    endInsertRows();
}

void HitListModel::AddHit(CHitDoc hit)
{
    if (records_.Contains(hit)) {
        // A repeat hit keeps its row, and AddHit reports which row that is, so only that row's
        // cells across every column are repainted.
        const int row = static_cast<int>(records_.AddHit(std::move(hit)).row);
        emit dataChanged(index(row, 0), index(row, kHitColumnCount - 1));
        return;
    }
    // A new target may first push out the least recently hit row, then goes in at row 0.
    MakeRoomFor(1);
    beginInsertRows({}, 0, 0);
    records_.AddHit(std::move(hit));
    endInsertRows();
}

// The view is told of each row that goes, before new ones come on top.
void HitListModel::MakeRoomFor(size_t newRows)
{
    // With a limit of 100, 99 rows and 3 new ones, two rows go: 102, then 101, are over the limit,
    // and 100 is not. The size check stops the loop once every row is gone, as with a limit of 0.
    while (records_.size() > 0 && records_.size() + newRows > records_.limit()) {
        const int row = static_cast<int>(records_.LeastRecentlyHitRow());
        beginRemoveRows({}, row, row);
        records_.DeleteRow(static_cast<size_t>(row));
        endRemoveRows();
    }
}

void HitListModel::SetLimit(size_t limit)
{
    if (limit == records_.limit())
        return;
    // A new limit may drop many rows at once, so the view is reset rather than told row by row.
    beginResetModel();
    records_.SetLimit(limit);
    endResetModel();
}

void HitListModel::Clear()
{
    beginResetModel();
    records_.Clear();
    endResetModel();
}

int HitListModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

int HitListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kHitColumnCount;
}

QVariant HitListModel::data(const QModelIndex& index, int role) const
{
    // Invalid indexes and rows past the end get an empty variant.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CHitDoc& hit = Record(index.row());
    if (role == Qt::DisplayRole)
        return QString::fromStdString(HitCellText(hit, index.column()));
    // Only the first column carries the kind's icon.
    if (role == Qt::DecorationRole && index.column() == 0)
        return icons_[GetHitKind(hit)];
    return {};
}

QVariant HitListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers, other roles and sections outside the columns get an empty variant.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kHitColumnCount)
        return {};
    const std::string_view title = kHitColumns[section].title;
    // The title is a view, so it is copied by its size.
    return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

bool HitListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount())
        return false;
    beginRemoveRows({}, row, row + count - 1);
    // Each deletion at the same row moves the next one up, so count deletions remove rows row
    // through row+count-1.
    for (int i = 0; i < count; ++i)
        records_.DeleteRow(static_cast<size_t>(row));
    endRemoveRows();
    return true;
}

void HitListModel::sort(int column, Qt::SortOrder)
{
    if (column < 0 || column >= kHitColumnCount)
        return;
    // This signal must come before the records move, so that views can save their persistent
    // indexes.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const std::vector<size_t> newRowOf =
        records_.Sort([column](const CHitDoc& a, const CHitDoc& b) { return HitRowBefore(column, a, b); });
    // Sort returns the new row of each old row. Every persistent index is moved to the same column
    // in its record's new row, so selection and the current item stay on the same hits.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(static_cast<int>(newRowOf[static_cast<size_t>(old.row())]), old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
