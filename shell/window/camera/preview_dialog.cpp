/*
 * The preview window the webcam publisher draws on, through the PreviewWindow interface. ShowFrame
 * converts each frame with DibToImage, and PictureView paints it scaled with its proportions kept;
 * frames are taken only while live_ is set. Closing, minimising, Enter and Escape all route to
 * HidePreview, which asks the attached publisher to hide the window so its state follows, or hides
 * directly before one is attached. Remembered answers are read and kept through settings_.
 */
#include "shell/window/camera/preview_dialog.h"

#include "desktop/qt_text.h"
#include "server/core/operator_interface.h"
#include "settings/setting_table.h"
#include "shell/window/camera/format_dialog.h"
#include "shell/window/remind_question.h"
#include "webcam/webcam_publisher.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

// The picture, scaled to the window with its proportions kept.
class PictureView : public QWidget {
public:
    explicit PictureView(QWidget* parent) : QWidget(parent)
    {
        setAccessibleName(PreviewDialog::tr("Live picture"));
        setMinimumSize(80, 60);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    void SetPictureSize(QSize size)
    {
        pictureSize_ = size;
        updateGeometry();
    }
    void SetPicture(QImage picture)
    {
        picture_ = std::move(picture);
        update();
    }
    const QImage& picture() const { return picture_; }
    // The hint is the camera's picture size, 160x120 until set, so resize(sizeHint()) fits the
    // window to the frames.
    QSize sizeHint() const override { return pictureSize_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (picture_.isNull())
            return;
        QSize shown = picture_.size().scaled(size(), Qt::KeepAspectRatio);
        // Centred with black bars. For example, a 640x480 picture in a 400x400 view is drawn at
        // 400x300, starting 50 pixels down.
        QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture_);
    }

private:
    QSize pictureSize_{160, 120};
    QImage picture_;
};

QImage DibToImage(const DibImage& frame)
{
    QImage image(frame.width, frame.height, QImage::Format_BGR888);
    // Returns a null image when the QImage cannot be made or the pixels are shorter than rowBytes
    // times height. Rows are copied through TopRow, three bytes per pixel, so the image runs top
    // first.
    if (image.isNull() || frame.pixels.size() < frame.rowBytes() * size_t(frame.height))
        return {};
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(image.scanLine(y), frame.TopRow(y), size_t(frame.width) * 3);
    return image;
}

PreviewDialog::PreviewDialog(QWidget* owner, const SettingsStore& settings) : QDialog(owner), settings_(settings)
{
    setWindowTitle(tr("Camera Preview"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    view_ = new PictureView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

const QImage& PreviewDialog::picture() const
{
    return view_->picture();
}

void PreviewDialog::ShowPreview(bool shown)
{
    // live_ gates ShowFrame, so frames arriving while the window is hidden are dropped.
    live_ = shown;
    if (shown) {
        showNormal();
        raise();
    } else {
        hide();
    }
}

void PreviewDialog::SetPictureSize(FrameSize size)
{
    view_->SetPictureSize(QSize(size.width, size.height));
    // The layout has no margins, so the window takes the picture view's hint.
    resize(sizeHint());
}

void PreviewDialog::ShowFrame(const DibImage& frame)
{
    // When not live, the last picture stays in the view and in picture().
    if (live_)
        view_->SetPicture(DibToImage(frame));
}

void PreviewDialog::ShowMessage(std::string_view text)
{
    QMessageBox box(QMessageBox::NoIcon, FromView(kAppTitle), FromView(text), QMessageBox::Ok,
                    isVisible() ? this : parentWidget());
    box.exec();
}

bool PreviewDialog::RunFormatDialog()
{
    if (!camera_)
        return false;
    FormatDialog dialog(*camera_, this);
    // True only when the dialog was accepted and the format actually changed.
    return dialog.exec() == QDialog::Accepted && dialog.changed();
}

void PreviewDialog::HidePreview()
{
    // Going through the publisher keeps its own record of the preview's visibility in step.
    if (camera_)
        camera_->Show(false);
    else
        ShowPreview(false);
}

// Escape, and Enter through the dialog's default handling, only hide it.
void PreviewDialog::reject()
{
    HidePreview();
}

void PreviewDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        HidePreview();
        break;
    default:
        QDialog::keyPressEvent(event);
    }
}

void PreviewDialog::closeEvent(QCloseEvent* event)
{
    // The close is always refused, so the window object stays alive. The question decides between
    // turning the camera off and hiding.
    event->ignore();
    // The question is asked only once a publisher is attached. Yes disables the camera; No, or no
    // publisher, only hides.
    if (camera_ && AskYesNoDontRemind(this, settings_, setting::kClosePreview, tr(kClosePreviewQuestion)))
        camera_->Disable();
    else
        HidePreview();
}

void PreviewDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The notice waits until the state change is over.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, &PreviewDialog::AnswerMinimize);
}

// The window is never left minimised: the notice, then hidden.
void PreviewDialog::AnswerMinimize()
{
    if (!isMinimized())
        return;
    // The minimised flag is cleared before hiding, so a later show does not bring the window back
    // minimised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    ShowOkDontRemind(this, settings_, setting::kMinimizePreview, tr(kMinimizePreviewNotice));
    HidePreview();
}
