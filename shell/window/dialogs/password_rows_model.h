// The password database's accounts as the dialog lists them: name, a mask
// in place of the password (always the same, so not even its length shows),
// and the last access.
#pragma once

#include "site/password_db.h"

#include <QAbstractTableModel>

#include <vector>

class PasswordRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kNameColumn, kPasswordColumn, kLastAccessColumn, kColumnCount };
    static constexpr const char* kPasswordMask = "********";

    explicit PasswordRowsModel(std::vector<PasswordRow> rows, QObject* parent = nullptr);

    const std::vector<PasswordRow>& rows() const { return rows_; }
    PasswordRow& row(int index) { return rows_.at(size_t(index)); }
    void Append(PasswordRow row);
    void Remove(int index);
    // The row's texts changed.
    void Changed(int index);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<PasswordRow> rows_;
};
