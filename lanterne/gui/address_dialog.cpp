/*
 * Lists the watchable addresses for the person to pick one. OK or a double-click copies the
 * selected row's text into chosen_ before accepting; Cancel rejects without touching chosen_.
 */
#include "lanterne/gui/address_dialog.h"

#include "desktop/buddy_label.h"
#include "lanterne/watchable_addresses.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

AddressDialog::AddressDialog(QWidget* parent) : QDialog(parent), list_(new QListWidget)
{
    setWindowTitle(tr("Select Address"));
    QLabel* label = BuddyLabel(tr("Addresses"), list_);
    list_->setAccessibleName(tr("Addresses"));
    // When the addresses cannot be read the list stays empty, and OK then yields an empty chosen_.
    if (std::optional<AddressList> addresses = ReadWatchableAddresses()) {
        for (const std::string& address : *addresses)
            list_->addItem(QString::fromStdString(address));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        TakeSelection();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
        TakeSelection();
        accept();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(list_);
    layout->addWidget(buttons);
}

void AddressDialog::TakeSelection()
{
    QList<QListWidgetItem*> selected = list_->selectedItems();
    // With no row selected, chosen_ becomes an empty string rather than keeping an earlier choice.
    chosen_ = selected.isEmpty() ? QString() : selected.front()->text();
}
