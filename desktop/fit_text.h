// Windows that show texts of any length (a server's answer, a mailing's
// failure) in word-wrapped labels: Qt gives a window no least height for
// such text, so a long one would squeeze the controls beside it. The least
// height follows the text instead, and the window grows to it.
#pragma once

#include <QLayout>
#include <QWidget>

// Sets the least height of `content` (a window, or a window's central
// widget) to what its layout needs at its present width.
inline void KeepTextWhole(QWidget& content)
{
    QLayout* layout = content.layout();
    if (!layout || !layout->hasHeightForWidth())
        return;
    layout->activate();
    content.setMinimumHeight(layout->totalHeightForWidth(content.width()));
}
