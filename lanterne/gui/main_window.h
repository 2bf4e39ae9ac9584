// "Lanterne": the contact list, the watched address and the commands, with
// a tray icon to hide in. It runs the watch's timers and dialogs and hands
// every decision to AddressWatch.
#pragma once

#include "desktop/column_widths.h"
#include "lanterne/address_watch.h"
#include "lanterne/contact_book.h"
#include "lanterne/contact_mailing.h"
#include "lanterne/email_template.h"
#include "lanterne/gui/qt_retry_timer.h"
#include "lanterne/smtp_mailer.h"
#include "lanterne/system_addresses.h"
#include "settings/settings_store.h"

#include <QMainWindow>
#include <QTimer>

#include <memory>

class ContactsModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTreeView;
class TrayIcon;

class MainWindow : public QMainWindow, private WatchHost {
    Q_OBJECT
public:
    // `settings`: Lanterne's, where the watched address and the list's
    // column widths are kept.
    explicit MainWindow(const SettingsStore& settings);
    ~MainWindow() override;

    // Brings the window back from the tray or from behind others.
    void ShowFromTray();
    // Shows the window, or, started minimised, puts it straight in the tray.
    void ShowAtStart(bool minimized);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CreateLayout();
    void CreateTimers();
    QWidget* CreateButtons();
    void CreateTrayIcon();

    void BrowseAddresses();
    void AddContact();
    void RemoveContact();
    void EmailContacts();
    void EditTemplate();
    void EditMailServer();
    void ShowMailingStatus(const MailingStatus& status);
    void ShowFileProblem(const std::string& path);

    // WatchHost
    void StartTimer(WatchTimer timer, int periodMs) override;
    void StopTimer(WatchTimer timer) override;
    void SetWatchedAddress(const std::string& address) override;
    std::optional<std::string> ChooseAddress() override;
    void EndProgram() override;
    void ShowMessage(const std::string& text) override;
    void NotifyContacts(const std::string& oldAddress, const std::string& newAddress) override;

    SettingsStore settings_;
    EmailTemplate template_;
    ContactBook book_;
    // Goes before the book it watches; the list then shows no model.
    std::unique_ptr<ContactsModel> contacts_;
    ColumnWidths columnWidths_;
    QTreeView* list_;
    QLineEdit* address_;
    QLabel* mailStatus_;
    QCheckBox* startup_;
    TrayIcon* tray_ = nullptr;
    QTimer checkTimer_;
    QTimer firstChoiceTimer_;
    SystemAddresses addresses_;
    AddressWatch watch_;
    QtRetryTimer retryTimer_;
    SmtpMailer mailer_;
    ContactMailing mailing_;
};
