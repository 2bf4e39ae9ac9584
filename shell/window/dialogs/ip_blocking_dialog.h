// The "IP Blocking" dialog: the blocked addresses with their resolved
// names; for the selected one its start and end, and the time it has left
// in days, hours and minutes, which the spinners change; New asks for an
// address, Delete removes the selected one. It edits its own copy; the
// command hands the copy to the server on OK.
#pragma once

#include "server/core/block_entry.h"

#include <QDialog>

class BlockedRowsModel;
class ServerDocument;
class QLabel;
class QSpinBox;
class QTreeView;

class IpBlockingDialog : public QDialog {
    Q_OBJECT
public:
    explicit IpBlockingDialog(BlockEntries working, QWidget* parent = nullptr);

    const BlockEntries& entries() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void BindKeys();
    int SelectedRow() const;
    void SelectRow(int row);
    void ShowSelected();
    void OnSpinnerChanged();
    void OnNew();
    void OnDelete();

    BlockedRowsModel* model_ = nullptr;
    QTreeView* list_ = nullptr;
    QLabel* start_ = nullptr;
    QLabel* end_ = nullptr;
    QSpinBox* days_ = nullptr;
    QSpinBox* hours_ = nullptr;
    QSpinBox* minutes_ = nullptr;
};

// The "&IP Blocking" command: the dialog over the server's list; on OK its
// list, with whatever reached the server's list meanwhile, becomes the
// server's and is written to the file. Cancel changes nothing.
void RunIpBlocking(ServerDocument& document, QWidget* parent);
