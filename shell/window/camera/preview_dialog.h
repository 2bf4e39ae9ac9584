// "Camera Preview": the live picture of the connected camera, in a window
// of its own over the main window. Minimising, closing, Enter and Escape
// only hide it (closing may also turn the camera off, when the person says
// so); the capture goes on while it is hidden.
#pragma once

#include "settings/settings_store.h"
#include "webcam/preview_window.h"

#include <QDialog>
#include <QImage>

class WebcamPublisher;
class PictureView;

inline constexpr const char* kMinimizePreviewNotice = QT_TRANSLATE_NOOP(
    "PreviewDialog",
    "Minimizing the preview window will hide it\nIf you wish to restore it choose SHOW from the camera menu");
inline constexpr const char* kClosePreviewQuestion = QT_TRANSLATE_NOOP(
    "PreviewDialog", "If you wish to disable the camera press YES\nIf you wish to hide the preview window press NO");

// The frame as a picture for the screen (rows top first, RGB).
QImage DibToImage(const DibImage& frame);

class PreviewDialog : public QDialog, public PreviewWindow {
    Q_OBJECT
public:
    // `settings`: the server's, where its remembered answers are kept.
    PreviewDialog(QWidget* owner, const SettingsStore& settings);

    // The webcam publisher this window belongs to; its questions act on it.
    void AttachCamera(WebcamPublisher* camera) { camera_ = camera; }
    // The picture on show (null before the first frame).
    const QImage& picture() const;

    // PreviewWindow
    void ShowPreview(bool shown) override;
    bool IsPreviewVisible() const override { return isVisible(); }
    void SetPictureSize(FrameSize size) override;
    void ShowFrame(const DibImage& frame) override;
    void ShowMessage(std::string_view text) override;
    bool RunFormatDialog() override;

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void HidePreview();
    void AnswerMinimize();

    SettingsStore settings_;
    WebcamPublisher* camera_ = nullptr;
    PictureView* view_ = nullptr;
    bool live_ = false;
};
