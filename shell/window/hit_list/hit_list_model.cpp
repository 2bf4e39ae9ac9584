/*
 * Adapts the hit records to Qt's table model. Reads go straight to the records by row. Removal and
 * sorting are handed to the records, and the records call the observer hooks below, which wrap
 * each change in Qt's begin/end notifications for the views. The constructor registers the model
 * as the records' observer and the destructor unregisters it, so the records must outlive the
 * model. The table is flat: a valid parent never has rows or columns.
 */
#include "shell/window/hit_list/hit_list_model.h"

#include "desktop/qt_text.h"
#include "shell/window/hit_list/hit_columns.h"

HitListModel::HitListModel(HitRecords& records, QObject* parent) : QAbstractTableModel(parent), records_(records)
{
    // Every kind's icon is built once here, so data() returns a stored icon instead of drawing one
    // on each call.
    for (int kind = 0; kind < kHitKindIconCount; ++kind)
        icons_[kind] = HitKindIcon(kind);
    records_.SetObserver(this);
}

HitListModel::~HitListModel()
{
    records_.SetObserver(nullptr);
}

int HitListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

int HitListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kHitColumnCount;
}

QVariant HitListModel::data(const QModelIndex& index, int role) const
{
    // An index at or past the row count gets an empty value rather than reaching Record with a row
    // the records do not hold.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const HitRecord& hit = Record(index.row());
    if (role == Qt::DisplayRole)
        return QString::fromStdString(HitCellText(hit, index.column()));
    if (role == Qt::DecorationRole && index.column() == 0)
        return icons_[GetHitKind(hit)];
    return {};
}

QVariant HitListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kHitColumnCount)
        return {};
    return FromView(kHitColumns[section].title);
}

bool HitListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount())
        return false;
    // Deleting at the same index count times removes the whole block, because each deletion shifts
    // the later rows up: row 2, count 3 deletes what were rows 2, 3 and 4.
    for (int i = 0; i < count; ++i)
        records_.DeleteRow(static_cast<size_t>(row));
    return true;
}

void HitListModel::sort(int column, Qt::SortOrder)
{
    if (column < 0 || column >= kHitColumnCount)
        return;
    // The comparison comes from HitRowBefore for that column; the records do the reordering
    // themselves.
    records_.Sort([column](const HitRecord& a, const HitRecord& b) { return HitRowBefore(column, a, b); });
}

void HitListModel::BeginInsertTop(size_t count)
{
    // New rows always enter at the top: a count of 3 announces rows 0 to 2. A count of 0 would
    // announce an empty range ending at -1.
    beginInsertRows({}, 0, static_cast<int>(count) - 1);
}

void HitListModel::EndInsert()
{
    endInsertRows();
}

void HitListModel::BeginRemove(size_t row)
{
    // Removals are announced one row at a time.
    beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
}

void HitListModel::EndRemove()
{
    endRemoveRows();
}

void HitListModel::RowsChanged(size_t first, size_t last)
{
    // The change covers every column of rows first to last, inclusive.
    emit dataChanged(index(static_cast<int>(first), 0), index(static_cast<int>(last), kHitColumnCount - 1));
}

void HitListModel::BeginReset()
{
    beginResetModel();
}

void HitListModel::EndReset()
{
    endResetModel();
}

void HitListModel::BeginReorder()
{
    // VerticalSortHint tells views that only rows move and the columns stay as they are.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
}

void HitListModel::EndReorder(const std::vector<size_t>& newRowOf)
{
    // Persistent indexes, such as the selection or the view's right-clicked row, must follow their
    // records. newRowOf maps each old row to its new one: if newRowOf[0] is 5, an index at (0, 3)
    // becomes (5, 3). They are moved before layoutChanged so the views read the updated indexes.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(static_cast<int>(newRowOf[static_cast<size_t>(old.row())]), old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
