/*
 * Edits the notice's EmailTemplate in place, through the reference the caller passes. The use-name
 * switch writes through at once. Subject, greeting and body are written back only on OK, which
 * then saves the template to path_. The paste buttons put placeholder words into the body, and
 * Preview shows the notice as PreviewText renders it at the current local time.
 */
#include "lanterne/gui/template_dialog.h"

#include "lanterne/notice_text.h"
#include "lanterne/text_shape.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QLineEdit* FieldWithText(const std::string& text)
{
    auto* field = new QLineEdit(QString::fromStdString(text));
    // Text longer than kMaxTemplateField cannot be typed in.
    field->setMaxLength(static_cast<int>(kMaxTemplateField));
    return field;
}

}  // namespace

TemplateDialog::TemplateDialog(EmailTemplate& emailTemplate, std::string path, QWidget* parent)
    : QDialog(parent),
      template_(emailTemplate),
      path_(std::move(path)),
      subject_(FieldWithText(emailTemplate.subject)),
      greeting_(FieldWithText(emailTemplate.greeting)),
      useName_(new QCheckBox(tr("Use name and greeting"))),
      body_(new QPlainTextEdit(QString::fromStdString(emailTemplate.body)))
{
    setWindowTitle(tr("Email Template"));
    useName_->setChecked(emailTemplate.useName);
    greeting_->setEnabled(emailTemplate.useName);
    // The sample name is set once, when the dialog opens.
    auto* sampleName = new QLabel(emailTemplate.useName ? QString::fromStdString(emailTemplate.sampleName) : QString());
    sampleName->setAccessibleName(tr("Sample name"));
    connect(useName_, &QCheckBox::clicked, this, &TemplateDialog::UseNameClicked);

    auto* greetingRow = new QHBoxLayout;
    greetingRow->addWidget(greeting_, 1);
    greetingRow->addWidget(sampleName);
    auto* form = new QFormLayout;
    form->addRow(tr("Subject"), subject_);
    form->addRow(useName_);
    form->addRow(tr("Greeting"), greetingRow);
    form->addRow(tr("Body"), body_);
    subject_->setAccessibleName(tr("Subject"));
    greeting_->setAccessibleName(tr("Greeting"));
    body_->setAccessibleName(tr("Body"));
    // Tab moves on to the next control instead of typing a tab into the body.
    body_->setTabChangesFocus(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton* preview = buttons->addButton(tr("Preview"), QDialogButtonBox::ActionRole);
    connect(preview, &QPushButton::clicked, this, &TemplateDialog::Preview);
    connect(buttons, &QDialogButtonBox::accepted, this, &TemplateDialog::Accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(CreatePasteButtons());
    layout->addWidget(buttons);
    resize(sizeHint().expandedTo(QSize(480, 360)));
}

QLayout* TemplateDialog::CreatePasteButtons()
{
    struct PasteButton {
        const char* label;
        const char* placeholder;
    } const pasteButtons[] = {
        {QT_TR_NOOP("Paste Date"), "DATE"},
        {QT_TR_NOOP("Paste Time"), "TIME"},
        {QT_TR_NOOP("Paste Old Address"), "OLD_ADDRESS"},
        {QT_TR_NOOP("Paste New Address"), "NEW_ADDRESS"},
    };
    auto* row = new QHBoxLayout;
    for (const PasteButton& paste : pasteButtons) {
        auto* button = new QPushButton(tr(paste.label));
        // Not auto-default, so Enter in a field does not paste.
        button->setAutoDefault(false);
        // Copied for each button, so each lambda keeps its own word.
        QString placeholder = QLatin1String(paste.placeholder);
        connect(button, &QPushButton::clicked, this, [this, placeholder] { Paste(placeholder); });
        row->addWidget(button);
    }
    return row;
}

// The switch acts at once, whatever ends the dialog.
void TemplateDialog::UseNameClicked(bool on)
{
    template_.useName = on;
    greeting_->setEnabled(on);
}

void TemplateDialog::Paste(const QString& placeholder)
{
    // Inserted at the cursor, replacing any selection; the focus goes back to the body so typing
    // can go on.
    body_->insertPlainText(placeholder);
    body_->setFocus();
}

void TemplateDialog::Preview()
{
    // Uses the check box's current state and the current local time.
    std::string text = PreviewText(template_, useName_->isChecked(), LocalTimeNow());
    QMessageBox::information(this, tr("Message"), QString::fromStdString(text));
}

void TemplateDialog::Accept()
{
    template_.greeting = greeting_->text().toStdString();
    // The body is stored with CR LF line ends, whatever line ends the editor gives.
    template_.body = WithCrLfLineEnds(body_->toPlainText().toStdString());
    template_.subject = subject_->text().toStdString();
    if (!SaveTemplate(path_, template_))
        QMessageBox::warning(this, tr("Message"),
                             tr("The template could not be saved to %1.").arg(QString::fromStdString(path_)));
    // Closes even when saving failed; the edits stay in the template in memory.
    accept();
}
