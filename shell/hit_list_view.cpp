/*
 * Shows the hit list as a table whose column widths are kept in the settings store and whose
 * header clicks sort the model. A double click opens a document answered with status 200. The
 * context menu is chosen by whether the hit is a program, a 200 document or another status; it
 * offers Open and Edit only for documents, and Clear for all. Its commands act on the row
 * remembered when the menu opened. Files are opened through desktop_, set to OpenOnDesktop, which
 * uses the desktop's URL handler, the user's editor variable, or the plain-text application
 * xdg-mime names.
 */
#include "shell/hit_list_view.h"

#include "server/core/server_settings.h"
#include "shell/hit_columns.h"
#include "shell/hit_list_model.h"
#include "support/desktop_entry.h"
#include "support/detached_process.h"
#include "support/file_store.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cstdlib>

namespace {

enum class HitPopup { Documents, Executables, Status };

// A program gets the Executables popup whatever its status; any status other than 200 gives the
// Status popup.
HitPopup PopupFor(const CHitDoc& hit)
{
    if (hit.isProgram)
        return HitPopup::Executables;
    return hit.status == 200 ? HitPopup::Documents : HitPopup::Status;
}

// Folder and name are joined with no separator added between them.
std::string PathOf(const CHitDoc& hit) { return hit.folder + hit.name; }

std::vector<std::string> EditorCommand()
{
    // VISUAL is tried before EDITOR, and an unset or empty variable is skipped. The value is split
    // like a command line, so an editor given with its own options still starts.
    for (const char* variable : {"VISUAL", "EDITOR"})
        if (const char* editor = std::getenv(variable); editor && *editor)
            return SplitCommandLine(editor);
    // An empty result makes OpenOnDesktop fall back to the desktop editor.
    return {};
}

bool OpenWithDesktopHandler(const std::string& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

// Starts the desktop entry `id` on the file; false when it cannot.
bool StartDesktopEntry(const QString& id, const std::string& path)
{
    if (id.isEmpty())
        return false;
    // The id is looked up in the standard applications folders; no such entry returns false.
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
    if (entry.isEmpty())
        return false;
    // The entry's text and the path make the command; an empty command, or one that fails to
    // start, returns false.
    std::vector<std::string> command = DesktopEntryCommand(ReadWholeFile(entry.toStdString()).text, path);
    return !command.empty() && StartDetached(command);
}

// The desktop's text editor (the application it opens plain text with),
// asked of xdg-mime without waiting, so that serving goes on meanwhile;
// without one, the desktop's handler for the file.
void StartDesktopEditor(const std::string& path)
{
    // The query is parented to the application so it outlives this call; each outcome deletes it
    // later.
    auto* query = new QProcess(QCoreApplication::instance());
    QObject::connect(query, &QProcess::finished, query, [query, path] {
        query->deleteLater();
        // xdg-mime prints the entry's id. Empty output, or an entry that cannot start, falls back
        // to the desktop's handler.
        const QString id = QString::fromUtf8(query->readAllStandardOutput()).trimmed();
        if (!StartDesktopEntry(id, path))
            OpenWithDesktopHandler(path);
    });
    QObject::connect(query, &QProcess::errorOccurred, query, [query, path](QProcess::ProcessError error) {
        // Only a failed start is handled here; other errors are left to the finished handler.
        if (error != QProcess::FailedToStart)
            return;
        query->deleteLater();
        OpenWithDesktopHandler(path);
    });
    query->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                               QStringLiteral("text/plain")});
}

}  // namespace

bool OpenOnDesktop(const std::string& path, DesktopVerb verb)
{
    // Open never starts an editor; it returns the handler's own result.
    if (verb == DesktopVerb::Open)
        return OpenWithDesktopHandler(path);
    std::vector<std::string> command = EditorCommand();
    command.push_back(path);
    // A size above 1 means an editor command was found besides the path.
    if (command.size() > 1 && StartDetached(command))
        return true;
    // True is returned at once because the query's outcome only comes later.
    StartDesktopEditor(path);
    return true;
}

HitListView::HitListView(HitListModel* model, QWidget* parent)
    : QTableView(parent), model_(model), desktop_(OpenOnDesktop)
{
    setModel(model);
    setAccessibleName(QStringLiteral("Hit List"));
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    setIconSize(QSize(16, 16));
    setHorizontalScrollMode(ScrollPerPixel);

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are fixed at the taller of a text line and an icon, plus 4 pixels: a 17-pixel font
    // gives 21-pixel rows.
    rows->setDefaultSectionSize(std::max(fontMetrics().height(), iconSize().height()) + 4);

    QHeaderView* columns = horizontalHeader();
    columns->setSectionsClickable(true);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(columns, &QHeaderView::sectionClicked, this, [this](int column) { model_->sort(column); });

    // This comes after setModel, so the columns exist when their widths are set.
    RestoreColumns();
    CreateActions();
    connect(this, &QAbstractItemView::doubleClicked, this, &HitListView::OnDoubleClick);
}

void HitListView::CreateActions()
{
    openAction_ = new QAction(QStringLiteral("&Open"), this);
    openAction_->setStatusTip(QStringLiteral("Open this document"));
    connect(openAction_, &QAction::triggered, this, [this] { OnContextCommand(DesktopVerb::Open); });

    editAction_ = new QAction(QStringLiteral("&Edit"), this);
    editAction_->setStatusTip(QStringLiteral("Edit this document"));
    connect(editAction_, &QAction::triggered, this, [this] { OnContextCommand(DesktopVerb::Edit); });

    clearAction_ = new QAction(QStringLiteral("&Clear"), this);
    clearAction_->setStatusTip(QStringLiteral("Clear this item from the server's tracking view"));
    connect(clearAction_, &QAction::triggered, this, &HitListView::OnClearRow);
}

void HitListView::RestoreColumns()
{
    KX_REGISTRY store = ServerRegistry().SubKey(kViewColumnsKey);
    for (int column = 0; column < kHitColumnCount; ++column) {
        const HitColumn& info = kHitColumns[column];
        uint32_t stored = static_cast<uint32_t>(info.defaultWidth);
        // A width missing from the store is written with its default, so the next run finds it.
        if (!store.GetEntry(info.title, stored))
            store.PutEntry(info.title, stored);
        setColumnWidth(column, ColumnWidthOrDefault(column, stored));
    }
}

void HitListView::SaveColumns()
{
    KX_REGISTRY store = ServerRegistry().SubKey(kViewColumnsKey);
    for (int column = 0; column < kHitColumnCount; ++column)
        store.PutEntry(kHitColumns[column].title, static_cast<uint32_t>(columnWidth(column)));
}

int HitListView::SingleSelectedRow() const
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    // The result is -1 when no row, or more than one, is selected.
    return selected.size() == 1 ? selected.first().row() : -1;
}

void HitListView::OnDoubleClick()
{
    const int row = SingleSelectedRow();
    if (row < 0)
        return;
    const CHitDoc& hit = model_->Record(row);
    // Only documents answered with 200 are opened; programs and other statuses do nothing on a
    // double click.
    if (hit.status == 200 && !hit.isProgram)
        desktop_(PathOf(hit), DesktopVerb::Open);
}

void HitListView::contextMenuEvent(QContextMenuEvent* event)
{
    // With several rows selected, or none, no menu opens.
    if (SingleSelectedRow() < 0)
        return;
    const bool byMouse = event->reason() == QContextMenuEvent::Mouse;
    // A menu opened from the keyboard belongs to the current item, not the pointer.
    const QModelIndex at = byMouse ? indexAt(event->pos()) : currentIndex();
    if (!at.isValid())
        return;
    // The row is kept as a persistent index, so a sort while the menu is open still points at the
    // same hit.
    contextRow_ = model_->index(at.row(), 0);

    QMenu menu(this);
    switch (PopupFor(model_->Record(at.row()))) {
    case HitPopup::Documents:
        menu.setTitle(QStringLiteral("Documents"));
        menu.addAction(openAction_);
        menu.addAction(editAction_);
        menu.addSeparator();
        break;
    // Programs and other statuses offer only Clear.
    case HitPopup::Executables: menu.setTitle(QStringLiteral("Executables")); break;
    case HitPopup::Status: menu.setTitle(QStringLiteral("Status")); break;
    }
    menu.addAction(clearAction_);
    // A keyboard menu opens at the centre of the item's cell.
    const QPoint where = byMouse ? event->globalPos() : viewport()->mapToGlobal(visualRect(at).center());
    // exec blocks until the menu closes, and the chosen action then runs through its triggered
    // signal.
    menu.exec(where);
}

void HitListView::OnContextCommand(DesktopVerb verb)
{
    // Nothing happens when the remembered row is no longer valid.
    if (contextRow_.isValid())
        desktop_(PathOf(model_->Record(contextRow_.row())), verb);
}

void HitListView::OnClearRow()
{
    if (contextRow_.isValid())
        model_->removeRow(contextRow_.row());
    // The row is forgotten so that a later command cannot act on a stale hit.
    contextRow_ = QPersistentModelIndex();
}
