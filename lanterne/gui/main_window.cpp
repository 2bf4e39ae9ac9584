/*
 * Ties the pieces together. A ContactBook is shown through ContactsModel, an AddressWatch decides
 * when the watched address changed, and a ContactMailing sends the notices through SmtpMailer. As
 * the watch's WatchHost, the window supplies timers, dialogs, messages and the setting write, and
 * it starts the mailing when NotifyContacts is called. The buttons open dialogs that edit the
 * book, the template and the mail server. The tray icon lets closing or minimising hide the window
 * instead of ending the program.
 */
#include "lanterne/gui/main_window.h"

#include "desktop/buddy_label.h"
#include "desktop/fit_text.h"
#include "desktop/login_switch.h"
#include "desktop/tray_icon.h"
#include "lanterne/gui/address_dialog.h"
#include "lanterne/gui/contact_dialog.h"
#include "lanterne/gui/contacts_model.h"
#include "lanterne/gui/mail_server_dialog.h"
#include "lanterne/gui/template_dialog.h"
#include "lanterne/lanterne_settings.h"
#include "lanterne/notice_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr const char* kTitle = "Lanterne";
constexpr int kListMinimumWidth = 300;
// The list is not laid out when its widths are read: its least width stands
// for its client width.
constexpr ColumnFill kContactsFill{kListMinimumWidth, 5, 40};

}  // namespace

MainWindow::MainWindow(const SettingsStore& settings)
    : settings_(settings),
      book_(ContactsFilePath()),
      contacts_(std::make_unique<ContactsModel>(book_)),
      columnWidths_(settings_, ContactsModel::kColumns),
      list_(new QTreeView),
      address_(new QLineEdit),
      mailStatus_(new QLabel),
      startup_(new QCheckBox(tr("Run when windows Starts"))),
      watch_(addresses_, *this),
      retryTimer_(this),
      mailer_([this](std::function<void()> finish) {
          // The mailer finishes its sends off the window's thread; queuing each finish onto this
          // object runs it on the window's thread.
          QMetaObject::invokeMethod(this, std::move(finish), Qt::QueuedConnection);
      }),
      mailing_(mailer_, retryTimer_, [this](const MailingStatus& status) { ShowMailingStatus(status); })
{
    // The data directory must exist before the template and contacts files in it are read or
    // written.
    MakeLanterneDataDir();
    template_ = LoadTemplate(TemplateFilePath());
    setWindowIcon(QIcon(QStringLiteral(":/lanterne.svg")));

    CreateLayout();
    // The timers are connected before the watch starts, so any timer it starts reaches it on
    // timeout.
    CreateTimers();

    std::string watched = ReadMonitoredAddress(settings_);
    address_->setText(QString::fromStdString(watched));
    // The tray icon exists before the watch starts and before any mailing status can be shown on
    // it.
    CreateTrayIcon();
    watch_.Start(watched);
    resize(sizeHint().expandedTo(QSize(560, 300)));
    columnWidths_.Restore(*list_->header(), kContactsFill);
    setWindowTitle(QString::fromUtf8(kTitle));
    book_.Load();
}

MainWindow::~MainWindow()
{
    // Stopped first, so no check runs while the window is being torn down.
    checkTimer_.stop();
    // The widths are written back on every exit, as the person left them.
    columnWidths_.Save(*list_->header());
}

void MainWindow::CreateLayout()
{
    address_->setReadOnly(true);
    address_->setAccessibleName(tr("Address to Monitor"));
    QLabel* addressLabel = BuddyLabel(tr("Address to Monitor"), address_);
    list_->setModel(contacts_.get());
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setAccessibleName(tr("Contacts"));
    list_->setMinimumWidth(kListMinimumWidth);
    mailStatus_->setWordWrap(true);
    mailStatus_->setAccessibleDescription(tr("Mail status"));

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
    // Both timers only forward to the watch, which tells them apart by WatchTimer.
    connect(&checkTimer_, &QTimer::timeout, this, [this] { watch_.OnTimer(WatchTimer::Check); });
    connect(&firstChoiceTimer_, &QTimer::timeout, this, [this] { watch_.OnTimer(WatchTimer::FirstChoice); });
    // One-shot, while the check timer repeats.
    firstChoiceTimer_.setSingleShot(true);
}

QWidget* MainWindow::CreateButtons()
{
    struct Command {
        const char* label;
        void (MainWindow::*run)();
    } const commands[] = {
        {QT_TR_NOOP("Browse Addresses"), &MainWindow::BrowseAddresses},
        {QT_TR_NOOP("Add to Contacts"), &MainWindow::AddContact},
        {QT_TR_NOOP("Remove From Contacts"), &MainWindow::RemoveContact},
        {QT_TR_NOOP("Email Contacts"), &MainWindow::EmailContacts},
        {QT_TR_NOOP("Email Template"), &MainWindow::EditTemplate},
        {QT_TR_NOOP("Mail Server"), &MainWindow::EditMailServer},
    };
    auto* buttons = new QWidget;
    auto* column = new QVBoxLayout(buttons);
    column->setContentsMargins(0, 0, 0, 0);
    for (const Command& command : commands) {
        // The labels are only marked with QT_TR_NOOP above and are translated here at run time.
        auto* button = new QPushButton(tr(command.label));
        connect(button, &QPushButton::clicked, this, command.run);
        column->addWidget(button);
    }
    column->addWidget(startup_);
    // The check box adds or removes a login entry that starts Lanterne with --minimized; a failure
    // shows the path that could not be changed.
    AttachLoginSwitch(*startup_, {"lanterne", kTitle, "My Lanterne", {"--minimized"}}, [this](const QString& path) {
        ShowMessage(tr("Unable to change whether Lanterne starts when you log in:\n%1").arg(path).toStdString());
    });
    column->addStretch();
    auto* exit = new QPushButton(tr("Exit"));
    connect(exit, &QPushButton::clicked, qApp, &QApplication::quit);
    column->addWidget(exit);
    return buttons;
}

void MainWindow::CreateTrayIcon()
{
    tray_ = new TrayIcon(
        windowIcon(), QString::fromUtf8(kTitle), [this] { ShowFromTray(); }, [] { QApplication::quit(); }, this);
}

void MainWindow::ShowFromTray()
{
    BringWindowBack(*this);
}

void MainWindow::ShowAtStart(bool minimized)
{
    // With a tray, a minimised start shows nothing; without one, the window starts minimised.
    if (minimized && TrayIcon::CanHideWindows())
        return;
    if (minimized)
        showMinimized();
    else
        show();
}

// Without a tray the window is an ordinary one: closing it ends the program.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!TrayIcon::CanHideWindows()) {
        event->accept();
        qApp->quit();
        return;
    }
    // With a tray, the window only hides, and the close is refused so the program keeps running.
    hide();
    event->ignore();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Hidden on the next pass of the event loop, after the state change has been handled.
    if (event->type() == QEvent::WindowStateChange && TrayIcon::CanHideWindows() && isMinimized())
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
    const bool written = book_.AddAtTop(*dialog.contact());
    // A new contact goes in at the top, so row 0 selects it.
    list_->setCurrentIndex(contacts_->index(0, 0));
    if (!written)
        ShowFileProblem(book_.path());
}

void MainWindow::RemoveContact()
{
    QModelIndexList selected = list_->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // Selection is single, so the first selected row is the only one.
    if (!book_.Remove(static_cast<size_t>(selected.front().row())))
        ShowFileProblem(book_.path());
}

// The notice now, to everyone, with the watched address as old and new.
void MainWindow::EmailContacts()
{
    const ContactList& contacts = book_.contacts();
    if (contacts.empty())
        return;
    std::string address = watch_.watched();
    QString question = QString::fromStdString(SendNowQuestion(address, contacts.size()));
    // Old and new address are the same, since nothing changed.
    if (QMessageBox::question(this, tr("Message"), question) == QMessageBox::Yes)
        mailing_.Start(contacts, template_, address, address, LocalTimeNow());
}

void MainWindow::EditTemplate()
{
    // Gives the template dialog's preview the watched address as its sample.
    template_.sampleAddress = watch_.watched();
    TemplateDialog dialog(template_, TemplateFilePath(), this);
    dialog.exec();
}

void MainWindow::EditMailServer()
{
    MailServerDialog dialog(mailer_, settings_, this);
    dialog.exec();
}

void MainWindow::ShowMailingStatus(const MailingStatus& status)
{
    mailStatus_->setText(QString::fromStdString(status.text));
    KeepTextWhole(*centralWidget());
    const QString title = QString::fromUtf8(kTitle);
    // The tooltip carries the status only when the mailing failed.
    tray_->SetToolTip(status.failed ? title + QLatin1Char('\n') + mailStatus_->text() : title);
}

// The list in the window stays as the person left it; the file does not
// follow, and they should know before the next start.
void MainWindow::ShowFileProblem(const std::string& path)
{
    // The message stays until the next mailing status replaces it.
    mailStatus_->setText(
        tr("Could not write %1; the change is lost when Lanterne ends.").arg(QString::fromStdString(path)));
    KeepTextWhole(*centralWidget());
}

// Check maps to the repeating timer, and any other value maps to the one-shot first-choice timer.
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
    // The setting is written before the field shows the new address.
    Save(settings_, lanterne_setting::kMonitoredAddress, address);
    address_->setText(QString::fromStdString(address));
}

std::optional<std::string> MainWindow::ChooseAddress()
{
    // While the window is hidden in the tray it is not used as a parent, so the dialog opens on
    // its own.
    AddressDialog dialog(isVisible() ? this : nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen().toStdString();
}

void MainWindow::EndProgram()
{
    // Ends the event loop with 0, which main then returns.
    QCoreApplication::exit(0);
}

void MainWindow::ShowMessage(const std::string& text)
{
    QMessageBox::information(this, tr("Message"), QString::fromStdString(text));
}

void MainWindow::NotifyContacts(const std::string& oldAddress, const std::string& newAddress)
{
    mailing_.Start(book_.contacts(), template_, oldAddress, newAddress, LocalTimeNow());
}
