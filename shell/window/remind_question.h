// A Yes/No question with a "Do not ask me again" box, and a notice with a
// "Do not show this again" box. A remembered answer is kept as a value of
// the settings store (1 Yes, 0 No) and given at once the next time, without
// asking; a notice not to be shown again is stored as 1.
#pragma once

#include <QString>

#include <string_view>

class SettingsStore;
class QWidget;

// True for Yes.
bool AskYesNoDontRemind(QWidget* owner, SettingsStore& store, std::string_view valueName, const QString& question);
// Shows `notice` with an OK button unless it was told not to show again.
void ShowOkDontRemind(QWidget* owner, SettingsStore& store, std::string_view valueName, const QString& notice);
