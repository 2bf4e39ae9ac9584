/*
 * Presents the WebView's additional shares and executable entries as Qt table models. Neither
 * model keeps a copy: rowCount and data read the view's lists on every call. The mutators call
 * into WebView first and then tell attached views what changed. A toggle in place sends
 * dataChanged, while a deletion or an outside change does a full reset. Row numbers index the
 * view's lists directly, and every mutator checks the row against the current count, so the -1
 * meaning no selection is ignored.
 */
#include "shell/window/dialogs/site_list_models.h"

#include "desktop/qt_text.h"
#include "shell/window/dialogs/web_view_rules.h"
#include "site/web_view.h"

#include <iterator>

namespace {

// Looks up header text in a StoredColumn table. A vertical header, a role other than display, or
// an out-of-range section yields an empty QVariant.
QVariant ColumnTitle(std::span<const StoredColumn> columns, int section, Qt::Orientation orientation, int role)
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(columns.size()))
        return {};
    return FromView(columns[static_cast<size_t>(section)].title);
}

}  // namespace

ShareListModel::ShareListModel(WebView& view, QObject* parent) : QAbstractTableModel(parent), view_(view) {}

int ShareListModel::rowCount(const QModelIndex& parent) const
{
    // The tables are flat, so a valid parent index has no children.
    return parent.isValid() ? 0 : static_cast<int>(view_.AdditionalShares().size());
}

int ShareListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(std::size(kFolderColumns));
}

// The full text is also the cell's tooltip: the narrow "Protected" column
// cuts "false (true by default)" short.
QVariant ShareListModel::data(const QModelIndex& index, int role) const
{
    // A row at or past the current count gets nothing, in case a view asks before its next reset.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid() || index.row() >= rowCount())
        return {};
    const FolderRecord& share = view_.AdditionalShares()[static_cast<size_t>(index.row())];
    switch (index.column()) {
    case 0:
        return FromView(share.name);
    case 1:
        // ProtectedText takes the whole share, and its text can depend on more than the share's
        // own flag. The dialog refills the model when that rule changes.
        return FromView(view_.ProtectedText(share));
    case 2:
        return FromView(share.folder);
    default:
        return {};
    }
}

QVariant ShareListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return ColumnTitle(kFolderColumns, section, orientation, role);
}

void ShareListModel::Refill()
{
    // The reset wraps no change of its own. Because the data lives in the view, the begin and end
    // pair alone makes attached views re-read every row.
    beginResetModel();
    endResetModel();
}

void ShareListModel::ToggleProtection(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // The view toggles a share by name, so the row is turned into its name first.
    view_.ToggleShareProtection(view_.AdditionalShares()[static_cast<size_t>(row)].name);
    // Only the Protected cell of that row changes.
    emit dataChanged(index(row, 1), index(row, 1));
}

void ShareListModel::Delete(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // The name is copied before DeleteShare changes the list that the record lives in.
    const std::string name = view_.AdditionalShares()[static_cast<size_t>(row)].name;
    view_.DeleteShare(name);
    // A full reset, so attached views re-read the rows that moved up.
    Refill();
}

ExecutableListModel::ExecutableListModel(WebView& view, QObject* parent) : QAbstractTableModel(parent), view_(view) {}

int ExecutableListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(view_.Executables().size());
}

int ExecutableListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(std::size(kExeColumns));
}

QVariant ExecutableListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    const ExecutableRecord& entry = view_.Executables()[static_cast<size_t>(index.row())];
    switch (index.column()) {
    case 0:
        // Run permission is shown as the word true or false, not as a checkbox.
        return entry.runAsProgram ? QStringLiteral("true") : QStringLiteral("false");
    case 1:
        return FromView(entry.name);
    default:
        return {};
    }
}

QVariant ExecutableListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return ColumnTitle(kExeColumns, section, orientation, role);
}

void ExecutableListModel::Refill()
{
    beginResetModel();
    endResetModel();
}

void ExecutableListModel::Toggle(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // The name is copied before ToggleExecutable changes the list.
    const std::string name = view_.Executables()[static_cast<size_t>(row)].name;
    view_.ToggleExecutable(name);
    // The whole first column is marked changed, because every entry with this name flips, and
    // those entries can sit on other rows.
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}
