// A Yes/No question with a "Do not ask me again" box, and a notice with a
// "Do not show this again" box. A remembered answer is kept as a flag of
// the settings store (on Yes, off No) and given at once the next time,
// without asking; a notice not to be shown again is stored as on.
#pragma once

#include "settings/setting.h"

#include <QString>

class QWidget;

// True for Yes.
bool AskYesNoDontRemind(QWidget* owner, SettingsStore& store, const FlagSetting& remembered, const QString& question);
// Shows `notice` with an OK button unless it was told not to show again.
void ShowOkDontRemind(QWidget* owner, SettingsStore& store, const FlagSetting& dontShow, const QString& notice);
