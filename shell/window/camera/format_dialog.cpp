/*
 * Lists the formats the connected camera offers in a combo box and applies the one chosen. The
 * constructor waits for any running capture, then Fill reads the offered formats and selects the
 * one in use. accept applies only a different choice. If the device substitutes its own format, it
 * says so and refills, keeping the dialog open. changed_ records any format change since opening.
 */
#include "shell/window/camera/format_dialog.h"

#include "desktop/qt_text.h"
#include "server/core/operator_interface.h"
#include "webcam/capture_worker.h"
#include "webcam/webcam_publisher.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace {

// Lets the capture in progress come back (the loop keeps running under Qt's);
// false when it has not within the grab's own time limit.
bool WaitForCaptureEnd(const WebcamPublisher& camera)
{
    // Polls every 10 ms through a nested event loop, so Qt events, and with them the capture's
    // end, keep being processed. It gives up one second after the grab's own limit.
    QDeadlineTimer deadline(kGrabTimeoutMs + 1000);
    while (camera.capturing() && !deadline.hasExpired()) {
        QEventLoop wait;
        QTimer::singleShot(10, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return !camera.capturing();
}

}  // namespace

QString FormatLabel(const FrameFormat& format)
{
    QString name;
    // The pixel format is read as four bytes, low byte first, and non-printable bytes are dropped.
    // A zero format, or one with no printable byte, is labelled "RGB".
    for (int shift = 0; shift < 32 && format.pixelFormat != 0; shift += 8) {
        const char letter = char((format.pixelFormat >> shift) & 0xFF);
        if (letter > ' ' && letter < 127)
            name += QLatin1Char(letter);
    }
    if (name.isEmpty())
        name = QStringLiteral("RGB");
    return QStringLiteral("%1 %2 x %3").arg(name).arg(format.size.width).arg(format.size.height);
}

FormatDialog::FormatDialog(WebcamPublisher& camera, QWidget* parent) : QDialog(parent), camera_(camera)
{
    setWindowTitle(tr("Video Format"));
    formats_ = new QComboBox;
    auto* label = new QLabel(tr("&Picture format and size:"));
    label->setBuddy(formats_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &FormatDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FormatDialog::reject);
    auto* layout = new QFormLayout(this);
    layout->addRow(label, formats_);
    layout->addRow(buttons);
    // The result is not used here; accept waits again before applying.
    WaitForCaptureEnd(camera_);
    Fill();
}

void FormatDialog::Fill()
{
    formats_->clear();
    offered_ = camera_.formats();
    const FrameFormat current = camera_.format();
    for (const FrameFormat& format : offered_) {
        formats_->addItem(FormatLabel(format));
        if (format == current)
            formats_->setCurrentIndex(formats_->count() - 1);
    }
}

void FormatDialog::accept()
{
    const int chosen = formats_->currentIndex();
    // With no selection, or the format already in use, the dialog closes as accepted and nothing
    // is applied.
    if (chosen < 0 || offered_[size_t(chosen)] == camera_.format()) {
        QDialog::accept();
        return;
    }
    const FrameFormat wanted = offered_[size_t(chosen)];
    const FrameFormat before = camera_.format();
    // A disconnected camera, or a capture still running after the wait, rejects the dialog instead
    // of applying.
    if (!camera_.connected() || !WaitForCaptureEnd(camera_)) {
        reject();
        return;
    }
    const bool applied = camera_.ApplyFormat(wanted);
    // Stays true once set, across repeated tries in the same dialog.
    changed_ = changed_ || !(camera_.format() == before);
    if (applied) {
        QDialog::accept();
        return;
    }
    // The device answered with a format of its own, which is now in use.
    QMessageBox::information(this, FromView(kAppTitle),
                             tr("The camera cannot deliver %1.\nIt now delivers %2.")
                                 .arg(FormatLabel(wanted), FormatLabel(camera_.format())));
    // The refill selects the format the device now uses, and the dialog stays open for another
    // choice.
    Fill();
}
