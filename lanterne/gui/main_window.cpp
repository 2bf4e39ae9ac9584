#include "lanterne/gui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTreeView>
#include <QVBoxLayout>
#include <cstdlib>

#include "lanterne/gui/address_dialog.h"
#include "lanterne/gui/contact_dialog.h"
#include "lanterne/gui/contacts_model.h"
#include "lanterne/gui/fit_text.h"
#include "lanterne/gui/mail_server_dialog.h"
#include "lanterne/gui/template_dialog.h"
#include "lanterne/lanterne_settings.h"
#include "lanterne/notice_text.h"
#include "support/autostart.h"

namespace {

constexpr const char* kTitle = "Lanterne";
constexpr const char* kAutostartId = "lanterne";
constexpr uint32_t kDefaultNameWidth = 70;
constexpr int kListMinimumWidth = 300;

// The start-up command the autostart entry runs: this program, minimised,
// on this profile.
std::vector<std::string> StartupCommand()
{
    std::vector<std::string> command;
    if (const char* home = std::getenv("KX_HOME"))
        command = {"/usr/bin/env", "KX_HOME=" + std::string(home)};
    command.push_back(QCoreApplication::applicationFilePath().toStdString());
    command.push_back("--minimized");
    return command;
}

}  // namespace

MainWindow::MainWindow()
    : settings_(LanterneSettings()),
      contacts_(new ContactsModel(this)),
      list_(new QTreeView),
      address_(new QLineEdit),
      mailStatus_(new QLabel),
      startup_(new QCheckBox("Run when windows Starts")),
      watch_(addresses_, *this),
      retryTimer_(this),
      mailer_([this](std::function<void()> finish) { QMetaObject::invokeMethod(this, std::move(finish), Qt::QueuedConnection); }),
      mailing_(mailer_, retryTimer_, [this](const MailingStatus& status) { ShowMailingStatus(status); })
{
    MakeLanterneDataDir();
    template_ = LoadTemplate(TemplateFilePath());
    setWindowIcon(QIcon(":/lanterne.svg"));

    CreateLayout();
    CreateTimers();

    std::string watched = ReadMonitoredAddress(settings_);
    address_->setText(QString::fromStdString(watched));
    CreateTrayIcon();
    watch_.Start(watched);
    resize(sizeHint().expandedTo(QSize(560, 300)));
    CreateColumns();
    setWindowTitle(kTitle);
    LoadContactList();
    startup_->setChecked(IsAutostartOn(kAutostartId));
}

MainWindow::~MainWindow()
{
    checkTimer_.stop();
    settings_.PutEntry("Name", static_cast<uint32_t>(list_->columnWidth(ContactsModel::NameColumn)));
    settings_.PutEntry("Email", static_cast<uint32_t>(list_->columnWidth(ContactsModel::EmailColumn)));
}

void MainWindow::CreateLayout()
{
    address_->setReadOnly(true);
    address_->setAccessibleName("Address to Monitor");
    auto* addressLabel = new QLabel("Address to Monitor");
    addressLabel->setBuddy(address_);
    list_->setModel(contacts_);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setAccessibleName("Contacts");
    list_->setMinimumWidth(kListMinimumWidth);
    mailStatus_->setWordWrap(true);
    mailStatus_->setAccessibleDescription("Mail status");

    auto* central = new QWidget;
    setCentralWidget(central);
    auto* layout = new QGridLayout(central);
    layout->addWidget(list_, 0, 0, 3, 1);
    layout->addWidget(addressLabel, 0, 1);
    layout->addWidget(address_, 1, 1);
    layout->addWidget(CreateButtons(), 2, 1);
    layout->addWidget(mailStatus_, 3, 0, 1, 2);
    layout->setColumnStretch(0, 1);
}

void MainWindow::CreateTimers()
{
    connect(&checkTimer_, &QTimer::timeout, this, [this] { watch_.OnTimer(WatchTimer::Check); });
    connect(&firstChoiceTimer_, &QTimer::timeout, this, [this] { watch_.OnTimer(WatchTimer::FirstChoice); });
    firstChoiceTimer_.setSingleShot(true);
}

QWidget* MainWindow::CreateButtons()
{
    struct Command {
        const char* label;
        void (MainWindow::*run)();
    } const commands[] = {
        {"Browse Addresses", &MainWindow::BrowseAddresses},
        {"Add to Contacts", &MainWindow::AddContact},
        {"Remove From Contacts", &MainWindow::RemoveContact},
        {"Email Contacts", &MainWindow::EmailContacts},
        {"Email Template", &MainWindow::EditTemplate},
        {"Mail Server", &MainWindow::EditMailServer},
    };
    auto* buttons = new QWidget;
    auto* column = new QVBoxLayout(buttons);
    column->setContentsMargins(0, 0, 0, 0);
    for (const Command& command : commands) {
        auto* button = new QPushButton(command.label);
        connect(button, &QPushButton::clicked, this, command.run);
        column->addWidget(button);
    }
    column->addWidget(startup_);
    connect(startup_, &QCheckBox::clicked, this, &MainWindow::ToggleStartup);
    column->addStretch();
    auto* exit = new QPushButton("Exit");
    connect(exit, &QPushButton::clicked, qApp, &QApplication::quit);
    column->addWidget(exit);
    return buttons;
}

// Without a tray the window is an ordinary one: closing it ends the program.
void MainWindow::CreateTrayIcon()
{
    trayMenu_ = new QMenu(this);
    trayMenu_->addAction("&Show", this, &MainWindow::ShowFromTray);
    trayMenu_->addAction("E&xit", qApp, &QApplication::quit);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    tray_ = new QSystemTrayIcon(windowIcon(), this);
    tray_->setToolTip(kTitle);
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            ShowFromTray();
    });
    tray_->show();
}

void MainWindow::CreateColumns()
{
    uint32_t nameWidth = kDefaultNameWidth;
    if (!settings_.GetEntry("Name", nameWidth))
        settings_.PutEntry("Name", nameWidth);
    // The list is not laid out yet: its least width stands for its client width.
    auto emailWidth = static_cast<uint32_t>(std::max(40, kListMinimumWidth - static_cast<int>(nameWidth) - 5));
    if (!settings_.GetEntry("Email", emailWidth))
        settings_.PutEntry("Email", emailWidth);
    list_->setColumnWidth(ContactsModel::NameColumn, static_cast<int>(nameWidth));
    list_->setColumnWidth(ContactsModel::EmailColumn, static_cast<int>(emailWidth));
}

void MainWindow::LoadContactList()
{
    if (std::optional<ContactList> contacts = LoadContacts(ContactsFilePath()))
        contacts_->Reset(std::move(*contacts));
}

void MainWindow::ShowFromTray()
{
    show();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void MainWindow::ShowAtStart(bool minimized)
{
    if (minimized && tray_)
        return;
    if (minimized)
        showMinimized();
    else
        show();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!tray_) {
        event->accept();
        qApp->quit();
        return;
    }
    hide();
    event->ignore();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && tray_ && isMinimized())
        QTimer::singleShot(0, this, &QWidget::hide);
}

void MainWindow::BrowseAddresses()
{
    AddressDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        watch_.SetByHand(dialog.chosen().toStdString());
}

void MainWindow::AddContact()
{
    ContactDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted || !dialog.contact())
        return;
    Contact contact = *dialog.contact();
    contacts_->AddAtTop(contact);
    list_->setCurrentIndex(contacts_->index(0, 0));
    if (!AppendContact(ContactsFilePath(), contact))
        ShowFileProblem(ContactsFilePath());
}

void MainWindow::RemoveContact()
{
    QModelIndexList selected = list_->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    contacts_->Remove(selected.front().row());
    if (!RewriteContacts(ContactsFilePath(), contacts_->contacts()))
        ShowFileProblem(ContactsFilePath());
}

// The notice now, to everyone, with the watched address as old and new.
void MainWindow::EmailContacts()
{
    const ContactList& contacts = contacts_->contacts();
    if (contacts.empty())
        return;
    std::string address = watch_.watched();
    QString question = QString::fromStdString(SendNowQuestion(address, contacts.size()));
    if (QMessageBox::question(this, "Message", question) == QMessageBox::Yes)
        mailing_.Start(contacts, template_, address, address, LocalTimeNow());
}

void MainWindow::EditTemplate()
{
    template_.sampleAddress = watch_.watched();
    TemplateDialog dialog(template_, TemplateFilePath(), this);
    dialog.exec();
}

void MainWindow::EditMailServer()
{
    MailServerDialog dialog(mailer_, this);
    dialog.exec();
}

void MainWindow::ToggleStartup(bool on)
{
    bool done = on ? TurnAutostartOn({kAutostartId, kTitle, "My Lanterne", StartupCommand()})
                   : TurnAutostartOff(kAutostartId);
    if (!done)
        startup_->setChecked(IsAutostartOn(kAutostartId));
}

void MainWindow::ShowMailingStatus(const MailingStatus& status)
{
    mailStatus_->setText(QString::fromStdString(status.text));
    KeepTextWhole(*centralWidget());
    if (tray_)
        tray_->setToolTip(status.failed ? QString(kTitle) + "\n" + mailStatus_->text() : QString(kTitle));
}

// The list in the window stays as the person left it; the file does not
// follow, and they should know before the next start.
void MainWindow::ShowFileProblem(const std::string& path)
{
    mailStatus_->setText("Could not write " + QString::fromStdString(path) +
                         "; the change is lost when Lanterne ends.");
    KeepTextWhole(*centralWidget());
}

void MainWindow::StartTimer(WatchTimer timer, int periodMs)
{
    (timer == WatchTimer::Check ? checkTimer_ : firstChoiceTimer_).start(periodMs);
}

void MainWindow::StopTimer(WatchTimer timer)
{
    (timer == WatchTimer::Check ? checkTimer_ : firstChoiceTimer_).stop();
}

void MainWindow::SetWatchedAddress(const std::string& address)
{
    settings_.PutEntry("MonitoredAddress", address);
    address_->setText(QString::fromStdString(address));
}

std::optional<std::string> MainWindow::ChooseAddress()
{
    AddressDialog dialog(isVisible() ? this : nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen().toStdString();
}

void MainWindow::EndProgram()
{
    QCoreApplication::exit(0);
}

void MainWindow::ShowMessage(const std::string& text)
{
    QMessageBox::information(this, "Message", QString::fromStdString(text));
}

void MainWindow::NotifyContacts(const std::string& oldAddress, const std::string& newAddress)
{
    mailing_.Start(contacts_->contacts(), template_, oldAddress, newAddress, LocalTimeNow());
}
