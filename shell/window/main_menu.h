// The main window's menu: every command with its place and the prompt the
// status bar shows for it.
#pragma once

#include <span>

enum class Command {
    Restart,
    Exit,
    MyWebpage,
    ClearView,
    StatusBar,
    CameraBasicSettings,
    CameraShow,
    CameraDisable,
    CameraSource,
    CameraFormat,
    CameraDisplay,
    Options,
    Wizard,
    BrowseWebFolder,
    Statistics,
    IpBlocking,
    EmitDefaultFiles,
    PasswordDatabase,
    Help,
    About,
};

struct MenuEntry {
    const char* menu;  // the menu's title; entries of one menu are adjacent
    const char* text;  // "&" marks the mnemonic
    Command command;
    const char* prompt;  // status-bar text; after a line break, the tooltip
    bool separatorAfter;
};

std::span<const MenuEntry> MainMenuEntries();
