/*
 * Shows a Yes/No question and a notice, each of which a stored flag can silence.
 */
#include "shell/window/remind_question.h"

#include "desktop/qt_text.h"
#include "server/core/operator_interface.h"

#include <QCheckBox>
#include <QMessageBox>

namespace {

QString AppTitle()
{
    return FromView(kAppTitle);
}

}  // namespace

bool AskYesNoDontRemind(QWidget* owner, SettingsStore& store, const FlagSetting& remembered, const QString& question)
{
    // A stored answer is returned at once without showing the box; only when nothing is stored is
    // the question asked.
    if (std::optional<bool> answer = Find(store, remembered))
        return *answer;

    QMessageBox box(QMessageBox::Question, AppTitle(), question, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::Yes);
    // The check box is parented to the stack-allocated box, so it is destroyed along with it.
    auto* dontAsk = new QCheckBox(QObject::tr("&Do not ask me again"), &box);
    box.setCheckBox(dontAsk);
    bool yes = box.exec() == QMessageBox::Yes;
    // The answer is stored only when the box is ticked, and both Yes and No can be remembered.
    if (dontAsk->isChecked())
        Save(store, remembered, yes);
    return yes;
}

void ShowOkDontRemind(QWidget* owner, SettingsStore& store, const FlagSetting& dontShow, const QString& notice)
{
    if (Read(store, dontShow))
        return;
    QMessageBox box(QMessageBox::Information, AppTitle(), notice, QMessageBox::Ok, owner);
    auto* dontShowAgain = new QCheckBox(QObject::tr("&Do not show this again"), &box);
    box.setCheckBox(dontShowAgain);
    box.exec();
    if (dontShowAgain->isChecked())
        Save(store, dontShow, true);
}
