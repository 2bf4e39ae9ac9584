// Where the hit list and the Options dialog plug into the main window: the
// only two places that name them.
#pragma once

#include "server/core/operator_interface.h"

#include <functional>
#include <memory>
#include <vector>

class CRequest;
class QWidget;

struct HitListParts {
    QWidget* view = nullptr;  // the main window's central widget
    // Merges a batch of answered requests into the list.
    std::function<void(const std::vector<std::shared_ptr<CRequest>>&)> addRequests;
    std::function<void(size_t maxRows)> setLimit;  // the "MaxHitRecords" bound
    std::function<void()> clear;                   // the Clear View command
    std::function<void()> saveColumns;             // at exit
};

HitListParts CreateHitListView(QWidget* parent);

// Runs the Web View dialog over `parent`; true when it ended with OK.
using WebViewRunner = std::function<bool(OptionsMode mode, QWidget* parent)>;

// Shows the Options dialog on `values`; true on OK. Its "&Wizard" button
// runs `webView` over it.
bool RunOptionsDialog(OptionsValues& values, OptionsMode mode, QWidget* parent, const WebViewRunner& webView = {});
