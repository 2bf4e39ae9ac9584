/*
 * Lists the password database's accounts in a PasswordRowsModel built from a copy of the
 * database's rows, and edits only that copy: New, Edit, Delete and the expiry calendar change
 * model rows, while deleted names gather in deleted_. A change of selection runs ShowDates, which
 * fills both calendars from the selected row, and picking an expiry date writes it back through
 * OnExpireDatePicked. Only accept hands the rows and the deleted names to the database's Save, so
 * Cancel drops every change.
 */
#include "shell/window/dialogs/password_database_dialog.h"

#include "desktop/buddy_label.h"
#include "shell/window/dialogs/password_entry_dialog.h"
#include "shell/window/dialogs/password_rows_model.h"
#include "shell/window/dialogs/record_list.h"
#include "site/file_time.h"
#include "site/password_db.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kNameColumnWidth = 100;
constexpr int kPasswordColumnWidth = 100;

// The local calendar day of a file time, with the time of day dropped.
QDate DateOf(FileTime time)
{
    LocalTimeFields fields = FieldsOfFileTime(time);
    return {int(fields.year), fields.month, fields.day};
}

// The picked day at the old time of day, to the millisecond.
FileTime OnDate(FileTime time, QDate date)
{
    LocalTimeFields fields = FieldsOfFileTime(time);
    fields.year = date.year();
    fields.month = date.month();
    fields.day = date.day();
    // Rebuilds the time from the old fields with the new day, then adds back the ticks below one
    // millisecond, which the modulo by ticks per millisecond takes from the old time; if a second
    // held 10,000,000 ticks, the divisor would be 10,000 and a remainder such as 2,345 ticks would
    // be kept.
    return FileTimeOfFields(fields) + time % (kFileTimeTicksPerSecond / 1000);
}

}  // namespace

PasswordDatabaseDialog::PasswordDatabaseDialog(PasswordDatabase& database, QWidget* parent)
    : QDialog(parent), database_(database)
{
    setWindowTitle(tr("Password Database"));
    model_ = new PasswordRowsModel(database_.Rows(), this);
    CreateControls();
    BindKeys();
    list_->setFocus();
}

void PasswordDatabaseDialog::CreateControls()
{
    list_ = NewRecordList(model_, tr("Accounts"));
    // Widths scale with the screen's logical DPI against 96: at 144 DPI a 100-wide column gets 100
    // * 144 / 96 = 150 pixels.
    list_->setColumnWidth(PasswordRowsModel::kNameColumn, kNameColumnWidth * logicalDpiX() / 96);
    list_->setColumnWidth(PasswordRowsModel::kPasswordColumn, kPasswordColumnWidth * logicalDpiX() / 96);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PasswordDatabaseDialog::ShowDates);
    connect(list_, &QTreeView::doubleClicked, this, &PasswordDatabaseDialog::OnEdit);

    // The start date is shown, not edited: the checks never consult it.
    start_ = new QCalendarWidget;
    start_->setEnabled(false);
    expire_ = new QCalendarWidget;
    connect(expire_, &QCalendarWidget::selectionChanged, this, &PasswordDatabaseDialog::OnExpireDatePicked);

    auto* newButton = new QPushButton(tr("&New"));
    auto* editButton = new QPushButton(tr("&Edit"));
    auto* deleteButton = new QPushButton(tr("&Delete"));
    // Without auto-default, a focused New, Edit or Delete button does not take over Enter.
    for (QPushButton* button : {newButton, editButton, deleteButton})
        button->setAutoDefault(false);
    connect(newButton, &QPushButton::clicked, this, &PasswordDatabaseDialog::OnNew);
    connect(editButton, &QPushButton::clicked, this, &PasswordDatabaseDialog::OnEdit);
    connect(deleteButton, &QPushButton::clicked, this, &PasswordDatabaseDialog::OnDelete);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->addButton(newButton, QDialogButtonBox::ActionRole);
    buttons->addButton(editButton, QDialogButtonBox::ActionRole);
    buttons->addButton(deleteButton, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &PasswordDatabaseDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PasswordDatabaseDialog::reject);

    auto* dates = new QGridLayout;
    dates->addWidget(BuddyLabel(tr("Start Date"), start_), 0, 0);
    dates->addWidget(BuddyLabel(tr("Expire Date"), expire_), 0, 1);
    dates->addWidget(start_, 1, 0);
    dates->addWidget(expire_, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(dates);
    layout->addWidget(buttons);
}

void PasswordDatabaseDialog::BindKeys()
{
    auto bind = [this](QKeySequence key, void (PasswordDatabaseDialog::*action)()) {
        // WidgetShortcut makes each key act only while the list has focus, so Delete or Enter
        // typed elsewhere in the dialog does not reach these actions.
        auto* shortcut = new QShortcut(key, list_, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    bind(Qt::Key_Insert, &PasswordDatabaseDialog::OnNew);
    bind(Qt::Key_Delete, &PasswordDatabaseDialog::OnDelete);
    bind(Qt::Key_Return, &PasswordDatabaseDialog::OnEdit);
    bind(Qt::Key_Enter, &PasswordDatabaseDialog::OnEdit);
}

int PasswordDatabaseDialog::SelectedRow() const
{
    QModelIndexList selected = list_->selectionModel()->selectedRows();
    // -1 when nothing is selected; every caller returns early on it.
    return selected.isEmpty() ? -1 : selected.first().row();
}

void PasswordDatabaseDialog::SelectRow(int row)
{
    list_->setCurrentIndex(model_->index(row, 0));
    // Called directly because selecting a row that is already selected, as after an edit, emits no
    // selectionChanged.
    ShowDates();
    list_->setFocus();
}

void PasswordDatabaseDialog::ShowDates()
{
    int row = SelectedRow();
    if (row < 0)
        return;
    // Setting the expiry calendar's date would emit selectionChanged and run OnExpireDatePicked,
    // writing the shown date back into the row; the blocker keeps a display from changing it. With
    // no selection the calendars keep the last dates shown.
    QSignalBlocker blocker(expire_);
    start_->setSelectedDate(DateOf(model_->row(row).start));
    expire_->setSelectedDate(DateOf(model_->row(row).expire));
}

void PasswordDatabaseDialog::OnExpireDatePicked()
{
    int row = SelectedRow();
    if (row < 0)
        return;
    PasswordRow& entry = model_->row(row);
    // Only the day changes; OnDate keeps the stored expiry's time of day.
    entry.expire = OnDate(entry.expire, expire_->selectedDate());
}

void PasswordDatabaseDialog::OnNew()
{
    PasswordEntryDialog entry(EntryMode::Add, {}, this);
    if (entry.exec() != QDialog::Accepted)
        return;
    // The database builds the row from the trimmed name and password; it is added at the end and
    // then selected.
    model_->Append(database_.NewRow(entry.name(), entry.password()));
    SelectRow(model_->rowCount() - 1);
}

void PasswordDatabaseDialog::OnEdit()
{
    int row = SelectedRow();
    if (row < 0)
        return;
    PasswordEntryDialog entry(EntryMode::Edit, QString::fromStdString(model_->row(row).name), this);
    if (entry.exec() != QDialog::Accepted)
        return;
    model_->row(row).typedPassword = entry.password();
    // The name is fixed in Edit mode, so only the typed password changes; Changed redraws the
    // whole row.
    model_->Changed(row);
    SelectRow(row);
}

void PasswordDatabaseDialog::OnDelete()
{
    int row = SelectedRow();
    if (row < 0)
        return;
    std::string name = model_->row(row).name;
    // Each name enters the deleted list once, however many rows with it are removed.
    if (std::find(deleted_.begin(), deleted_.end(), name) == deleted_.end())
        deleted_.push_back(std::move(name));
    model_->Remove(row);
    list_->setFocus();
}

void PasswordDatabaseDialog::accept()
{
    // A file that cannot be written is not reported; the accounts stay in
    // the database's copy and reach the file with its next write.
    database_.Save(model_->rows(), deleted_);
    QDialog::accept();
}

void RunPasswordDatabase(PasswordDatabase& database, QWidget* parent)
{
    PasswordDatabaseDialog dialog(database, parent);
    dialog.exec();
}
