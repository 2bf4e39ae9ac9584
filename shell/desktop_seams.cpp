/*
 * Builds the hit list's model and view and offers them as plain callbacks, and runs the Options
 * dialog with its Web View and Help hooks connected.
 */
#include "shell/desktop_seams.h"

#include "shell/help_pages.h"
#include "shell/hit_list_model.h"
#include "shell/hit_list_view.h"
#include "shell/options_dialog.h"

HitListParts CreateHitListView(QWidget* parent)
{
    auto* model = new HitListModel;
    auto* view = new HitListView(model, parent);
    // Parented to the view, the model is freed with it; the callbacks hold raw pointers, so none
    // may run after the view is destroyed.
    model->setParent(view);
    HitListParts parts;
    parts.view = view;
    parts.addRequests = [model](const std::vector<std::shared_ptr<CRequest>>& batch) { model->AddRequests(batch); };
    parts.setLimit = [model](size_t maxRows) { model->SetLimit(maxRows); };
    parts.clear = [model] { model->Clear(); };
    parts.saveColumns = [view] { view->SaveColumns(); };
    return parts;
}

bool RunOptionsDialog(OptionsValues& values, OptionsMode mode, QWidget* parent, const WebViewRunner& webView)
{
    OptionsDialog dialog(values, mode, parent);
    if (webView)
        dialog.SetWebViewRunner([&dialog, webView](OptionsMode current) { return webView(current, &dialog); });
    QObject::connect(&dialog, &OptionsDialog::helpRequested, &dialog, [&dialog] { OpenHelp(&dialog); });
    return dialog.exec() == QDialog::Accepted;
}
