// A label that names a control: its mnemonic moves the focus there, and
// screen readers (and the accessibility tests) find the control by it.
#pragma once

#include <QLabel>

inline QLabel* BuddyLabel(const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}
