// "Select Address": one of the machine's addresses that friends can be told.
#pragma once

#include <QDialog>

class QListWidget;

class AddressDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddressDialog(QWidget* parent = nullptr);
    // The selected address on OK; empty when nothing was selected.
    QString chosen() const { return chosen_; }

private:
    void TakeSelection();

    QListWidget* list_;
    QString chosen_;
};
