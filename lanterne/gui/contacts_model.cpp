/*
 * Shows the ContactBook's list as a flat two-column table and passes the book's change notices on
 * as Qt's begin/end row signals, so views stay in step while the book edits its list.
 */
#include "lanterne/gui/contacts_model.h"

#include "desktop/qt_text.h"

ContactsModel::ContactsModel(ContactBook& book, QObject* parent) : QAbstractTableModel(parent), book_(book)
{
    // From here on, the book calls the Begin/End methods around each of its changes.
    book_.SetObserver(this);
}

ContactsModel::~ContactsModel()
{
    // Detaches so that the book never calls into a model that is gone.
    book_.SetObserver(nullptr);
}

int ContactsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(book_.contacts().size());
}

int ContactsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ContactsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const Contact& contact = book_.contacts()[static_cast<size_t>(index.row())];
    // Any column other than the name column shows the email.
    return QString::fromStdString(index.column() == kNameColumn ? contact.name : contact.email);
}

QVariant ContactsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount)
        return {};
    return FromView(kColumns[section].title);
}

void ContactsModel::BeginInsertTop()
{
    // The book adds new contacts at the top, so an insert is always row 0.
    beginInsertRows({}, 0, 0);
}

void ContactsModel::EndInsert()
{
    endInsertRows();
}

void ContactsModel::BeginRemove(size_t row)
{
    beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
}

void ContactsModel::EndRemove()
{
    endRemoveRows();
}

void ContactsModel::BeginReset()
{
    beginResetModel();
}

void ContactsModel::EndReset()
{
    endResetModel();
}
