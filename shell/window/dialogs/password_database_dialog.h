// The "Password Database" dialog: the accounts with their last access, the
// selected one's start and expiry in two calendars, New, Edit and Delete
// (also Insert, Enter or a double click, and Delete in the list). It works
// on its own rows: OK saves them to the password file, Cancel leaves the
// file as it was.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class PasswordDatabase;
class PasswordRowsModel;
class QCalendarWidget;
class QPushButton;
class QTreeView;

class PasswordDatabaseDialog : public QDialog {
    Q_OBJECT
public:
    PasswordDatabaseDialog(PasswordDatabase& database, QWidget* parent = nullptr);

    void accept() override;

private:
    void CreateControls();
    void BindKeys();
    int SelectedRow() const;
    void SelectRow(int row);
    void ShowDates();
    void OnExpireDatePicked();
    void OnNew();
    void OnEdit();
    void OnDelete();

    PasswordDatabase& database_;
    PasswordRowsModel* model_ = nullptr;
    std::vector<std::string> deleted_;
    QTreeView* list_ = nullptr;
    QCalendarWidget* start_ = nullptr;
    QCalendarWidget* expire_ = nullptr;
};

// The "&Password Database" command: the dialog, modal over `parent`.
void RunPasswordDatabase(PasswordDatabase& database, QWidget* parent);
