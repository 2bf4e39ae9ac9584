#include "shell/window/remind_question.h"

#include "desktop/qt_text.h"
#include "server/core/operator_interface.h"
#include "settings/settings_store.h"

#include <QCheckBox>
#include <QMessageBox>

namespace {

QString AppTitle()
{
    return FromView(kAppTitle);
}

}  // namespace

bool AskYesNoDontRemind(QWidget* owner, SettingsStore& store, std::string_view valueName, const QString& question)
{
    uint32_t remembered = 0;
    if (store.GetEntry(valueName, remembered))
        return remembered != 0;

    QMessageBox box(QMessageBox::Question, AppTitle(), question, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::Yes);
    auto* dontAsk = new QCheckBox(QObject::tr("&Do not ask me again"), &box);
    box.setCheckBox(dontAsk);
    bool yes = box.exec() == QMessageBox::Yes;
    if (dontAsk->isChecked())
        store.PutEntry(valueName, yes ? 1u : 0u);
    return yes;
}

void ShowOkDontRemind(QWidget* owner, SettingsStore& store, std::string_view valueName, const QString& notice)
{
    uint32_t dontShow = 0;
    if (store.GetEntry(valueName, dontShow) && dontShow != 0)
        return;
    QMessageBox box(QMessageBox::Information, AppTitle(), notice, QMessageBox::Ok, owner);
    auto* dontShowAgain = new QCheckBox(QObject::tr("&Do not show this again"), &box);
    box.setCheckBox(dontShowAgain);
    box.exec();
    if (dontShowAgain->isChecked())
        store.PutEntry(valueName, 1u);
}
