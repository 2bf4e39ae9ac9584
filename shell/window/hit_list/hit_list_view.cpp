/*
 * Shows the hit records in a table view. A header click asks the model to sort by that column. A
 * double-click on a single selected served document hands its path to the desktop, and a
 * right-click opens a menu chosen by the row's kind. The right-clicked row is kept as a persistent
 * index, so rows inserted on top or removed while the menu is open do not change which record
 * Open, Edit and Clear act on. Column widths are restored at construction and written back by
 * SaveColumns.
 */
#include "shell/window/hit_list/hit_list_view.h"

#include "shell/window/hit_list/hit_columns.h"
#include "shell/window/hit_list/hit_list_model.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

namespace {

enum class HitPopup { Documents, Executables, Status };

// Programs get the Executables menu whatever their status. Other records get the Documents menu
// only for status 200, so a record with any other status gets Status.
HitPopup PopupFor(const HitRecord& hit)
{
    if (hit.isProgram)
        return HitPopup::Executables;
    return hit.status == 200 ? HitPopup::Documents : HitPopup::Status;
}

std::string PathOf(const HitRecord& hit)
{
    // folder and name are joined as they stand, with no separator added between them.
    return hit.folder + hit.name;
}

}  // namespace

HitListView::HitListView(HitListModel* model, SettingsStore columnWidths, QWidget* parent)
    : QTableView(parent), model_(model), columnWidths_(std::move(columnWidths), kHitColumns), desktop_(OpenOnDesktop)
{
    setModel(model);
    setAccessibleName(tr("Hit List"));
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    setIconSize(QSize(16, 16));
    setHorizontalScrollMode(ScrollPerPixel);

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Every row has the same fixed height: the taller of a text line and the 16-pixel icon, plus 4
    // pixels.
    rows->setDefaultSectionSize(std::max(fontMetrics().height(), iconSize().height()) + 4);

    QHeaderView* columns = horizontalHeader();
    columns->setSectionsClickable(true);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Each click sorts once in that column's one order; clicking the same header again does not
    // reverse it.
    connect(columns, &QHeaderView::sectionClicked, this, [this](int column) { model_->sort(column); });

    // Widths are restored after setModel, once the header has its sections.
    columnWidths_.Restore(*columns);
    CreateActions();
    connect(this, &QAbstractItemView::doubleClicked, this, &HitListView::OnDoubleClick);
}

void HitListView::CreateActions()
{
    openAction_ = new QAction(tr("&Open"), this);
    openAction_->setStatusTip(tr("Open this document"));
    connect(openAction_, &QAction::triggered, this, [this] { OnContextCommand(DesktopVerb::Open); });

    editAction_ = new QAction(tr("&Edit"), this);
    editAction_->setStatusTip(tr("Edit this document"));
    connect(editAction_, &QAction::triggered, this, [this] { OnContextCommand(DesktopVerb::Edit); });

    clearAction_ = new QAction(tr("&Clear"), this);
    clearAction_->setStatusTip(tr("Clear this item from the server's tracking view"));
    connect(clearAction_, &QAction::triggered, this, &HitListView::OnClearRow);
}

void HitListView::SaveColumns()
{
    columnWidths_.Save(*horizontalHeader());
}

// -1 when no row or several rows are selected.
int HitListView::SingleSelectedRow() const
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.size() == 1 ? selected.first().row() : -1;
}

void HitListView::OnDoubleClick()
{
    const int row = SingleSelectedRow();
    if (row < 0)
        return;
    const HitRecord& hit = model_->Record(row);
    // Only a served document opens: programs and rows with a status other than 200 are ignored,
    // the same rule that gives the Documents popup.
    if (hit.status == 200 && !hit.isProgram)
        desktop_(PathOf(hit), DesktopVerb::Open);
}

void HitListView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu appears only when exactly one row is selected.
    if (SingleSelectedRow() < 0)
        return;
    const bool byMouse = event->reason() == QContextMenuEvent::Mouse;
    // A menu opened from the keyboard uses the current index rather than the pointer position, and
    // is placed at the centre of that cell.
    const QModelIndex at = byMouse ? indexAt(event->pos()) : currentIndex();
    if (!at.isValid())
        return;
    // Kept at column 0 as a persistent index, so it moves with its record if rows change while the
    // menu is open.
    contextRow_ = model_->index(at.row(), 0);

    QMenu menu(this);
    // Open and Edit are offered only for documents; Clear is added below for every kind.
    switch (PopupFor(model_->Record(at.row()))) {
    case HitPopup::Documents:
        menu.setTitle(tr("Documents"));
        menu.addAction(openAction_);
        menu.addAction(editAction_);
        menu.addSeparator();
        break;
    case HitPopup::Executables:
        menu.setTitle(tr("Executables"));
        break;
    case HitPopup::Status:
        menu.setTitle(tr("Status"));
        break;
    }
    menu.addAction(clearAction_);
    const QPoint where = byMouse ? event->globalPos() : viewport()->mapToGlobal(visualRect(at).center());
    // exec runs a nested loop until the menu closes, and the chosen action's slot runs during it.
    menu.exec(where);
}

void HitListView::OnContextCommand(DesktopVerb verb)
{
    if (contextRow_.isValid())
        desktop_(PathOf(model_->Record(contextRow_.row())), verb);
}

void HitListView::OnClearRow()
{
    if (contextRow_.isValid())
        model_->removeRow(contextRow_.row());
    // Cleared after use so a later Clear cannot act on a row from an earlier menu.
    contextRow_ = QPersistentModelIndex();
}
