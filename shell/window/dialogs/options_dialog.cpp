/*
 * Shows the server's options in one modal form and writes them into values_ only when every check
 * on OK passes. The constructor builds the widgets, fills them from the values, then sets which
 * are enabled; UpdateEnabled runs again whenever a checkbox or the certificate or key box changes.
 * On OK, a first run must first pass the Web View wizard when a runner is set. Then the HTTP port,
 * binding address and HTTPS fields are checked in that order, and the first failure shows a
 * warning and focuses its box. Making a new certificate is only recorded, and takes effect with
 * OK.
 */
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

#include <ctime>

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
    // setChecked emits toggled only on a change, so boxes filled as unchecked never ran
    // UpdateEnabled; this final call covers them.
    UpdateEnabled();
}

void OptionsDialog::SetWebViewRunner(WebViewRunner runner)
{
    webView_ = std::move(runner);
    // The Wizard button is enabled only while a runner is held; an empty function disables it
    // again.
    wizard_->setEnabled(static_cast<bool>(webView_));
}

void OptionsDialog::CreateControls()
{
    startup_ = new QCheckBox(tr("Launch Webserver with windows"));
    // A failure to change the login start is reported in a warning naming the path involved.
    AttachLoginSwitch(*startup_, WebServerAtLogin(), [this](const QString& path) {
        Message(tr("Unable to change whether the web server starts when you log in:\n%1").arg(path));
    });

    port_ = new QLineEdit;
    // The validator allows up to five digits only; zero and the range are checked on OK by
    // ParsePort, so the box may hold 0 or 99999 until then.
    port_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), port_));
    port_->setMaxLength(5);
    // Wide enough for six zeros plus a small margin; the HTTPS box copies this width.
    port_->setMaximumWidth(port_->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    address_ = new QComboBox;
    address_->setEditable(true);
    // Typed addresses are not added to the list; OK reads currentText instead.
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
    // The statistics viewer's path is quoted when it contains blanks; the PHP location below is
    // not.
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
    // Ticking PHP enables its path box and button through UpdateEnabled.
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

    httpsPort_ = new QLineEdit;
    httpsPort_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), httpsPort_));
    httpsPort_->setMaxLength(5);
    httpsPort_->setMaximumWidth(port_->maximumWidth());
    tlsCertificate_ = new QLineEdit;
    // Typing in either file box decides again whether a new server certificate may be requested.
    connect(tlsCertificate_, &QLineEdit::textChanged, this, &OptionsDialog::UpdateEnabled);
    chooseCertificate_ = new QPushButton(tr("B&rowse"));
    chooseCertificate_->setAccessibleName(tr("Browse for the certificate"));
    chooseCertificate_->setAutoDefault(false);
    connect(chooseCertificate_, &QPushButton::clicked, this,
            [this] { ChoosePemFile(tlsCertificate_, tr("HTTPS Certificate")); });
    tlsKey_ = new QLineEdit;
    connect(tlsKey_, &QLineEdit::textChanged, this, &OptionsDialog::UpdateEnabled);
    chooseKey_ = new QPushButton(tr("Bro&wse"));
    chooseKey_->setAccessibleName(tr("Browse for the private key"));
    chooseKey_->setAutoDefault(false);
    connect(chooseKey_, &QPushButton::clicked, this, [this] { ChoosePemFile(tlsKey_, tr("HTTPS Private Key")); });
    fingerprint_ = new QLineEdit;
    fingerprint_->setReadOnly(true);
    fingerprint_->setPlaceholderText(tr("No certificate in use"));
    newCertificate_ = new QPushButton(tr("Make a &new certificate"));
    newCertificate_->setAutoDefault(false);
    connect(newCertificate_, &QPushButton::clicked, this, &OptionsDialog::OnNewCertificate);
    auto* https = new QGroupBox(tr("HTTPS"));
    auto* httpsLayout = new QGridLayout(https);
    httpsLayout->addWidget(BuddyLabel(tr("HTTPS por&t (0: off):"), httpsPort_), 0, 0);
    httpsLayout->addWidget(httpsPort_, 0, 1, Qt::AlignLeft);
    httpsLayout->addWidget(BuddyLabel(tr("&Certificate:"), tlsCertificate_), 1, 0);
    httpsLayout->addWidget(tlsCertificate_, 1, 1);
    httpsLayout->addWidget(chooseCertificate_, 1, 2);
    httpsLayout->addWidget(BuddyLabel(tr("Private &key:"), tlsKey_), 2, 0);
    httpsLayout->addWidget(tlsKey_, 2, 1);
    httpsLayout->addWidget(chooseKey_, 2, 2);
    httpsLayout->addWidget(BuddyLabel(tr("Fingerprint (SHA-256):"), fingerprint_), 3, 0);
    httpsLayout->addWidget(fingerprint_, 3, 1);
    httpsLayout->addWidget(newCertificate_, 4, 1, Qt::AlignLeft);
    httpsLayout->setColumnStretch(1, 1);

    wizard_ = new QPushButton(tr("&Wizard"));
    wizard_->setAutoDefault(false);
    // Disabled until SetWebViewRunner supplies a runner.
    wizard_->setEnabled(false);
    connect(wizard_, &QPushButton::clicked, this, &OptionsDialog::OnWizard);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    buttons->button(QDialogButtonBox::Help)->setText(tr("&Help"));
    buttons->button(QDialogButtonBox::Help)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &OptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &OptionsDialog::reject);
    // Help is only forwarded as the dialog's signal; RunOptionsDialog is what opens the help over
    // the dialog.
    connect(buttons, &QDialogButtonBox::helpRequested, this, &OptionsDialog::helpRequested);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(wizard_);
    bottom->addWidget(buttons, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(startup_);
    layout->addLayout(network);
    layout->addWidget(logging);
    layout->addLayout(server);
    layout->addWidget(https);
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
    httpsPort_->setText(QString::number(values_.httpsPort));
    tlsCertificate_->setText(FromView(values_.tlsCertificate));
    tlsKey_->setText(FromView(values_.tlsPrivateKey));
    fingerprint_->setText(FromView(values_.certificateFingerprint));
    FillAddressBox();
}

void OptionsDialog::FillAddressBox()
{
    // If the interface read fails, only the loopback entry is listed.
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

// Recomputes every dependent enabled state from the widgets as they are now, so it can run from
// any signal in any order.
void OptionsDialog::UpdateEnabled()
{
    router_->setEnabled(behindRouter_->isChecked());
    phpLocation_->setEnabled(usePhp_->isChecked());
    choosePhp_->setEnabled(usePhp_->isChecked());
    // Only the certificate the server makes for itself can be made anew.
    newCertificate_->setEnabled(!makeNewCertificate_ && tlsCertificate_->text().isEmpty() && tlsKey_->text().isEmpty());
}

void OptionsDialog::OnNewCertificate()
{
    // Only a flag: no certificate is made here. TakeHttps passes it into values_ on OK, so Cancel
    // drops it, and once it is set the button stays disabled.
    makeNewCertificate_ = true;
    fingerprint_->setText(tr("A new certificate is made when you press OK"));
    UpdateEnabled();
}

void OptionsDialog::ChoosePemFile(QLineEdit* box, const QString& title)
{
    const QString current = box->text().trimmed();
    // An empty or relative path starts the file dialog in the process's current folder; an
    // absolute one starts at that path.
    const QString start = current.isEmpty() || !QFileInfo(current).isAbsolute() ? QDir::currentPath() : current;
    const QString picked = QFileDialog::getOpenFileName(this, title, start,
                                                        tr("PEM files (*.pem *.crt *.key);;All files (*)"));
    // Cancelling the file dialog leaves the box as it was.
    if (!picked.isEmpty())
        box->setText(picked);
}

bool OptionsDialog::TakeHttps(uint32_t httpPort)
{
    // An empty box fails here too, because ParsePort rejects empty text.
    const std::optional<uint32_t> port = ParseHttpsPort(S(httpsPort_->text()), httpPort);
    if (!port) {
        Message(FromView(kHttpsPortMessage));
        httpsPort_->setFocus();
        httpsPort_->selectAll();
        return false;
    }
    // The trimmed texts are both the ones checked and the ones stored.
    const std::string certificate(TrimView(S(tlsCertificate_->text())));
    const std::string key(TrimView(S(tlsKey_->text())));
    // With HTTPS off (port 0) the files are not checked, but they are still stored as typed.
    if (*port != 0) {
        if (std::string problem = TlsFilesProblem(certificate, key, std::time(nullptr)); !problem.empty()) {
            Message(FromView(problem));
            // The message names the file at fault, and focus goes to the certificate box.
            tlsCertificate_->setFocus();
            return false;
        }
    }
    // values_ is written only after every HTTPS check has passed, so a failure leaves it as it
    // was.
    values_.httpsPort = *port;
    values_.tlsCertificate = certificate;
    values_.tlsPrivateKey = key;
    values_.makeNewCertificate = makeNewCertificate_;
    return true;
}

void OptionsDialog::OnRouterToggled(bool checked)
{
    UpdateEnabled();
    // Focus moves to the router box only when it is switched on, so the address can be typed
    // straight away.
    if (checked)
        router_->setFocus();
}

void OptionsDialog::OnWizard()
{
    if (!webView_)
        return;
    // Only a Web View run that ends with OK clears the first-run mode; after Cancel it stays, and
    // the next OK asks again.
    if (webView_(mode_) && mode_ == OptionsMode::FirstRun)
        mode_ = OptionsMode::Normal;
}

bool OptionsDialog::CompleteFirstRun()
{
    // On a first run with a runner, OK runs the wizard first and passes only when the wizard ended
    // with OK. Without a runner, the first run is let through.
    if (mode_ == OptionsMode::FirstRun && webView_)
        OnWizard();
    return mode_ != OptionsMode::FirstRun || !webView_;
}

void OptionsDialog::ChooseProgram(QLineEdit* box, const QString& title, bool quoteBlanks)
{
    const QString current = box->text().trimmed();
    const QString start = current.isEmpty() || !QFileInfo(current).isAbsolute() ? QDir::currentPath() : current;
    const QString picked = QFileDialog::getOpenFileName(this, title, start);
    // A cancelled pick, a missing file or a folder leaves the box as it was.
    if (picked.isEmpty() || !IsPickableProgram(S(picked)))
        return;
    // The statistics viewer is a command line: a path with blanks is quoted.
    box->setText(quoteBlanks && picked.contains(QLatin1Char(' ')) ? QLatin1Char('"') + picked + QLatin1Char('"')
                                                                  : picked);
}

void OptionsDialog::accept()
{
    // The wizard comes before any field check, so a rejected wizard keeps the dialog open with
    // nothing stored.
    if (!CompleteFirstRun())
        return;
    // Checks run in form order and stop at the first failure, and none of them touches values_
    // until all have passed.
    const std::optional<uint32_t> port = ParsePort(S(port_->text()));
    if (!port) {
        Message(FromView(kPortMessage));
        port_->setFocus();
        port_->selectAll();
        return;
    }
    // Uses the combo's edit text, not its selected item, so a typed address is taken as it is,
    // trimmed.
    const std::string address(TrimView(S(address_->currentText())));
    if (AddressCheck check = CheckBindingAddresses(address); check.problem != AddressProblem::None) {
        Message(FromView(check.message));
        address_->setFocus();
        return;
    }
    // The parsed HTTP port is passed in so the HTTPS port can be refused when it is the same.
    if (!TakeHttps(*port))
        return;

    values_.port = *port;
    values_.bindingIp = address;
    // Free-text fields are stored untrimmed, unlike the address, the ports and the TLS file paths.
    values_.statsApp = S(statsApp_->text());
    values_.phpLocation = S(phpLocation_->text());
    values_.serverName = S(serverName_->text());
    values_.firewall = S(router_->text());
    values_.hostnameLookups = lookups_->isChecked();
    values_.enableFileLogging = fileLogging_->isChecked();
    values_.behindFirewall = behindRouter_->isChecked();
    values_.usePhp = usePhp_->isChecked();
    // The dialog closes with Accepted only after every value has been stored.
    QDialog::accept();
}

void OptionsDialog::Message(const QString& text)
{
    // Every message uses the same caption and appears as a warning over this dialog.
    QMessageBox::warning(this, FromView(kOptionsMessageCaption), text);
}
