// The Options dialog: port and binding address, router address, file
// logging, host name lookups, statistics viewer, server name and PHP
// interpreter, HTTPS (port, certificate and key, the fingerprint of the
// certificate in use, a new certificate of the server's own), the start
// with the desktop, the Web View dialog and help.
// It edits the values it is given and writes them back only on OK; the
// document applies them.
#pragma once

#include "server/core/operator_interface.h"

#include <QDialog>

#include <functional>
#include <string_view>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The XDG autostart entry of the web server ("Launch Webserver with windows").
inline constexpr std::string_view kWebServerAutostartId = "kx-webserver";

class OptionsDialog : public QDialog {
    Q_OBJECT

public:
    // Runs the Web View dialog; true when it ended with OK.
    using WebViewRunner = std::function<bool(OptionsMode mode)>;

    OptionsDialog(OptionsValues& values, OptionsMode mode, QWidget* parent = nullptr);

    // Without a runner the "&Wizard" button is disabled and the first run's
    // OK does not ask for the Web View dialog.
    void SetWebViewRunner(WebViewRunner runner);

    void accept() override;

signals:
    // "&Help": the owner shows the help page over this dialog.
    void helpRequested();

private:
    void CreateControls();
    void Fill();
    void UpdateEnabled();
    void FillAddressBox();
    void OnRouterToggled(bool checked);
    void OnWizard();
    void ChooseProgram(QLineEdit* box, const QString& title, bool quoteBlanks);
    void ChoosePemFile(QLineEdit* box, const QString& title);
    void OnNewCertificate();
    // The HTTPS boxes' values, checked; false after telling what is wrong.
    bool TakeHttps(uint32_t httpPort);
    bool CompleteFirstRun();
    void Message(const QString& text);

    OptionsValues& values_;
    OptionsMode mode_;
    WebViewRunner webView_;

    QCheckBox* startup_ = nullptr;
    QLineEdit* port_ = nullptr;
    QComboBox* address_ = nullptr;
    QCheckBox* behindRouter_ = nullptr;
    QLineEdit* router_ = nullptr;
    QCheckBox* fileLogging_ = nullptr;
    QCheckBox* lookups_ = nullptr;
    QLineEdit* statsApp_ = nullptr;
    QPushButton* browse_ = nullptr;
    QLineEdit* serverName_ = nullptr;
    QCheckBox* usePhp_ = nullptr;
    QLineEdit* phpLocation_ = nullptr;
    QPushButton* choosePhp_ = nullptr;
    QLineEdit* httpsPort_ = nullptr;
    QLineEdit* tlsCertificate_ = nullptr;
    QPushButton* chooseCertificate_ = nullptr;
    QLineEdit* tlsKey_ = nullptr;
    QPushButton* chooseKey_ = nullptr;
    QLineEdit* fingerprint_ = nullptr;
    QPushButton* newCertificate_ = nullptr;
    bool makeNewCertificate_ = false;
    QPushButton* wizard_ = nullptr;
};
