// The help pages installed with the program, opened in the desktop's browser.
#pragma once

#include <QString>

class QWidget;

// Opens `page` of the help folder; "Unable to find help files!" over
// `owner` when the folder or the page is missing.
void OpenHelp(QWidget* owner, const QString& page = QStringLiteral("index.html"));
