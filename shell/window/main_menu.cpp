#include "shell/window/main_menu.h"

namespace {

constexpr MenuEntry kEntries[] = {
    {"&Server", "&Restart", Command::Restart, "Restart the server listen connection", true},
    {"&Server", "E&xit", Command::Exit, "Quit the web server", false},
    {"&View", "&My Webpage", Command::MyWebpage, "View your web site", true},
    {"&View", "&Clear View", Command::ClearView, "Clear view of all hit documents; reset all counts", true},
    {"&View", "&Status Bar", Command::StatusBar, "Show or hide the status bar\nToggle StatusBar", false},
    {"&Camera", "&Basic Settings", Command::CameraBasicSettings, "Sets image quality of the web camera", false},
    {"&Camera", "S&how", Command::CameraShow, "Show or hide Webcam", false},
    {"&Camera", "D&isable", Command::CameraDisable, "Enable\\Disable Webcam", false},
    {"&Camera", "&Source", Command::CameraSource, "Modify Webcam Source", false},
    {"&Camera", "&Format", Command::CameraFormat, "Modify Webcam Format", false},
    {"&Camera", "&Display", Command::CameraDisplay, "Modify Webcam Display Settings", true},
    {"&Tools", "&Options...", Command::Options, "Edit the server configuration options", false},
    {"&Tools", "&Wizard", Command::Wizard, "Run the page generator wizard", false},
    {"&Tools", "&Browse Web Folder", Command::BrowseWebFolder, "Explore the default folder the webserver is using", true},
    {"&Tools", "&Statistics", Command::Statistics, "View the statistics of your web site", true},
    {"&Tools", "&IP Blocking", Command::IpBlocking, "Edit the table of blocked IP addresses", true},
    {"&Tools", "&Emit Default Files", Command::EmitDefaultFiles, "Create the default web pages", true},
    {"&Tools", "&Password Database", Command::PasswordDatabase, "Edit the password database", false},
    {"&Help", "&Help", Command::Help, "Open the help documentation", true},
    {"&Help", "&About Webbary...", Command::About, "Learn about the authors of this server", false},
};

}  // namespace

std::span<const MenuEntry> MainMenuEntries()
{
    return kEntries;
}
