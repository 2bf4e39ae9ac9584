// The "Web View" dialog over the live site configuration: the owner's
// name and address, the working folder, the switches, the additional
// shares and the scripts that may run. Toggles, additions, deletions and
// the switches that act at once reach the next request while the dialog is
// open; OK stores everything, Cancel goes back to what is stored.
#pragma once

#include "desktop/column_widths.h"

#include <QDialog>

class ExecutableListModel;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableView;
class ShareListModel;
class WebView;

// What the dialog does with the scripts list as it opens.
enum class ExecutablesOnOpen { AsLoaded, ReadAgain };

class WebViewDialog : public QDialog {
    Q_OBJECT
public:
    // `settings`: the server's, where the lists' column widths are kept.
    WebViewDialog(WebView& view, const SettingsStore& settings, ExecutablesOnOpen executables,
                  QWidget* parent = nullptr);

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void Fill();
    void UpdateEnabled();
    void LoadColumns();
    void SaveColumns();

    void OnBrowse();
    void OnAllowListing(bool on);
    void OnPasswordProtected(bool on);
    void OnAllowExecute(bool on);
    void OnAdd();
    void OnDelete();
    void OnToggle();
    void OnModify();
    static int SelectedRow(const QTableView* list);

    WebView& view_;
    ShareListModel* shares_ = nullptr;
    ExecutableListModel* executables_ = nullptr;

    QLineEdit* userName_ = nullptr;
    QLineEdit* userEmail_ = nullptr;
    QLineEdit* workingFolder_ = nullptr;
    QCheckBox* allowListing_ = nullptr;
    QCheckBox* tooCute_ = nullptr;
    QCheckBox* modernListing_ = nullptr;
    QCheckBox* passwordProtected_ = nullptr;
    QTableView* shareList_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* toggle_ = nullptr;
    QTableView* exeList_ = nullptr;
    QPushButton* modify_ = nullptr;
    QCheckBox* allowExecute_ = nullptr;
    QCheckBox* postFile_ = nullptr;
    QLineEdit* maxPostSize_ = nullptr;
    ColumnWidths shareWidths_;
    ColumnWidths exeWidths_;
    bool columnsLoaded_ = false;
};

// Shows the dialog modally over `parent`; true when it ends with OK.
bool RunDialog(WebView& view, const SettingsStore& settings, ExecutablesOnOpen executables, QWidget* parent);
