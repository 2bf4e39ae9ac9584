#include "shell/window/dialogs/options_dialog.h"

#include "desktop/buddy_label.h"
#include "desktop/login_switch.h"
#include "desktop/qt_text.h"
#include "shell/window/dialogs/options_checks.h"
#include "support/interface_addresses.h"
#include "support/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

std::string S(const QString& text)
{
    return text.toStdString();
}

LoginEntry WebServerAtLogin()
{
    return {std::string(kWebServerAutostartId), "My Web Server", "Serves your web site from this computer", {}};
}

}  // namespace

OptionsDialog::OptionsDialog(OptionsValues& values, OptionsMode mode, QWidget* parent)
    : QDialog(parent), values_(values), mode_(mode)
{
    setWindowTitle(tr("Options"));
    CreateControls();
    Fill();
    UpdateEnabled();
}

void OptionsDialog::SetWebViewRunner(WebViewRunner runner)
{
    webView_ = std::move(runner);
    wizard_->setEnabled(static_cast<bool>(webView_));
}

void OptionsDialog::CreateControls()
{
    startup_ = new QCheckBox(tr("Launch Webserver with windows"));
    AttachLoginSwitch(*startup_, WebServerAtLogin(), [this](const QString& path) {
        Message(tr("Unable to change whether the web server starts when you log in:\n%1").arg(path));
    });

    port_ = new QLineEdit;
    port_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), port_));
    port_->setMaxLength(5);
    port_->setMaximumWidth(port_->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    address_ = new QComboBox;
    address_->setEditable(true);
    address_->setInsertPolicy(QComboBox::NoInsert);
    address_->setMinimumContentsLength(15);
    behindRouter_ = new QCheckBox(tr("I'm behind a router"));
    connect(behindRouter_, &QCheckBox::toggled, this, &OptionsDialog::OnRouterToggled);
    router_ = new QLineEdit;
    router_->setAccessibleName(tr("Router address"));

    auto* network = new QGridLayout;
    network->addWidget(BuddyLabel(tr("P&ort:"), port_), 0, 0);
    network->addWidget(port_, 0, 1);
    network->addWidget(BuddyLabel(tr("&IP"), address_), 0, 2, Qt::AlignRight);
    network->addWidget(address_, 0, 3);
    network->addWidget(behindRouter_, 1, 0, 1, 2);
    network->addWidget(router_, 1, 2, 1, 2);
    network->setColumnStretch(3, 1);

    fileLogging_ = new QCheckBox(tr("Enable &File Logging"));
    lookups_ = new QCheckBox(tr("Use Hostname &Lookups"));
    statsApp_ = new QLineEdit;
    browse_ = new QPushButton(tr("&Browse"));
    browse_->setAutoDefault(false);
    connect(browse_, &QPushButton::clicked, this, [this] { ChooseProgram(statsApp_, tr("Statistics Viewer"), true); });
    auto* logging = new QGroupBox(tr("File Logging"));
    auto* loggingChecks = new QHBoxLayout;
    loggingChecks->addWidget(fileLogging_);
    loggingChecks->addStretch(1);
    loggingChecks->addWidget(lookups_);
    auto* viewer = new QHBoxLayout;
    viewer->addWidget(BuddyLabel(tr("&Statistics Viewer"), statsApp_));
    viewer->addWidget(statsApp_, 1);
    viewer->addWidget(browse_);
    auto* loggingLayout = new QVBoxLayout(logging);
    loggingLayout->addLayout(loggingChecks);
    loggingLayout->addLayout(viewer);

    serverName_ = new QLineEdit;
    usePhp_ = new QCheckBox(tr("Uses Php"));
    connect(usePhp_, &QCheckBox::toggled, this, &OptionsDialog::UpdateEnabled);
    phpLocation_ = new QLineEdit;
    phpLocation_->setAccessibleName(tr("PHP location"));
    choosePhp_ = new QPushButton(tr("&Php Location"));
    choosePhp_->setAutoDefault(false);
    connect(choosePhp_, &QPushButton::clicked, this,
            [this] { ChooseProgram(phpLocation_, tr("Php Location"), false); });
    auto* server = new QGridLayout;
    server->addWidget(BuddyLabel(tr("Server Name"), serverName_), 0, 0);
    server->addWidget(serverName_, 0, 1, 1, 2);
    server->addWidget(usePhp_, 1, 0);
    server->addWidget(phpLocation_, 1, 1);
    server->addWidget(choosePhp_, 1, 2);
    server->setColumnStretch(1, 1);

    wizard_ = new QPushButton(tr("&Wizard"));
    wizard_->setAutoDefault(false);
    wizard_->setEnabled(false);
    connect(wizard_, &QPushButton::clicked, this, &OptionsDialog::OnWizard);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    buttons->button(QDialogButtonBox::Help)->setText(tr("&Help"));
    buttons->button(QDialogButtonBox::Help)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &OptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &OptionsDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, &OptionsDialog::helpRequested);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(wizard_);
    bottom->addWidget(buttons, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(startup_);
    layout->addLayout(network);
    layout->addWidget(logging);
    layout->addLayout(server);
    layout->addStretch(1);
    layout->addLayout(bottom);
    // Room for a full path in the program boxes.
    setMinimumWidth(fontMetrics().averageCharWidth() * 64);
}

void OptionsDialog::Fill()
{
    port_->setText(QString::number(values_.port));
    statsApp_->setText(FromView(values_.statsApp));
    phpLocation_->setText(FromView(values_.phpLocation));
    serverName_->setText(FromView(values_.serverName));
    router_->setText(FromView(values_.firewall));
    lookups_->setChecked(values_.hostnameLookups);
    fileLogging_->setChecked(values_.enableFileLogging);
    behindRouter_->setChecked(values_.behindFirewall);
    usePhp_->setChecked(values_.usePhp);
    FillAddressBox();
}

void OptionsDialog::FillAddressBox()
{
    const std::vector<std::string> entries = AddressBoxEntries(
        ListenableAddresses(ReadInterfaceAddresses().value_or(std::vector<InterfaceAddress>{})));
    for (const std::string& entry : entries)
        address_->addItem(FromView(entry));
    const int selected = AddressEntryFor(entries, values_.bindingIp);
    address_->setCurrentIndex(selected);
    // An address that is no longer listed stays in the edit box, so that
    // it is seen rather than silently lost.
    if (selected < 0)
        address_->setEditText(FromView(values_.bindingIp));
}

void OptionsDialog::UpdateEnabled()
{
    router_->setEnabled(behindRouter_->isChecked());
    phpLocation_->setEnabled(usePhp_->isChecked());
    choosePhp_->setEnabled(usePhp_->isChecked());
}

void OptionsDialog::OnRouterToggled(bool checked)
{
    UpdateEnabled();
    if (checked)
        router_->setFocus();
}

void OptionsDialog::OnWizard()
{
    if (!webView_)
        return;
    if (webView_(mode_) && mode_ == OptionsMode::FirstRun)
        mode_ = OptionsMode::Normal;
}

bool OptionsDialog::CompleteFirstRun()
{
    if (mode_ == OptionsMode::FirstRun && webView_)
        OnWizard();
    return mode_ != OptionsMode::FirstRun || !webView_;
}

void OptionsDialog::ChooseProgram(QLineEdit* box, const QString& title, bool quoteBlanks)
{
    const QString current = box->text().trimmed();
    const QString start = current.isEmpty() || !QFileInfo(current).isAbsolute() ? QDir::currentPath() : current;
    const QString picked = QFileDialog::getOpenFileName(this, title, start);
    if (picked.isEmpty() || !IsPickableProgram(S(picked)))
        return;
    // The statistics viewer is a command line: a path with blanks is quoted.
    box->setText(quoteBlanks && picked.contains(QLatin1Char(' ')) ? QLatin1Char('"') + picked + QLatin1Char('"')
                                                                  : picked);
}

void OptionsDialog::accept()
{
    if (!CompleteFirstRun())
        return;
    const std::optional<uint32_t> port = ParsePort(S(port_->text()));
    if (!port) {
        Message(FromView(kPortMessage));
        port_->setFocus();
        port_->selectAll();
        return;
    }
    const std::string address(TrimView(S(address_->currentText())));
    if (AddressCheck check = CheckBindingAddresses(address); check.problem != AddressProblem::None) {
        Message(FromView(check.message));
        address_->setFocus();
        return;
    }

    values_.port = *port;
    values_.bindingIp = address;
    values_.statsApp = S(statsApp_->text());
    values_.phpLocation = S(phpLocation_->text());
    values_.serverName = S(serverName_->text());
    values_.firewall = S(router_->text());
    values_.hostnameLookups = lookups_->isChecked();
    values_.enableFileLogging = fileLogging_->isChecked();
    values_.behindFirewall = behindRouter_->isChecked();
    values_.usePhp = usePhp_->isChecked();
    QDialog::accept();
}

void OptionsDialog::Message(const QString& text)
{
    QMessageBox::warning(this, FromView(kOptionsMessageCaption), text);
}
