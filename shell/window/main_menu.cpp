/*
 * Lists the main menu as one static table in display order. The window starts a new menu whenever
 * an entry's title differs from the previous entry's, so an entry placed after a different menu
 * would open a second menu with the same title. QT_TRANSLATE_NOOP only marks the strings for the
 * "ServerWindow" translation context. They stay untranslated here and are translated by tr where
 * they are used, which must run in that same context.
 */
#include "shell/window/main_menu.h"

#include <QtGlobal>

namespace {

// The order sets both the menu order and the item order within each menu. separatorAfter draws a
// line below its item; after Restart, for example, it sets Exit apart. In the Status Bar prompt,
// the text after the line break becomes the tooltip, and "Enable\\Disable" holds a literal
// backslash. The table has one entry for each Command value, twenty in all, because the window
// keeps a single action per command.
constexpr MenuEntry kEntries[] = {
    {QT_TRANSLATE_NOOP("ServerWindow", "&Server"), QT_TRANSLATE_NOOP("ServerWindow", "&Restart"), Command::Restart,
     QT_TRANSLATE_NOOP("ServerWindow", "Restart the server listen connection"), true},
    {QT_TRANSLATE_NOOP("ServerWindow", "&Server"), QT_TRANSLATE_NOOP("ServerWindow", "E&xit"), Command::Exit,
     QT_TRANSLATE_NOOP("ServerWindow", "Quit the web server"), false},
    {QT_TRANSLATE_NOOP("ServerWindow", "&View"), QT_TRANSLATE_NOOP("ServerWindow", "&My Webpage"), Command::MyWebpage,
     QT_TRANSLATE_NOOP("ServerWindow", "View your web site"), true},
    {QT_TRANSLATE_NOOP("ServerWindow", "&View"), QT_TRANSLATE_NOOP("ServerWindow", "&Clear View"), Command::ClearView,
     QT_TRANSLATE_NOOP("ServerWindow", "Clear view of all hit documents; reset all counts"), true},
    {QT_TRANSLATE_NOOP("ServerWindow", "&View"), QT_TRANSLATE_NOOP("ServerWindow", "&Status Bar"), Command::StatusBar,
     QT_TRANSLATE_NOOP("ServerWindow", "Show or hide the status bar\nToggle StatusBar"), false},
    {QT_TRANSLATE_NOOP("ServerWindow", "&Camera"), QT_TRANSLATE_NOOP("ServerWindow", "&Basic Settings"),
     Command::CameraBasicSettings, QT_TRANSLATE_NOOP("ServerWindow", "Sets image quality of the web camera"), false},
    {QT_TRANSLATE_NOOP("ServerWindow", "&Camera"), QT_TRANSLATE_NOOP("ServerWindow", "S&how"), Command::CameraShow,
     QT_TRANSLATE_NOOP("ServerWindow", "Show or hide Webcam"), false},
    {QT_TRANSLATE_NOOP("ServerWindow", "&Camera"), QT_TRANSLATE_NOOP("ServerWindow", "D&isable"),
     Command::CameraDisable, QT_TRANSLATE_NOOP("ServerWindow", "Enable\\Disable Webcam"), false},
    {QT_TRANSLATE_NOOP("ServerWindow", "&Camera"), QT_TRANSLATE_NOOP("ServerWindow", "&Source"), Command::CameraSource,
     QT_TRANSLATE_NOOP("ServerWindow", "Modify Webcam Source"), false},
    {QT_TRANSLATE_NOOP("ServerWindow", "&Camera"), QT_TRANSLATE_NOOP("ServerWindow", "&Format"), Command::CameraFormat,
     QT_TRANSLATE_NOOP("ServerWindow", "Modify Webcam Format"), false},
    {QT_TRANSLATE_NOOP("ServerWindow", "&Camera"), QT_TRANSLATE_NOOP("ServerWindow", "&Display"),
     Command::CameraDisplay, QT_TRANSLATE_NOOP("ServerWindow", "Modify Webcam Display Settings"), true},
    {QT_TRANSLATE_NOOP("ServerWindow", "&Tools"), QT_TRANSLATE_NOOP("ServerWindow", "&Options..."), Command::Options,
     QT_TRANSLATE_NOOP("ServerWindow", "Edit the server configuration options"), false},
    {QT_TRANSLATE_NOOP("ServerWindow", "&Tools"), QT_TRANSLATE_NOOP("ServerWindow", "&Wizard"), Command::Wizard,
     QT_TRANSLATE_NOOP("ServerWindow", "Run the page generator wizard"), false},
    {QT_TRANSLATE_NOOP("ServerWindow", "&Tools"), QT_TRANSLATE_NOOP("ServerWindow", "&Browse Web Folder"),
     Command::BrowseWebFolder, QT_TRANSLATE_NOOP("ServerWindow", "Explore the default folder the webserver is using"),
     true},
    {QT_TRANSLATE_NOOP("ServerWindow", "&Tools"), QT_TRANSLATE_NOOP("ServerWindow", "&Statistics"), Command::Statistics,
     QT_TRANSLATE_NOOP("ServerWindow", "View the statistics of your web site"), true},
    {QT_TRANSLATE_NOOP("ServerWindow", "&Tools"), QT_TRANSLATE_NOOP("ServerWindow", "&IP Blocking"),
     Command::IpBlocking, QT_TRANSLATE_NOOP("ServerWindow", "Edit the table of blocked IP addresses"), true},
    {QT_TRANSLATE_NOOP("ServerWindow", "&Tools"), QT_TRANSLATE_NOOP("ServerWindow", "&Emit Default Files"),
     Command::EmitDefaultFiles, QT_TRANSLATE_NOOP("ServerWindow", "Create the default web pages"), true},
    {QT_TRANSLATE_NOOP("ServerWindow", "&Tools"), QT_TRANSLATE_NOOP("ServerWindow", "&Password Database"),
     Command::PasswordDatabase, QT_TRANSLATE_NOOP("ServerWindow", "Edit the password database"), false},
    {QT_TRANSLATE_NOOP("ServerWindow", "&Help"), QT_TRANSLATE_NOOP("ServerWindow", "&Help"), Command::Help,
     QT_TRANSLATE_NOOP("ServerWindow", "Open the help documentation"), true},
    {QT_TRANSLATE_NOOP("ServerWindow", "&Help"), QT_TRANSLATE_NOOP("ServerWindow", "&About Webbary..."), Command::About,
     QT_TRANSLATE_NOOP("ServerWindow", "Learn about the authors of this server"), false},
};

}  // namespace

// The span views the static array, so it stays valid for the whole run of the program.
std::span<const MenuEntry> MainMenuEntries()
{
    return kEntries;
}
