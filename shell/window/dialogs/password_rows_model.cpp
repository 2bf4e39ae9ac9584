/*
 * Holds its own vector of password rows and shows it as a flat three-column table; the dialog
 * changes rows through Append, Remove, and row() followed by Changed, which emit the model signals
 * that keep attached views current.
 */
#include "shell/window/dialogs/password_rows_model.h"

#include "site/file_time.h"

PasswordRowsModel::PasswordRowsModel(std::vector<PasswordRow> rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(std::move(rows))
{
}

void PasswordRowsModel::Append(PasswordRow row)
{
    int at = int(rows_.size());
    // Inserting at the old size appends: with 3 rows the new one is row 3.
    beginInsertRows({}, at, at);
    rows_.push_back(std::move(row));
    endInsertRows();
}

void PasswordRowsModel::Remove(int index)
{
    beginRemoveRows({}, index, index);
    rows_.erase(rows_.begin() + index);
    endRemoveRows();
}

void PasswordRowsModel::Changed(int index)
{
    emit dataChanged(this->index(index, 0), this->index(index, kColumnCount - 1));
}

int PasswordRowsModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : int(rows_.size());
}

int PasswordRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant PasswordRowsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const PasswordRow& row = rows_.at(size_t(index.row()));
    switch (index.column()) {
    case kNameColumn:
        return QString::fromStdString(row.name);
    case kPasswordColumn:
        return QString::fromLatin1(kPasswordMask);
    case kLastAccessColumn:
        return QString::fromStdString(FormatLastAccess(row.lastAccess));
    default:
        return {};
    }
}

QVariant PasswordRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // QT_TR_NOOP only marks the titles for translation; tr translates them when asked, and the
    // range check keeps section inside this array.
    static const char* const kTitles[kColumnCount] = {QT_TR_NOOP("Name"), QT_TR_NOOP("Password"),
                                                      QT_TR_NOOP("Last Access")};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount)
        return {};
    return tr(kTitles[section]);
}
