/*
 * Edits a copy of the blocked-address list in a modal dialog. A selection change runs
 * ShowSelected, which fills the start and end labels and the three spinners from the selected
 * entry. A spinner change writes back to that entry at once through ChangeRemainingTime. New and
 * Delete change the model's entries, then call Reload and SelectRow so that selection and panel
 * stay in step. RunIpBlocking copies the server's list in and, only on OK, hands the edited list
 * back through FinishBlockingEdit.
 */
#include "shell/window/dialogs/ip_blocking_dialog.h"

#include "desktop/buddy_label.h"
#include "desktop/qt_text.h"
#include "server/core/blockable_address.h"
#include "server/core/blocked_list_edit.h"
#include "server/core/server_document.h"
#include "shell/window/dialogs/blocked_rows_model.h"
#include "shell/window/dialogs/record_list.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeView>
#include <QVBoxLayout>

#include <ctime>

namespace {

constexpr int kAddressColumnWidth = 100;
constexpr int kMaxHours = 24;  // one more than a day has: the box may roll over
// Like the hours box, one past the unit's last value.
constexpr int kMaxMinutes = 60;
const char* const kAskCaption = QT_TRANSLATE_NOOP("IpBlockingDialog", "Block an IP Address");

// Spinners start disabled; ShowSelected enables them only while a row is selected.
QSpinBox* Spinner(int maximum)
{
    auto* box = new QSpinBox;
    box->setRange(0, maximum);
    box->setEnabled(false);
    return box;
}

}  // namespace

IpBlockingDialog::IpBlockingDialog(BlockEntries working, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("IP Blocking"));
    // The model must exist before CreateControls, because the list view is built over it.
    model_ = new BlockedRowsModel(std::move(working), this);
    CreateControls();
    BindKeys();
    list_->setFocus();
}

const BlockEntries& IpBlockingDialog::entries() const
{
    return model_->entries();
}

void IpBlockingDialog::CreateControls()
{
    list_ = NewRecordList(model_, tr("Blocked addresses"));
    // The larger of 100 pixels scaled from 96 DPI (at 144 DPI, 150) and the width of a full dotted
    // IPv4 address plus two spaces.
    list_->setColumnWidth(BlockedRowsModel::kAddressColumn,
                          std::max(kAddressColumnWidth * logicalDpiX() / 96,
                                   fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255  "))));
    // Every selection change re-reads the selected entry into the labels and spinners.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &IpBlockingDialog::ShowSelected);

    start_ = new QLabel;
    start_->setAccessibleName(tr("Start"));
    end_ = new QLabel;
    end_->setAccessibleName(tr("End"));
    days_ = Spinner(kMaxShownDays);
    hours_ = Spinner(kMaxHours);
    minutes_ = Spinner(kMaxMinutes);
    // Any spinner change goes straight into the working copy's selected entry, not on OK.
    for (QSpinBox* box : {days_, hours_, minutes_})
        connect(box, &QSpinBox::valueChanged, this, &IpBlockingDialog::OnSpinnerChanged);

    auto* times = new QFormLayout;
    times->addRow(tr("Start:"), start_);
    auto* left = new QHBoxLayout;
    for (auto [text, box] : {std::pair{tr("&Days"), days_}, {tr("&Hours"), hours_}, {tr("&Minutes"), minutes_}}) {
        left->addWidget(BuddyLabel(text, box));
        left->addWidget(box, 1);
    }
    times->addRow(tr("Time left:"), left);
    times->addRow(tr("End:"), end_);

    auto* newButton = new QPushButton(tr("&New"));
    auto* deleteButton = new QPushButton(tr("De&lete"));
    // Not auto-default, so focus on either button does not make it the one Enter presses.
    for (QPushButton* button : {newButton, deleteButton})
        button->setAutoDefault(false);
    connect(newButton, &QPushButton::clicked, this, &IpBlockingDialog::OnNew);
    connect(deleteButton, &QPushButton::clicked, this, &IpBlockingDialog::OnDelete);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->addButton(newButton, QDialogButtonBox::ActionRole);
    buttons->addButton(deleteButton, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &IpBlockingDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &IpBlockingDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(times);
    layout->addWidget(buttons);
    // Adds 120 by 80 pixels to the layout's size hint, giving the list room.
    resize(sizeHint().width() + 120, sizeHint().height() + 80);
}

void IpBlockingDialog::BindKeys()
{
    // A filter, not shortcuts: the list takes Space for itself before any shortcut sees it.
    list_->installEventFilter(this);
}

bool IpBlockingDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on the list are handled here; everything else goes through the usual
    // filtering.
    if (watched != list_ || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    switch (static_cast<QKeyEvent*>(event)->key()) {
    // Insert and Space both add an entry; returning true keeps the list from also acting on the
    // key.
    case Qt::Key_Insert:
    case Qt::Key_Space:
        OnNew();
        return true;
    case Qt::Key_Delete:
        OnDelete();
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

int IpBlockingDialog::SelectedRow() const
{
    QModelIndexList selected = list_->selectionModel()->selectedRows();
    // Only the first selected row counts; -1 means nothing is selected.
    return selected.isEmpty() ? -1 : selected.first().row();
}

void IpBlockingDialog::SelectRow(int row)
{
    // A row past the end is clamped to the last: deleting row 4 of 5 leaves 4 rows, so row 3 is
    // chosen. An empty list gives -1, and nothing is selected.
    if (row >= model_->rowCount())
        row = model_->rowCount() - 1;
    if (row >= 0)
        list_->setCurrentIndex(model_->index(row, 0));
    // Called directly so the panel follows even when no selection signal fires, as when the list
    // is left empty.
    ShowSelected();
    list_->setFocus();
}

void IpBlockingDialog::ShowSelected()
{
    int row = SelectedRow();
    for (QSpinBox* box : {days_, hours_, minutes_})
        box->setEnabled(row >= 0);
    if (row < 0) {
        start_->clear();
        end_->clear();
        return;
    }
    time_t now = std::time(nullptr);
    BlockEntry& entry = model_->entry(row);
    RemainingTime left = ShowRemainingTime(entry, now);
    for (auto [box, value] : {std::pair{days_, left.days}, {hours_, left.hours}, {minutes_, left.minutes}}) {
        // With signals blocked, showing the values does not run OnSpinnerChanged, which would
        // write the displayed days, hours and minutes back into the entry.
        QSignalBlocker blocker(box);
        box->setValue(value);
    }
    start_->setText(FromView(BlockStartText(entry, now)));
    end_->setText(FromView(BlockEndText(entry, now)));
}

void IpBlockingDialog::OnSpinnerChanged()
{
    int row = SelectedRow();
    if (row < 0)
        return;
    // The entry is changed from the current time and all three spinner values together; only the
    // End label is refreshed.
    time_t now = std::time(nullptr);
    BlockEntry& entry = model_->entry(row);
    ChangeRemainingTime(entry, days_->value(), hours_->value(), minutes_->value(), now);
    end_->setText(FromView(BlockEndText(entry, now)));
}

void IpBlockingDialog::OnNew()
{
    // The prompt starts from the default text, and after a refused entry it starts from what was
    // typed, so the user can correct it.
    QString typed = FromView(kBlockAddressDefault);
    // Repeats until an address is accepted, or the user cancels or clears the box.
    for (;;) {
        bool ok = false;
        typed = QInputDialog::getText(this, tr(kAskCaption), FromView(kBlockAddressPrompt), QLineEdit::Normal, typed,
                                      &ok);
        // Cancel or an empty box ends with no change.
        if (!ok || typed.isEmpty())
            return;
        if (std::optional<std::string> address = BlockableAddress(typed.toStdString())) {
            // The entry is added with the current time. Reload picks it up and starts its name
            // lookup, and the last row is then selected as the new one.
            AddBlockEntry(model_->entries(), *address, std::time(nullptr));
            model_->Reload();
            SelectRow(model_->rowCount() - 1);
            return;
        }
        QMessageBox::warning(this, windowTitle(), FromView(kBlockAddressRefused));
    }
}

void IpBlockingDialog::OnDelete()
{
    int row = SelectedRow();
    // With no selection the row is -1; when DeleteBlockEntry returns false, the list and selection
    // stay as they are.
    if (!DeleteBlockEntry(model_->entries(), row))
        return;
    model_->Reload();
    // The same index now points at the entry after the deleted one, or SelectRow clamps it to the
    // new last row.
    SelectRow(row);
}

void RunIpBlocking(ServerDocument& document, QWidget* parent)
{
    // The dialog takes its own copy of edit.working, because its constructor takes the entries by
    // value.
    BlockingEdit edit = BeginBlockingEdit(document.blockedList().entries());
    IpBlockingDialog dialog(edit.working, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Cancel has returned before this, so the server's list is untouched; on OK the dialog's list
    // replaces the working copy before the edit is finished.
    edit.working = dialog.entries();
    document.FinishBlockingEdit(std::move(edit));
}
