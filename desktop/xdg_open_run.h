// Opening a file in the desktop's application for it through xdg-open,
// watching how xdg-open ends: a desktop with no application for the file,
// or only one that needs a terminal it does not have, makes xdg-open fail
// after it started, which QDesktopServices never reports.
#pragma once

#include <QString>

#include <functional>

class QObject;

// Runs xdg-open on `path`; `failed` hears why when xdg-open cannot be
// started or ends with an error. The run lives as long as `owner`; a viewer
// xdg-open waits for outlives it.
void RunXdgOpen(QObject* owner, const QString& path, std::function<void(const QString& reason)> failed);
