// The About box: the program's title, icon, version and what it is.
#pragma once

class QWidget;

void ShowAboutBox(QWidget* owner);
