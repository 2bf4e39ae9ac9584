// "Mail Server": where the notices are sent from, with a test message that
// reports the server's answer.
#pragma once

#include "lanterne/smtp_settings.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class SmtpMailer;

class MailServerDialog : public QDialog {
    Q_OBJECT
public:
    // Test messages go out through `mailer`, off the window's thread; the
    // settings are Lanterne's.
    MailServerDialog(SmtpMailer& mailer, const SettingsStore& settings, QWidget* parent = nullptr);

private:
    SmtpSettings Typed() const;
    void SecurityChanged(int index);
    void SendTest();
    void ShowTestResult(const QString& text);
    void Accept();

    SmtpMailer& mailer_;
    SettingsStore settings_;
    QLineEdit* server_;
    QSpinBox* port_;
    QComboBox* security_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* from_;
    QPushButton* test_;
    QLabel* testResult_;
    std::string storedPassword_;
};
