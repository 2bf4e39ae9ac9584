// The main window's menu: every command with its number, its place and the
// prompt the status bar shows for it.
#pragma once

#include <span>

enum class Command : int {
    Restart = 32787,
    Exit = 57665,
    MyWebpage = 32803,
    ClearView = 32775,
    StatusBar = 59393,
    CameraBasicSettings = 32795,
    CameraShow = 32790,
    CameraDisable = 32791,
    CameraSource = 32792,
    CameraFormat = 32793,
    CameraDisplay = 32794,
    Options = 32776,
    Wizard = 32805,
    BrowseWebFolder = 32802,
    Statistics = 32798,
    IpBlocking = 32799,
    EmitDefaultFiles = 32800,
    PasswordDatabase = 32804,
    Help = 32801,
    About = 57664,
};

struct MenuEntry {
    const char* menu;    // the menu's title; entries of one menu are adjacent
    const char* text;    // "&" marks the mnemonic
    Command command;
    const char* prompt;  // status-bar text; after a line break, the tooltip
    bool separatorAfter;
};

std::span<const MenuEntry> MainMenuEntries();
