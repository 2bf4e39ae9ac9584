/*
 * Builds the Web View dialog over a live WebView. It holds the owner fields and working folder, a
 * Folders group with the listing switches and share list, and a Scripts group with the execution
 * switches and executable list. The constructor creates both models, lays out the controls, copies
 * the view's form into them and sets which controls are enabled. Column widths are restored on the
 * first show, when the lists have their real width. The listing, execution and password switches
 * and the list buttons write into the view at once; the text fields and the other checkboxes are
 * read only on OK.
 */
#include "shell/window/dialogs/web_view_dialog.h"

#include "desktop/qt_text.h"
#include "settings/setting_table.h"
#include "shell/window/dialogs/share_folder_dialog.h"
#include "shell/window/dialogs/site_list_models.h"
#include "shell/window/dialogs/web_view_rules.h"
#include "shell/window/help_pages.h"
#include "site/web_view.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

// Converts Qt text into the std::string that WebView and the rules functions take.
std::string S(const QString& text)
{
    return text.toStdString();
}

// The label has no parent until a layout takes it together with its buddy.
QLabel* BuddyLabel(const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

// A table takes no name from its buddy: screen readers get it set.
QLabel* ListLabel(const QString& text, QTableView* list)
{
    list->setAccessibleName(text);
    return BuddyLabel(text, list);
}

// Not auto-default, so a focused list button does not take the Enter key away from OK.
QPushButton* Button(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setAutoDefault(false);
    return button;
}

// Shared setup for both lists: whole-row single selection, read-only cells, no grid and no row
// numbers. Header sections can be dragged wider by hand, and the last section does not stretch, so
// its width comes from the stored widths.
QTableView* ListView(QAbstractItemModel* model)
{
    auto* list = new QTableView;
    list->setModel(model);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(false);
    list->setWordWrap(false);
    list->verticalHeader()->hide();
    // Rows as compact as a list's, and room for several of them.
    const int rowHeight = list->fontMetrics().height() + 6;
    list->verticalHeader()->setDefaultSectionSize(rowHeight);
    list->setMinimumHeight(rowHeight * 7);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list->horizontalHeader()->setStretchLastSection(false);
    return list;
}

}  // namespace

// Each list reads its widths from its own subkey of the settings, with its column table as the
// defaults.
WebViewDialog::WebViewDialog(WebView& view, const SettingsStore& settings, ExecutablesOnOpen executables,
                             QWidget* parent)
    : QDialog(parent),
      view_(view),
      shareWidths_(settings.SubKey(setting::kShareColumnsKey), kFolderColumns),
      exeWidths_(settings.SubKey(setting::kExecutableColumnsKey), kExeColumns)
{
    // The executables are refreshed before either model first counts rows, so the list opens with
    // the refreshed entries.
    if (executables == ExecutablesOnOpen::ReadAgain)
        view_.RefreshExecutables();
    setWindowTitle(tr("Web View"));
    // The models must exist before CreateControls, which hands them to the table views.
    shares_ = new ShareListModel(view_, this);
    executables_ = new ExecutableListModel(view_, this);
    CreateControls();
    Fill();
    // Must run after Fill, because it reads the checkboxes that Fill sets.
    UpdateEnabled();
}

void WebViewDialog::CreateControls()
{
    userName_ = new QLineEdit;
    userEmail_ = new QLineEdit;
    workingFolder_ = new QLineEdit;
    auto* browse = Button(tr("&Browse"));
    connect(browse, &QPushButton::clicked, this, &WebViewDialog::OnBrowse);
    auto* owner = new QGridLayout;
    owner->addWidget(BuddyLabel(tr("Username"), userName_), 0, 0);
    owner->addWidget(userName_, 0, 1, 1, 2);
    owner->addWidget(BuddyLabel(tr("Email Address"), userEmail_), 1, 0);
    owner->addWidget(userEmail_, 1, 1, 1, 2);
    owner->addWidget(BuddyLabel(tr("My WebPages Folder"), workingFolder_), 2, 0);
    owner->addWidget(workingFolder_, 2, 1);
    owner->addWidget(browse, 2, 2);
    owner->setColumnStretch(1, 1);

    allowListing_ = new QCheckBox(tr("Allow Folder &Listing"));
    // Connected to clicked rather than toggled, so the setChecked calls in Fill do not write back
    // into the view.
    connect(allowListing_, &QCheckBox::clicked, this, &WebViewDialog::OnAllowListing);
    tooCute_ = new QCheckBox(tr("Listing is too &cute"));
    modernListing_ = new QCheckBox(tr("Mod&ern listing"));
    passwordProtected_ = new QCheckBox(tr("Password Protected"));
    connect(passwordProtected_, &QCheckBox::clicked, this, &WebViewDialog::OnPasswordProtected);
    shareList_ = ListView(shares_);
    // A double click on any cell of a row flips that row's protection, just like the Toggle
    // button.
    connect(shareList_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { shares_->ToggleProtection(index.row()); });
    add_ = Button(tr("&Add"));
    connect(add_, &QPushButton::clicked, this, &WebViewDialog::OnAdd);
    delete_ = Button(tr("&Delete"));
    connect(delete_, &QPushButton::clicked, this, &WebViewDialog::OnDelete);
    toggle_ = Button(tr("&Toggle"));
    connect(toggle_, &QPushButton::clicked, this, &WebViewDialog::OnToggle);
    auto* folders = new QGroupBox(tr("Folders"));
    auto* switches = new QHBoxLayout;
    switches->addWidget(allowListing_);
    switches->addWidget(tooCute_);
    switches->addWidget(modernListing_);
    switches->addWidget(passwordProtected_);
    switches->addStretch(1);
    auto* shareButtons = new QHBoxLayout;
    shareButtons->addStretch(1);
    shareButtons->addWidget(add_);
    shareButtons->addWidget(delete_);
    shareButtons->addWidget(toggle_);
    auto* foldersLayout = new QVBoxLayout(folders);
    foldersLayout->addLayout(switches);
    foldersLayout->addWidget(ListLabel(tr("Additional Shared folders"), shareList_));
    foldersLayout->addWidget(shareList_, 1);
    foldersLayout->addLayout(shareButtons);

    allowExecute_ = new QCheckBox(tr("Allow &File Execution"));
    connect(allowExecute_, &QCheckBox::clicked, this, &WebViewDialog::OnAllowExecute);
    postFile_ = new QCheckBox(tr("Allow &Post File"));
    maxPostSize_ = new QLineEdit;
    // The validator allows up to ten digits or an empty box. Ten digits can exceed 32 bits, which
    // PostSizeMbFromText caps.
    maxPostSize_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), maxPostSize_));
    // Wide enough for seven digits, plus 16 pixels for the frame.
    maxPostSize_->setMaximumWidth(maxPostSize_->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
    exeList_ = ListView(executables_);
    connect(exeList_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { executables_->Toggle(index.row()); });
    modify_ = Button(tr("&Modify"));
    connect(modify_, &QPushButton::clicked, this, &WebViewDialog::OnModify);
    auto* scripts = new QGroupBox(tr("Scripts"));
    auto* execution = new QHBoxLayout;
    execution->addWidget(allowExecute_);
    execution->addWidget(postFile_);
    execution->addStretch(1);
    execution->addWidget(BuddyLabel(tr("Maximum Postdata Size"), maxPostSize_));
    execution->addWidget(maxPostSize_);
    execution->addWidget(new QLabel(tr("Mb")));
    auto* exeButtons = new QHBoxLayout;
    exeButtons->addStretch(1);
    exeButtons->addWidget(modify_);
    auto* scriptsLayout = new QVBoxLayout(scripts);
    scriptsLayout->addLayout(execution);
    scriptsLayout->addWidget(ListLabel(tr("Executable Files/Scripts"), exeList_));
    scriptsLayout->addWidget(exeList_, 1);
    scriptsLayout->addLayout(exeButtons);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    buttons->button(QDialogButtonBox::Help)->setText(tr("&Help"));
    buttons->button(QDialogButtonBox::Help)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &WebViewDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &WebViewDialog::reject);
    // Help opens the wizard.html page from the help folder.
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] { OpenHelp(this, QStringLiteral("wizard.html")); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(owner);
    layout->addWidget(folders, 1);
    layout->addWidget(scripts, 1);
    layout->addWidget(buttons);
    // Room for a full path in the folder column.
    setMinimumWidth(fontMetrics().averageCharWidth() * 72);
}

void WebViewDialog::Fill()
{
    // Copies the view's form into the controls. Nothing is written back here.
    const WebViewForm& form = view_.Form();
    workingFolder_->setText(FromView(form.workingFolder));
    userName_->setText(FromView(form.userName));
    userEmail_->setText(FromView(form.userEmail));
    maxPostSize_->setText(QString::number(form.maxPostSizeMb));
    allowListing_->setChecked(form.allowListing);
    tooCute_->setChecked(form.listingIsTooCute);
    // Any style other than Modern leaves the box clear, and accept maps a clear box back to
    // Classic.
    modernListing_->setChecked(form.listingStyle == ListingStyle::Modern);
    passwordProtected_->setChecked(form.everythingIsPasswordProtected);
    allowExecute_->setChecked(form.allowExecute);
    postFile_->setChecked(form.emitUpcatchScript);
}

// Turning listing off disables its two sub-switches and the share list with its buttons. Turning
// execution off disables the executable list, posting and the size box. The password switch stays
// enabled in every case.
void WebViewDialog::UpdateEnabled()
{
    const bool listing = allowListing_->isChecked();
    for (QWidget* control :
         std::initializer_list<QWidget*>{tooCute_, modernListing_, shareList_, add_, delete_, toggle_})
        control->setEnabled(listing);
    const bool execute = allowExecute_->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{exeList_, postFile_, maxPostSize_, modify_})
        control->setEnabled(execute);
}

// The last column's default fills what the list shows, so the widths are
// read once the dialog is laid out, as it first shows.
void WebViewDialog::LoadColumns()
{
    // Once this flag is set, SaveColumns writes widths. A dialog closed before it was ever shown
    // therefore leaves the stored widths alone instead of overwriting them with defaults.
    columnsLoaded_ = true;
    // The viewport width is the client width that ListFill hands to Restore for the last column's
    // default.
    shareWidths_.Restore(*shareList_->horizontalHeader(), ListFill(shareList_->viewport()->width()));
    exeWidths_.Restore(*exeList_->horizontalHeader(), ListFill(exeList_->viewport()->width()));
}

void WebViewDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs only on the first show; later shows keep whatever widths the user has set.
    if (!columnsLoaded_)
        LoadColumns();
}

void WebViewDialog::SaveColumns()
{
    if (!columnsLoaded_)
        return;
    shareWidths_.Save(*shareList_->horizontalHeader());
    exeWidths_.Save(*exeList_->horizontalHeader());
}

void WebViewDialog::OnBrowse()
{
    // The picker opens at the folder currently in the field.
    const QString picked = QFileDialog::getExistingDirectory(this, tr("My WebPages Folder"), workingFolder_->text());
    if (picked.isEmpty())
        return;
    // The field shows what the view kept rather than the raw pick, in case the view adjusts the
    // path.
    view_.SetWorkingFolder(S(picked));
    workingFolder_->setText(FromView(view_.WorkingFolder()));
}

void WebViewDialog::OnAllowListing(bool on)
{
    // Takes effect in the view at once, before OK.
    view_.SetAllowListing(on);
    UpdateEnabled();
}

void WebViewDialog::OnPasswordProtected(bool on)
{
    view_.SetEverythingIsPasswordProtected(on);
    // The Protected column's text depends on this switch, so every row is re-read.
    shares_->Refill();
}

void WebViewDialog::OnAllowExecute(bool on)
{
    view_.SetAllowExecute(on);
    UpdateEnabled();
}

// A share that clashes with the configuration is told, and the owner is
// asked again from an empty dialog, until a share is added or he cancels.
void WebViewDialog::OnAdd()
{
    // The dialog's own check has already passed by the time AddShare runs; AddShare checks the
    // pair against the existing configuration.
    for (;;) {
        ShareFolderDialog ask(this);
        if (ask.exec() != QDialog::Accepted)
            return;
        const std::optional<std::string> problem = view_.AddShare(S(ask.name()), S(ask.folder()), ask.isProtected());
        if (!problem) {
            shares_->Refill();
            // After the reset, the last row is selected.
            shareList_->selectRow(shares_->rowCount() - 1);
            return;
        }
        QMessageBox::warning(this, tr("Error"), FromView(*problem));
    }
}

void WebViewDialog::OnDelete()
{
    // SelectedRow returns -1 when nothing is selected, and Delete ignores that.
    shares_->Delete(SelectedRow(shareList_));
}

void WebViewDialog::OnToggle()
{
    shares_->ToggleProtection(SelectedRow(shareList_));
}

void WebViewDialog::OnModify()
{
    executables_->Toggle(SelectedRow(exeList_));
}

int WebViewDialog::SelectedRow(const QTableView* list)
{
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    // Single selection means at most one row is selected, so the first one is taken.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void WebViewDialog::accept()
{
    // Starts from the view's current form, so every field not set below keeps the value it has
    // there.
    WebViewForm form = view_.Form();
    form.workingFolder = S(workingFolder_->text());
    form.userName = S(userName_->text());
    form.userEmail = S(userEmail_->text());
    form.listingIsTooCute = tooCute_->isChecked();
    form.listingStyle = modernListing_->isChecked() ? ListingStyle::Modern : ListingStyle::Classic;
    form.emitUpcatchScript = postFile_->isChecked();
    // The digits are read as megabytes, clamped at the uint32 maximum rather than wrapping.
    form.maxPostSizeMb = PostSizeMbFromText(S(maxPostSize_->text()));
    view_.Store(form);
    SaveColumns();
    QDialog::accept();
}

void WebViewDialog::reject()
{
    // Escape and the window's close button also reach this, since QDialog routes both to reject.
    view_.Restore();
    SaveColumns();
    QDialog::reject();
}

bool RunDialog(WebView& view, const SettingsStore& settings, ExecutablesOnOpen executables, QWidget* parent)
{
    // A stack object: exec() blocks until OK or Cancel, and the dialog is destroyed on return.
    WebViewDialog dialog(view, settings, executables, parent);
    return dialog.exec() == QDialog::Accepted;
}
