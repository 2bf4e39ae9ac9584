/*
 * Implements the operator interface with Qt widgets. Messages and questions run modally and sit
 * over the main window only while it is visible. ShowStatusText only stores the latest text.
 * RefreshWindow, called from the idle step, passes that text to the window at most once per 100 ms
 * and arms a single-shot timer for text that arrives sooner. Calls that need the window, such as
 * the title, status text and camera calls, do nothing or return zero until AttachFrame has been
 * called.
 */
#include "shell/window/qt_operator.h"

#include "desktop/qt_text.h"
#include "shell/window/camera/desktop_camera.h"
#include "shell/window/dialogs/root_folder_dialog.h"
#include "shell/window/server_window.h"
#include "support/event_loop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace {

constexpr int kBatchMs = 100;

QMessageBox::Icon BoxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

QtOperator::QtOperator(EventLoop& loop) : loop_(loop)
{
    sinceHandOver_.start();
    lateStatus_.setSingleShot(true);
    // The timer hands over text that arrived too soon after the previous hand-over.
    QObject::connect(&lateStatus_, &QTimer::timeout, [this] { HandOver(); });
}

QWidget* QtOperator::Owner() const
{
    // A window hidden to the tray gives no owner, so dialogs then open on their own.
    return frame_ && frame_->isVisible() ? frame_ : nullptr;
}

void QtOperator::ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon)
{
    QMessageBox box(BoxIcon(icon), FromView(caption), FromView(text), QMessageBox::Ok, Owner());
    box.exec();
}

void QtOperator::ShowStatusText(std::string_view text)
{
    // Overwrites any text not yet shown, so only the latest one reaches the pane.
    pendingStatus_ = FromView(text);
}

void QtOperator::SetTitle(std::string_view title)
{
    if (frame_)
        frame_->setWindowTitle(FromView(title));
}

bool QtOperator::RunOptionsDialog(OptionsValues& values, OptionsMode mode)
{
    return ::RunOptionsDialog(values, mode, Owner(), webView_);
}

void QtOperator::RefreshWindow()
{
    if (!pendingStatus_)
        return;
    // If 30 ms have passed since the last hand-over, the timer is started for 70 ms. A further
    // call before then leaves it running instead of restarting it, so the wait never grows past
    // the interval.
    qint64 waited = sinceHandOver_.elapsed();
    if (waited >= kBatchMs)
        HandOver();
    else if (!lateStatus_.isActive())
        lateStatus_.start(int(kBatchMs - waited));
}

void QtOperator::HandOver()
{
    // The clock restarts even when no window is attached; the text then stays pending for a later
    // hand-over.
    lateStatus_.stop();
    sinceHandOver_.restart();
    if (frame_ && pendingStatus_) {
        frame_->SetStatusText(*pendingStatus_);
        pendingStatus_.reset();
    }
}

std::optional<std::string> QtOperator::AskRootFolder(std::string_view current)
{
    RootFolderDialog dialog(FromView(current), Owner());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.folder().toStdString();
}

void QtOperator::OpenHomePage(std::string_view url)
{
    QDesktopServices::openUrl(QUrl(FromView(url)));
}

void QtOperator::EndProgram(int exitCode)
{
    // Only asks the loop to quit; the loop driver notices after its next turn and ends Qt's loop
    // with this code.
    loop_.Quit(exitCode);
}

bool QtOperator::AskYesNo(std::string_view text, std::string_view caption)
{
    QMessageBox box(QMessageBox::Question, FromView(caption), FromView(text), QMessageBox::Yes | QMessageBox::No,
                    Owner());
    return box.exec() == QMessageBox::Yes;
}

size_t QtOperator::CaptureDriverCount()
{
    return frame_ ? frame_->camera().driverCount() : 0;
}

void QtOperator::StartCamera()
{
    if (!frame_)
        return;
    // Set on the window directly, bypassing the batched pendingStatus_, and cleared again once
    // Start returns.
    frame_->SetStatusText(QCoreApplication::translate("QtOperator", "Starting Webcam"));
    frame_->camera().Start();
    frame_->SetStatusText(QString());
}

void QtOperator::SelectCaptureDriver(int number)
{
    if (frame_)
        frame_->camera().SelectDriver(number);
}
