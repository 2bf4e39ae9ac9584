// Where the hit list and the Options dialog plug into the main window: the
// only two places that name them.
#pragma once

#include "server/core/operator_interface.h"

#include <functional>

class HitRecords;
class QWidget;
class SettingsStore;

struct HitListParts {
    QWidget* view = nullptr;            // the main window's central widget
    std::function<void()> saveColumns;  // at exit
};

// The list over the document's hit records, its column widths kept in the
// server's settings.
HitListParts CreateHitListView(HitRecords& records, const SettingsStore& settings, QWidget* parent);

// Runs the Web View dialog over `parent`; true when it ended with OK.
using WebViewRunner = std::function<bool(OptionsMode mode, QWidget* parent)>;

// Shows the Options dialog on `values`; true on OK. Its "&Wizard" button
// runs `webView` over it.
bool RunOptionsDialog(OptionsValues& values, OptionsMode mode, QWidget* parent, const WebViewRunner& webView = {});
