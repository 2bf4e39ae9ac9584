/*
 * Builds the hit list's model and view, and runs the Options dialog modally, so that the main
 * window never names those classes. The view takes ownership of the model, and the returned column
 * saver acts on that view.
 */
#include "shell/window/desktop_seams.h"

#include "settings/setting_table.h"
#include "shell/window/dialogs/options_dialog.h"
#include "shell/window/help_pages.h"
#include "shell/window/hit_list/hit_list_model.h"
#include "shell/window/hit_list/hit_list_view.h"

HitListParts CreateHitListView(HitRecords& records, const SettingsStore& settings, QWidget* parent)
{
    auto* model = new HitListModel(records);
    auto* view = new HitListView(model, settings.SubKey(setting::kHitListColumnsKey), parent);
    // As the model's Qt parent, the view deletes it along with itself.
    model->setParent(view);
    return {view, [view] { view->SaveColumns(); }};
}

bool RunOptionsDialog(OptionsValues& values, OptionsMode mode, QWidget* parent, const WebViewRunner& webView)
{
    OptionsDialog dialog(values, mode, parent);
    if (webView)
        dialog.SetWebViewRunner([&dialog, webView](OptionsMode current) { return webView(current, &dialog); });
    QObject::connect(&dialog, &OptionsDialog::helpRequested, &dialog, [&dialog] { OpenHelp(&dialog); });
    return dialog.exec() == QDialog::Accepted;
}
