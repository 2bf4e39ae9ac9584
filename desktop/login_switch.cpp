/*
 * Binds a check box to an autostart entry: each click writes or removes the entry, and a failed
 * change resets the box from the entry's real state and reports its file.
 */
#include "desktop/login_switch.h"

#include "support/autostart.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QSignalBlocker>

namespace {

// This program (QCoreApplication's executable) with the entry's arguments,
// on this profile.
AutostartEntry ThisProgramAtLogin(const LoginEntry& entry)
{
    std::vector<std::string> command = {QCoreApplication::applicationFilePath().toStdString()};
    command.insert(command.end(), entry.arguments.begin(), entry.arguments.end());
    return {entry.id, entry.name, entry.comment, CommandOnThisProfile(std::move(command))};
}

}  // namespace

void AttachLoginSwitch(QCheckBox& box, const LoginEntry& entry, std::function<void(const QString& path)> failed)
{
    box.setChecked(IsAutostartOn(entry.id));
    // Capturing box by reference holds because box is the connection's context, so the connection
    // ends when box is destroyed; entry and failed are kept as copies.
    QObject::connect(&box, &QCheckBox::clicked, &box, [&box, entry, failed](bool on) {
        const bool done = on ? TurnAutostartOn(ThisProgramAtLogin(entry)) : TurnAutostartOff(entry.id);
        if (done)
            return;
        // The blocker hides this correction from handlers of the box's other signals, such as
        // toggled.
        const QSignalBlocker quiet(&box);
        box.setChecked(IsAutostartOn(entry.id));
        failed(QString::fromStdString(AutostartFilePath(entry.id)));
    });
}
