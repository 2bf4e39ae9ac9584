// The Options dialog: filled from its values, the enable rules, the port
// and address checks, OK and Cancel, the first run's Web View dialog, the
// start with the desktop, the program chooser, help, every control named
// by its label, and screenshots.
#include "shell/window/dialogs/options_dialog.h"

#include "server/core/operator_interface.h"
#include "shell/window/dialogs/options_checks.h"
#include "support/autostart.h"
#include "support/file_store.h"
#include "support/files.h"
#include "support/interface_addresses.h"
#include "tests/qt_test_classes.h"
#include "tests/shell/window/gui_test_support.h"
#include "tests/temp_profile.h"
#include "tests/test_support.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

namespace {

// PHP is on and the router box is off here, so clicking either box shows a visible change; the
// HTTPS fields keep their defaults.
OptionsValues SomeValues()
{
    OptionsValues values;
    values.port = 8080;
    values.bindingIp = "127.0.0.1";
    values.serverName = "KX-WebServer/1.3.2.0";
    values.statsApp = "Notepad.exe";
    values.hostnameLookups = true;
    values.enableFileLogging = false;
    values.behindFirewall = false;
    values.firewall = "example.org:8080";
    values.usePhp = true;
    values.phpLocation = "/usr/bin/php-cgi";
    return values;
}

QPushButton* Button(QWidget& dialog, const QString& text)
{
    return Named<QPushButton>(dialog, text);
}
QCheckBox* Check(QWidget& dialog, const QString& text)
{
    return Named<QCheckBox>(dialog, text);
}

// The OK button is found through the dialog's button box, not by its label.
QPushButton* OkButton(QWidget& dialog)
{
    return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

// Presses OK; returns the message shown ("caption: text"), or "" when none was.
QString PressOk(QDialog& dialog)
{
    // `shown` is shared with the handler, which may run during the click, so that it can be read
    // afterwards.
    auto shown = std::make_shared<QString>();
    const StopLooking stop = AnswerNextMessageBox([shown](QMessageBox& box) {
        *shown = box.windowTitle() + QStringLiteral(": ") + box.text();
        box.accept();
    });
    QTest::mouseClick(OkButton(dialog), Qt::LeftButton);
    *stop = true;
    return *shown;
}

// certificateFingerprint is not among the fields compared, so setting it does not count as a
// change.
bool operator==(const OptionsValues& a, const OptionsValues& b)
{
    return a.port == b.port && a.bindingIp == b.bindingIp && a.serverName == b.serverName && a.statsApp == b.statsApp &&
           a.hostnameLookups == b.hostnameLookups && a.enableFileLogging == b.enableFileLogging &&
           a.behindFirewall == b.behindFirewall && a.firewall == b.firewall && a.usePhp == b.usePhp &&
           a.phpLocation == b.phpLocation && a.httpsPort == b.httpsPort && a.tlsCertificate == b.tlsCertificate &&
           a.tlsPrivateKey == b.tlsPrivateKey && a.makeNewCertificate == b.makeNewCertificate;
}

}  // namespace

class OptionsDialogTest : public QObject {
    Q_OBJECT

private slots:
    // A single profile serves the whole class; XDG_CONFIG_HOME points into it so that autostart
    // entries are written there and not into the user's configuration.
    void initTestCase()
    {
        profile_ = std::make_unique<TempProfile>();
        ::setenv("XDG_CONFIG_HOME", (profile_->home + "/config").c_str(), 1);
    }
    void cleanupTestCase() { profile_.reset(); }

    void OpensWithItsValues()
    {
        OptionsValues values = SomeValues();
        OptionsDialog dialog(values, OptionsMode::Normal);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Options"));
        QCOMPARE(Labelled<QLineEdit>(dialog, "P&ort:")->text(), QStringLiteral("8080"));
        QCOMPARE(Labelled<QLineEdit>(dialog, "&Statistics Viewer")->text(), QStringLiteral("Notepad.exe"));
        QCOMPARE(Labelled<QLineEdit>(dialog, "Server Name")->text(), QStringLiteral("KX-WebServer/1.3.2.0"));
        QCOMPARE(Named<QLineEdit>(dialog, "Router address")->text(), QStringLiteral("example.org:8080"));
        QCOMPARE(Named<QLineEdit>(dialog, "PHP location")->text(), QStringLiteral("/usr/bin/php-cgi"));
        QVERIFY(Check(dialog, "Use Hostname &Lookups")->isChecked());
        QVERIFY(!Check(dialog, "Enable &File Logging")->isChecked());
        QVERIFY(!Check(dialog, "I'm behind a router")->isChecked());
        QVERIFY(Check(dialog, "Uses Php")->isChecked());
        QVERIFY(!Check(dialog, "Launch Webserver with windows")->isChecked());

        // "127.0.0.1", then the machine's own addresses, IPv6 ones too; the
        // current one selected.
        QComboBox* address = Labelled<QComboBox>(dialog, "&IP");
        QStringList expected{"127.0.0.1"};
        for (const std::string& own :
             ListenableAddresses(ReadInterfaceAddresses().value_or(std::vector<InterfaceAddress>{})))
            expected << QString::fromStdString(own);
        QStringList listed;
        for (int i = 0; i < address->count(); ++i)
            listed << address->itemText(i);
        QCOMPARE(listed, expected);
        QCOMPARE(address->currentIndex(), 0);
        QVERIFY(address->isEditable());

        // An address no longer listed stays visible in the box.
        values.bindingIp = "192.0.2.1";
        // The combo box is editable, so an address that is not among its entries is still shown as
        // the current text.
        OptionsDialog stale(values, OptionsMode::Normal);
        QCOMPARE(Labelled<QComboBox>(stale, "&IP")->currentText(), QStringLiteral("192.0.2.1"));
    }

    void EnableRulesFollowTheirBoxes()
    {
        OptionsValues values = SomeValues();
        OptionsDialog dialog(values, OptionsMode::Normal);
        dialog.show();
        // Waiting for an active window is needed for the focus check below.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QLineEdit* router = Named<QLineEdit>(dialog, "Router address");
        QLineEdit* php = Named<QLineEdit>(dialog, "PHP location");
        QPushButton* choosePhp = Button(dialog, "&Php Location");
        QVERIFY(!router->isEnabled());
        QVERIFY(php->isEnabled() && choosePhp->isEnabled());

        QTest::mouseClick(Check(dialog, "Uses Php"), Qt::LeftButton);
        QVERIFY(!php->isEnabled() && !choosePhp->isEnabled());
        QTest::mouseClick(Check(dialog, "Uses Php"), Qt::LeftButton);
        QVERIFY(php->isEnabled() && choosePhp->isEnabled());

        QTest::mouseClick(Check(dialog, "I'm behind a router"), Qt::LeftButton);
        QVERIFY(router->isEnabled());
        // Ticking the router box also moves keyboard focus into the address field.
        QCOMPARE(dialog.focusWidget(), router);
        QTest::mouseClick(Check(dialog, "I'm behind a router"), Qt::LeftButton);
        QVERIFY(!router->isEnabled());

        // The opposite starting states check that the enable rules are applied when the dialog
        // opens, not only when a box is clicked.
        values.usePhp = false;
        values.behindFirewall = true;
        OptionsDialog other(values, OptionsMode::Normal);
        QVERIFY(Named<QLineEdit>(other, "Router address")->isEnabled());
        QVERIFY(!Named<QLineEdit>(other, "PHP location")->isEnabled());
        QVERIFY(!Button(other, "&Php Location")->isEnabled());
    }

    void PortIsChecked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0") << "0" << false;
        QTest::newRow("65536") << "65536" << false;
        QTest::newRow("99999") << "99999" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("letters") << "8o" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("65535") << "65535" << true;
    }

    void PortIsChecked()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        OptionsValues values = SomeValues();
        const OptionsValues before = values;
        OptionsDialog dialog(values, OptionsMode::Normal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        Labelled<QLineEdit>(dialog, "P&ort:")->setText(text);
        const QString message = PressOk(dialog);
        if (accepted) {
            QCOMPARE(message, QString());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            // Only an accepted value is written back to `values`.
            QCOMPARE(values.port, text.toUInt());
        } else {
            QCOMPARE(message, QStringLiteral("Message: Port must be between 0 and 65535"));
            QVERIFY(dialog.isVisible());
            // When the port is refused, the dialog stays open and leaves every value as it was.
            QVERIFY(values == before);
        }
    }

    void PortBoxTakesDigitsOnly()
    {
        OptionsValues values = SomeValues();
        OptionsDialog dialog(values, OptionsMode::Normal);
        QLineEdit* port = Labelled<QLineEdit>(dialog, "P&ort:");
        port->clear();
        // Worked through: the letters, the '-' and the blank are dropped, and so is the final '2',
        // because the box already holds five digits: "80801".
        QTest::keyClicks(port, "8a0-8x0 12");
        QCOMPARE(port->text(), QStringLiteral("80801"));
    }

    void AddressIsChecked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");  // empty: accepted
        // The text is stored trimmed, as the check in AddressIsChecked shows.
        QTest::newRow("loopback, blanks around") << " 127.0.0.1 "
                                                 << "";
        QTest::newRow("several") << "127.0.0.1, 0.0.0.0"
                                 << "";
        // This row is added only where the machine has an IPv6 loopback.
        if (testing_support::HasIpv6Loopback())
            QTest::newRow("IPv6 typed in") << "::1 127.0.0.1"
                                           << "";
        for (const char* refused : {"", "localhost", "192.0.2.1", "127.0.0.1 2001:db8::1", "fe80::1"})
            QTest::newRow(refused) << refused << QString::fromStdString(CheckBindingAddresses(refused).message);
    }

    void AddressIsChecked()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        OptionsValues values = SomeValues();
        // A starting address different from every row shows whether a refused entry left the
        // stored value alone.
        values.bindingIp = "10.1.2.3";
        OptionsDialog dialog(values, OptionsMode::Normal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        Labelled<QComboBox>(dialog, "&IP")->setEditText(text);
        const QString shown = PressOk(dialog);
        if (message.isEmpty()) {
            QCOMPARE(shown, QString());
            QCOMPARE(values.bindingIp, text.trimmed().toStdString());
        } else {
            QCOMPARE(shown, QStringLiteral("Message: ") + message);
            QVERIFY(dialog.isVisible());
            QCOMPARE(values.bindingIp, std::string("10.1.2.3"));
        }
    }

    void OkTakesEveryValueCancelNone()
    {
        OptionsValues values = SomeValues();
        const OptionsValues before = values;
        // The clicks toggle each check box from its SomeValues state; the router box is ticked
        // before its field is typed into, because the field is disabled until then.
        auto edit = [](OptionsDialog& dialog) {
            Labelled<QLineEdit>(dialog, "P&ort:")->setText("8081");
            Labelled<QLineEdit>(dialog, "&Statistics Viewer")->setText("mousepad");
            Labelled<QLineEdit>(dialog, "Server Name")->setText("My Server");
            QTest::mouseClick(Check(dialog, "I'm behind a router"), Qt::LeftButton);
            Named<QLineEdit>(dialog, "Router address")->setText("home.example.org");
            QTest::mouseClick(Check(dialog, "Enable &File Logging"), Qt::LeftButton);
            QTest::mouseClick(Check(dialog, "Use Hostname &Lookups"), Qt::LeftButton);
            QTest::mouseClick(Check(dialog, "Uses Php"), Qt::LeftButton);
            Named<QLineEdit>(dialog, "PHP location")->setText("/opt/php/php-cgi");
        };
        {
            // A dialog of its own is cancelled first with the same edits, so the OK part starts
            // again from the unchanged values.
            OptionsDialog dialog(values, OptionsMode::Normal);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            edit(dialog);
            QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QVERIFY(values == before);
        }
        OptionsDialog dialog(values, OptionsMode::Normal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        edit(dialog);
        QCOMPARE(PressOk(dialog), QString());
        // Each box the edits clicked becomes the opposite of its value in SomeValues.
        OptionsValues expected = before;
        expected.port = 8081;
        expected.statsApp = "mousepad";
        expected.serverName = "My Server";
        expected.behindFirewall = true;
        expected.firewall = "home.example.org";
        expected.enableFileLogging = true;
        expected.hostnameLookups = false;
        expected.usePhp = false;
        expected.phpLocation = "/opt/php/php-cgi";
        QVERIFY(values == expected);
    }

    void HttpsBoxesShowTheirValuesAndAreChecked()
    {
        OptionsValues values = SomeValues();
        values.httpsPort = 8443;
        values.certificateFingerprint = "AB:CD:EF";
        OptionsDialog dialog(values, OptionsMode::Normal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLineEdit* port = Labelled<QLineEdit>(dialog, "HTTPS por&t (0: off):");
        QLineEdit* certificate = Labelled<QLineEdit>(dialog, "&Certificate:");
        QLineEdit* key = Labelled<QLineEdit>(dialog, "Private &key:");
        QLineEdit* fingerprint = Labelled<QLineEdit>(dialog, "Fingerprint (SHA-256):");
        QPushButton* renew = Button(dialog, "Make a &new certificate");
        QCOMPARE(port->text(), QStringLiteral("8443"));
        QCOMPARE(fingerprint->text(), QStringLiteral("AB:CD:EF"));
        QVERIFY(fingerprint->isReadOnly());
        QVERIFY(renew->isEnabled());

        // The HTTP port again; a key without its certificate.
        const OptionsValues before = values;
        port->setText("8080");
        // The HTTPS port may not be the same as the HTTP port, 8080.
        QCOMPARE(PressOk(dialog), QStringLiteral("Message: ") + QString::fromUtf8(kHttpsPortMessage.data()));
        port->setText("8443");
        key->setText("/nowhere/key.pem");
        QVERIFY(!renew->isEnabled());  // only the server's own certificate is made anew
        // The dialog shows the same message that TlsFilesProblem gives for this certificate and
        // key.
        QCOMPARE(PressOk(dialog),
                 QStringLiteral("Message: ") + QString::fromStdString(TlsFilesProblem("", "/nowhere/key.pem", 0)));
        QVERIFY(dialog.isVisible());
        QVERIFY(values == before);

        // A file that does not exist is named.
        certificate->setText("/nowhere/cert.pem");
        QVERIFY(PressOk(dialog).contains(QStringLiteral("/nowhere/cert.pem")));

        key->clear();
        certificate->clear();
        // With both fields empty, a new certificate can be made; pressing the button disables it
        // and puts a note in the fingerprint field in place of a fingerprint.
        QVERIFY(renew->isEnabled());
        QTest::mouseClick(renew, Qt::LeftButton);
        QVERIFY(!renew->isEnabled());
        QCOMPARE(fingerprint->text(), QStringLiteral("A new certificate is made when you press OK"));
        port->setText("0");
        QCOMPARE(PressOk(dialog), QString());
        // Port 0 turns HTTPS off, yet the request for a new certificate is still stored.
        QCOMPARE(values.httpsPort, 0u);
        QVERIFY(values.makeNewCertificate);
        QCOMPARE(values.tlsCertificate, std::string());
    }

    void FirstRunOkAsksForTheWebViewDialogFirst()
    {
        OptionsValues values = SomeValues();
        OptionsDialog dialog(values, OptionsMode::FirstRun);
        std::vector<OptionsMode> asked;
        bool completes = false;
        // The runner records each mode it is asked with and returns `completes`, so a test can
        // make it cancel or complete the Web View dialog.
        dialog.SetWebViewRunner([&](OptionsMode mode) {
            asked.push_back(mode);
            return completes;
        });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(Button(dialog, "&Wizard")->isEnabled());

        QCOMPARE(PressOk(dialog), QString());  // Web View cancelled: stays open
        QVERIFY(dialog.isVisible());
        QCOMPARE(asked.size(), size_t{1});
        QVERIFY(asked[0] == OptionsMode::FirstRun);

        // A failing port check after a completed Web View dialog does not ask again.
        completes = true;
        Labelled<QLineEdit>(dialog, "P&ort:")->setText("0");
        // Port 0 is refused; over this press and the next one, the runner is asked only once.
        QVERIFY(!PressOk(dialog).isEmpty());
        Labelled<QLineEdit>(dialog, "P&ort:")->setText("80");
        QCOMPARE(PressOk(dialog), QString());
        QCOMPARE(asked.size(), size_t{2});
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // Completed through "&Wizard", OK needs it no more; in normal mode never.
        OptionsDialog wizardFirst(values, OptionsMode::FirstRun);
        wizardFirst.SetWebViewRunner([&](OptionsMode mode) {
            asked.push_back(mode);
            return true;
        });
        wizardFirst.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizardFirst));
        QTest::mouseClick(Button(wizardFirst, "&Wizard"), Qt::LeftButton);
        QCOMPARE(PressOk(wizardFirst), QString());
        // The only new call is the one from "&Wizard"; OK did not run the Web View dialog again.
        QCOMPARE(asked.size(), size_t{3});
        QVERIFY(!wizardFirst.isVisible());

        OptionsDialog normal(values, OptionsMode::Normal);
        normal.SetWebViewRunner([&](OptionsMode mode) {
            asked.push_back(mode);
            return false;
        });
        normal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&normal));
        QCOMPARE(PressOk(normal), QString());
        // In normal mode, OK never runs it, but "&Wizard" still does, with OptionsMode::Normal.
        QCOMPARE(asked.size(), size_t{3});
        QTest::mouseClick(Button(normal, "&Wizard"), Qt::LeftButton);
        QVERIFY(asked.back() == OptionsMode::Normal);

        // Without a Web View dialog to run, "&Wizard" is off and OK goes ahead.
        OptionsDialog alone(values, OptionsMode::FirstRun);
        alone.show();
        QVERIFY(QTest::qWaitForWindowExposed(&alone));
        QVERIFY(!Button(alone, "&Wizard")->isEnabled());
        QCOMPARE(PressOk(alone), QString());
        QCOMPARE(alone.result(), int(QDialog::Accepted));
    }

    void StartWithTheDesktopSwitchesAtOnce()
    {
        OptionsValues values = SomeValues();
        const std::string entry = AutostartFilePath(kWebServerAutostartId);
        // The entry must not exist beforehand, or the switch could not be seen.
        QVERIFY(!FileExists(entry));
        {
            OptionsDialog dialog(values, OptionsMode::Normal);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QTest::mouseClick(Check(dialog, "Launch Webserver with windows"), Qt::LeftButton);
            QVERIFY(IsAutostartOn(kWebServerAutostartId));
            // Started at login, the server runs on this profile, not the default one.
            const std::string text = ReadWholeFile(entry).text;
            // The Exec line starts the program through env with KX_HOME set to this profile's
            // home, followed by the program path formatted by DesktopExecValue.
            const std::string exec = "\nExec=/usr/bin/env KX_HOME=" + profile_->home + " " +
                                     DesktopExecValue({QCoreApplication::applicationFilePath().toStdString()}) + "\n";
            QVERIFY2(text.find(exec) != std::string::npos, text.c_str());
            dialog.reject();  // Cancel does not undo it
        }
        QVERIFY(IsAutostartOn(kWebServerAutostartId));
        OptionsDialog dialog(values, OptionsMode::Normal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCheckBox* startup = Check(dialog, "Launch Webserver with windows");
        // When the dialog opens, it reads the current autostart state.
        QVERIFY(startup->isChecked());
        QTest::mouseClick(startup, Qt::LeftButton);
        // Unticking the box removes the entry file at once.
        QVERIFY(!FileExists(entry));
    }

    void StartWithTheDesktopFailureIsShown()
    {
        // A file where the autostart folder should be: the entry cannot be written.
        TempProfile blocked;
        // XDG_CONFIG_HOME is then pointed at this profile, so the autostart path is an ordinary
        // file and the entry cannot be written there.
        blocked.Write("autostart", "not a folder");
        ::setenv("XDG_CONFIG_HOME", blocked.home.c_str(), 1);
        OptionsValues values = SomeValues();
        OptionsDialog dialog(values, OptionsMode::Normal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto shown = std::make_shared<QString>();
        AnswerNextMessageBox([shown](QMessageBox& box) {
            *shown = box.text();
            box.accept();
        });
        QCheckBox* startup = Check(dialog, "Launch Webserver with windows");
        QTest::mouseClick(startup, Qt::LeftButton);
        ::setenv("XDG_CONFIG_HOME", (profile_->home + "/config").c_str(), 1);
        QVERIFY(shown->startsWith(QStringLiteral("Unable to change")));
        // When the switch fails, the box goes back to unticked.
        QVERIFY(!startup->isChecked());
    }

    void ProgramChoosersTakeAnExistingFile()
    {
        // The blank in the file name checks the quoting that the statistics viewer needs.
        profile_->Write("bin/php cgi", "#!/bin/sh\n");
        const QString program = QString::fromStdString(profile_->home + "/bin/php cgi");
        OptionsValues values = SomeValues();
        OptionsDialog dialog(values, OptionsMode::Normal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // Picks `path` in the next file dialog (or cancels it); returns its title.
        auto pick = [](const QString& path) {
            auto title = std::make_shared<QString>();
            // The handler must be armed before the button is clicked, because the file dialog runs
            // modally; an empty path cancels it.
            AnswerNext<QFileDialog>(&QApplication::activeModalWidget, [title, path](QFileDialog& chooser) {
                *title = chooser.windowTitle();
                if (path.isEmpty()) {
                    chooser.reject();
                    return;
                }
                chooser.selectFile(path);
                static_cast<QDialog&>(chooser).accept();
            });
            return title;
        };
        QLineEdit* php = Named<QLineEdit>(dialog, "PHP location");
        auto title = pick(program);
        QTest::mouseClick(Button(dialog, "&Php Location"), Qt::LeftButton);
        // The chooser's title is the button text without its mnemonic.
        QCOMPARE(*title, QStringLiteral("Php Location"));
        QCOMPARE(php->text(), program);

        pick({});
        QTest::mouseClick(Button(dialog, "&Php Location"), Qt::LeftButton);
        QCOMPARE(php->text(), program);  // cancelled: unchanged

        // The statistics viewer is a command line: a path with blanks is quoted.
        pick(program);
        QTest::mouseClick(Button(dialog, "&Browse"), Qt::LeftButton);
        QCOMPARE(Labelled<QLineEdit>(dialog, "&Statistics Viewer")->text(), QLatin1Char('"') + program + '"');
    }

    void HelpIsAskedOfTheOwner()
    {
        OptionsValues values = SomeValues();
        OptionsDialog dialog(values, OptionsMode::Normal);
        // The dialog only signals that help was asked for; it opens nothing itself and stays open.
        QSignalSpy help(&dialog, &OptionsDialog::helpRequested);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(Button(dialog, "&Help"), Qt::LeftButton);
        QCOMPARE(help.size(), 1);
        QVERIFY(dialog.isVisible());
    }

    void EveryControlHasAnAccessibleName()
    {
        OptionsValues values = SomeValues();
        OptionsDialog dialog(values, OptionsMode::Normal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A control is found by its name, or (a combo box, whose name on
        // Linux is its text) by the label it is labelled by.
        QStringList names;
        // Every line edit, combo box and button in the dialog must have a name.
        for (QWidget* control : dialog.findChildren<QWidget*>()) {
            if (!qobject_cast<QLineEdit*>(control) && !qobject_cast<QComboBox*>(control) &&
                !qobject_cast<QAbstractButton*>(control))
                continue;
            if (qobject_cast<QLineEdit*>(control) && qobject_cast<QComboBox*>(control->parentWidget()))
                continue;  // the address box's own edit line
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY(accessible);
            QString name = accessible->text(QAccessible::Name);
            if (qobject_cast<QComboBox*>(control)) {
                // A combo box must have exactly one label relation, and the label's name is used
                // for it.
                const auto labels = accessible->relations(QAccessible::Label);
                QCOMPARE(labels.size(), 1);
                name = labels.first().first->text(QAccessible::Name);
            }
            // A failure names the control's class, since that control has no name to show.
            QVERIFY2(!name.isEmpty(), qPrintable(control->metaObject()->className()));
            names << name;
        }
        // The names are taken as shown, without '&' and with their colons, and each one listed
        // must be found.
        for (const char* expected :
             {"Port:", "IP", "Statistics Viewer", "Server Name", "Router address", "PHP location",
              "Launch Webserver with windows", "Uses Php", "Wizard", "HTTPS port (0: off):", "Certificate:",
              "Private key:", "Fingerprint (SHA-256):", "Browse for the certificate", "Browse for the private key",
              "Make a new certificate"})
            QVERIFY2(names.contains(QString::fromUtf8(expected)), expected);
    }

    void Screenshots()
    {
        OptionsValues values = SomeValues();
        OptionsDialog dialog(values, OptionsMode::Normal);
        // A runner is set, so "&Wizard" is enabled in the screenshots as it would be when the
        // program runs.
        dialog.SetWebViewRunner([](OptionsMode) { return true; });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(SaveScreenshot(dialog, QStringLiteral("options_dialog")));
        // The second screenshot is taken at twice the scale.
        QVERIFY(SaveScreenshot(dialog, QStringLiteral("options_dialog@2x"), 2.0));

        OptionsValues fresh;  // a first run: the stored defaults
        fresh.bindingIp = "127.0.0.1";
        fresh.serverName = "KX-WebServer/1.3.2.0";
        fresh.statsApp = "Notepad.exe";
        OptionsDialog firstRun(fresh, OptionsMode::FirstRun);
        firstRun.SetWebViewRunner([](OptionsMode) { return true; });
        firstRun.show();
        QVERIFY(QTest::qWaitForWindowExposed(&firstRun));
        QVERIFY(SaveScreenshot(firstRun, QStringLiteral("options_dialog_first_run")));
    }

private:
    // The profile lives for the whole class; ProgramChoosersTakeAnExistingFile writes its program
    // into it.
    std::unique_ptr<TempProfile> profile_;
};

KX_QTEST_CLASS(OptionsDialogTest);
#include "options_dialog_test.moc"
