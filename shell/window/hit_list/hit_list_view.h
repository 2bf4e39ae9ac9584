// The hit list's table: column widths kept in a settings store, sorting by
// a header click, double-click to open a served document, and the context
// menus to open, edit or clear a row.
#pragma once

#include "desktop/column_widths.h"
#include "desktop/open_on_desktop.h"

#include <QPersistentModelIndex>
#include <QTableView>

#include <functional>
#include <string>

class HitRecord;
class HitListModel;
class QAction;

class HitListView : public QTableView {
    Q_OBJECT

public:
    // Hands a file to the desktop; true when something was started.
    using Desktop = std::function<bool(const std::string& path, DesktopVerb verb)>;

    // `columnWidths`: the store the widths are kept in, a value per column.
    HitListView(HitListModel* model, SettingsStore columnWidths, QWidget* parent = nullptr);

    // Writes the columns' present widths (at exit).
    void SaveColumns();
    // Replaces the desktop hand-over (tests watch it instead).
    void SetDesktop(Desktop desktop) { desktop_ = std::move(desktop); }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateActions();
    void OnDoubleClick();
    void OnContextCommand(DesktopVerb verb);
    void OnClearRow();
    int SingleSelectedRow() const;

    HitListModel* model_;
    ColumnWidths columnWidths_;
    Desktop desktop_;
    QPersistentModelIndex contextRow_;  // the row right-clicked last
    QAction* openAction_ = nullptr;
    QAction* editAction_ = nullptr;
    QAction* clearAction_ = nullptr;
};
