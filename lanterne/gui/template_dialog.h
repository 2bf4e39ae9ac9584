// "Email Template": subject, greeting, the UseName switch and the body,
// with paste buttons for the placeholders and a preview of the stored
// template.
#pragma once

#include "lanterne/email_template.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

class TemplateDialog : public QDialog {
    Q_OBJECT
public:
    // Works on `emailTemplate` itself: the check box changes it at once,
    // OK copies the boxes into it and writes `path`.
    TemplateDialog(EmailTemplate& emailTemplate, std::string path, QWidget* parent = nullptr);

private:
    QLayout* CreatePasteButtons();
    void UseNameClicked(bool on);
    void Paste(const QString& placeholder);
    void Preview();
    void Accept();

    EmailTemplate& template_;
    std::string path_;
    QLineEdit* subject_;
    QLineEdit* greeting_;
    QCheckBox* useName_;
    QPlainTextEdit* body_;
};
