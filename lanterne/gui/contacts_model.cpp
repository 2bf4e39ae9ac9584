#include "lanterne/gui/contacts_model.h"

int ContactsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(contacts_.size());
}

int ContactsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ContactsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const Contact& contact = contacts_[static_cast<size_t>(index.row())];
    return QString::fromStdString(index.column() == NameColumn ? contact.name : contact.email);
}

QVariant ContactsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == NameColumn ? QStringLiteral("Name") : QStringLiteral("Email");
}

void ContactsModel::Reset(ContactList contacts)
{
    beginResetModel();
    contacts_ = std::move(contacts);
    endResetModel();
}

void ContactsModel::AddAtTop(Contact contact)
{
    beginInsertRows({}, 0, 0);
    contacts_.insert(contacts_.begin(), std::move(contact));
    endInsertRows();
}

void ContactsModel::Remove(int row)
{
    beginRemoveRows({}, row, row);
    contacts_.erase(contacts_.begin() + row);
    endRemoveRows();
}
