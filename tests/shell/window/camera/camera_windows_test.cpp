// The camera's windows over the virtual camera: the "&Camera" menu, the
// preview with its questions, and the settings, format, source and display
// dialogs. Screenshots of each go to test-output/gui.
#include "server/core/server_document.h"
#include "settings/camera_settings.h"
#include "settings/server_settings.h"
#include "shell/window/camera/camera_controls_dialog.h"
#include "shell/window/camera/desktop_camera.h"
#include "shell/window/camera/format_dialog.h"
#include "shell/window/camera/preview_dialog.h"
#include "shell/window/camera/webcam_settings_dialog.h"
#include "shell/window/loop_driver.h"
#include "shell/window/qt_operator.h"
#include "shell/window/server_window.h"
#include "site/starter_site.h"
#include "support/event_loop.h"
#include "tests/qt_test_classes.h"
#include "tests/shell/window/gui_test_support.h"
#include "tests/temp_profile.h"
#include "tests/text_files.h"
#include "webcam/frame_decode.h"
#include "webcam/virtual_driver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include <filesystem>

namespace {

// Runs `answer` on the next modal dialog of type T, then closes it with OK
// unless the answer already did; the flag tells when that is done.
template <typename T>
std::shared_ptr<bool> WhenDialogAppears(std::function<void(T&)> answer)
{
    // The flag is shared because the answer runs later from a timer, after this function has
    // returned. The test polls the flag, and the lambda sets it.
    auto answered = std::make_shared<bool>(false);
    // Only the active modal widget is looked at. If it is not a T, qobject_cast gives null and
    // AnswerNext keeps polling until its tries run out.
    AnswerNext<T>(&QApplication::activeModalWidget, [answer, answered](T& dialog) {
        answer(dialog);
        // The answer may already have closed the dialog, for instance with reject. Calling accept
        // afterwards would overwrite that result with Accepted, so it is called only while the
        // dialog is still visible.
        if (dialog.isVisible())
            dialog.accept();
        *answered = true;
    });
    return answered;
}

// Optionally copies the box's text and ticks its check box, but only when the box has one. It then
// clicks the given button, which must be one the box shows.
void AnswerMessage(QMessageBox::StandardButton button, QString* text = nullptr, bool tick = false)
{
    AnswerNextMessageBox([button, text, tick](QMessageBox& box) {
        if (text)
            *text = box.text();
        if (tick && box.checkBox())
            box.checkBox()->setChecked(true);
        box.button(button)->click();
    });
}

// Reads a registry entry as a 32-bit number. The starting value is returned if GetEntry leaves
// value unwritten.
uint32_t Stored(std::string_view name)
{
    uint32_t value = 0xDEADBEEF;
    ServerRegistry().GetEntry(name, value);
    return value;
}

// Decodes the published JPEG bytes and returns the picture's width and height. A failed decode
// returns a default-constructed FrameSize.
FrameSize JpegSize(const std::string& bytes)
{
    MjpegDecoder decoder;
    DibImage image;
    if (!decoder.Decode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, image))
        return {};
    return {image.width, image.height};
}

// Chooses whether the drivers found include the virtual camera; first, as
// the main window looks for them when it is made.
struct VirtualCameraSwitch {
    // Sets the environment variable before any later member is built, so the ServerWindow sees the
    // choice when it is made.
    explicit VirtualCameraSwitch(bool on) { qputenv("KX_VIRTUAL_CAMERA", on ? "1" : "0"); }
};

// The desktop program's parts around one camera, with or without the
// virtual one.
struct Desktop {
    // The body runs after every member, the frame included, is built. It creates the site under
    // root, stores that folder as WorkingFolder, resets the webcam pictures, and only then
    // attaches the frame to the UI operator.
    explicit Desktop(bool virtualCamera = true) : cameraSwitch(virtualCamera)
    {
        CreateSiteTree(root.string());
        ServerRegistry().PutEntry("WorkingFolder", root.string());
        ResetWebcamImages();
        ui.AttachFrame(&frame);
    }
    // Members are destroyed in reverse order, so the frame goes before the UI operator. Detaching
    // first keeps ui from holding a pointer to a destroyed frame.
    ~Desktop() { ui.AttachFrame(nullptr); }

    DesktopCamera& camera() { return frame.camera(); }
    PreviewDialog& preview() { return frame.camera().preview(); }
    // Takes the third top-level menu of the menu bar (index 2), which these tests use as the
    // camera menu.
    QMenu* menu() { return frame.menuBar()->actions().at(2)->menu(); }
    // The loop runs under Qt's while the capture goes on.
    void Tick()
    {
        // One capture is started, then Qt's loop is run until the publisher is no longer busy, for
        // at most 5000 ms. Pictures and the preview are read only after that.
        WebcamPublisher* capture = camera().camera();
        capture->CaptureTick();
        QTRY_VERIFY_WITH_TIMEOUT(!capture->busy(), 5000);
    }
    // Started on the virtual camera with the preview showing, as at a
    // start after it was left showing.
    void StartCamera()
    {
        // Stores driver 0 with the preview to be shown before starting, so the camera comes up
        // connected with the preview visible.
        ServerRegistry().PutEntry("CaptureDevice", 0u);
        ServerRegistry().PutEntry("CaptureDeviceShow", 1u);
        ui.StartCamera();
        QVERIFY(camera().camera()->connected());
    }
    // Picture reads a file the camera publishes under root/Webcam. Placeholder reads the site's
    // NoWebcam picture. The tests compare the two to tell whether a real frame has been written
    // yet.
    std::string Picture(std::string_view name) const { return ReadText(root / "Webcam" / name); }
    std::string Placeholder() const { return ReadText(root / "Images" / "NoWebcam.jpg"); }

    // Declared first so the switch is set before anything else is built.
    VirtualCameraSwitch cameraSwitch;
    TempProfile profile;
    // Depends on profile, which must therefore be declared above it.
    std::filesystem::path root = std::filesystem::path(profile.home) / "My WebPages";
    // Each of these members takes references to members declared before it. The order loop,
    // driver, ui, document, frame must be kept.
    EventLoop loop;
    LoopDriver driver{loop};
    QtOperator ui{loop};
    ServerDocument document{loop, ui};
    ServerWindow frame{document, ui, ServerRegistry()};
};

// "text enabled checked" for each camera item, as the menu shows them.
QStringList MenuState(QMenu& menu)
{
    // Emitting aboutToShow lets whatever updates the items on opening run, as it would before the
    // menu is seen. Separators are skipped and each item reads like "S&how on checked".
    emit menu.aboutToShow();
    QStringList items;
    for (QAction* item : menu.actions())
        if (!item->isSeparator())
            items << item->text() + (item->isEnabled() ? " on" : " off") + (item->isChecked() ? " checked" : "");
    return items;
}

}  // namespace

class CameraWindowsTest : public QObject {
    Q_OBJECT
private slots:
    // With the virtual camera switched off, no driver is found. The camera menu is disabled and
    // holds no driver items.
    void withoutADriverTheMenuIsGreyed()
    {
        Desktop desktop(false);
        QCOMPARE(desktop.ui.CaptureDriverCount(), size_t(0));
        QVERIFY(!desktop.menu()->menuAction()->isEnabled());
        QVERIFY(desktop.camera().driverItems().empty());
    }

    void theMenuFollowsTheCameraAndThePreview()
    {
        Desktop desktop;
        QCOMPARE(desktop.ui.CaptureDriverCount(), size_t(1));
        QVERIFY(desktop.menu()->menuAction()->isEnabled());
        // Before any start, every command is off and only the driver item is enabled, unchecked.
        const QStringList off = {"&Basic Settings off", "S&how off",    "D&isable off",          "&Source off",
                                 "&Format off",         "&Display off", "Virtual test camera on"};
        QCOMPARE(MenuState(*desktop.menu()), off);  // not started in this run

        desktop.StartCamera();
        QCOMPARE(MenuState(*desktop.menu()),
                 QStringList({"&Basic Settings on", "S&how on checked", "D&isable on", "&Source on", "&Format on",
                              "&Display on", "Virtual test camera on checked"}));
        // Popping the menu up gives it a size for the screenshot, and it is hidden again
        // afterwards.
        desktop.menu()->popup(QPoint(0, 0));
        QVERIFY(SaveScreenshot(*desktop.menu(), QStringLiteral("camera_menu")));
        desktop.menu()->hide();

        // Show toggles. Turning it off hides the preview and stores 0, while the camera stays
        // connected.
        desktop.frame.action(Command::CameraShow)->trigger();  // hides the preview
        QTRY_VERIFY(!desktop.preview().isVisible());
        QVERIFY(MenuState(*desktop.menu()).contains(QStringLiteral("S&how on")));
        QCOMPARE(Stored("CaptureDeviceShow"), 0u);

        // Disable disconnects the camera, returns the menu to its unstarted state and stores
        // kNoCaptureDevice.
        desktop.frame.action(Command::CameraDisable)->trigger();
        QTRY_VERIFY(!desktop.camera().camera()->connected());
        QCOMPARE(MenuState(*desktop.menu()), off);
        QCOMPARE(Stored("CaptureDevice"), kNoCaptureDevice);

        // Picking the driver item stores driver 0 again. It shows the preview even though Show had
        // been turned off.
        desktop.camera().driverItems().at(0)->trigger();  // the driver item connects it again
        QTRY_VERIFY(desktop.camera().camera()->connected());
        QCOMPARE(Stored("CaptureDevice"), 0u);
        QVERIFY(desktop.preview().isVisible());
    }

    // No camera was started in this run (the first run found none, or its
    // question was answered No): the driver item alone brings it up.
    void aDriverItemConnectsTheCameraNeverStarted_data()
    {
        // One row starts from an untouched registry, the other from kNoCaptureDevice stored as if
        // No had been answered.
        QTest::addColumn<bool>("answeredNo");
        QTest::newRow("never set up") << false;
        QTest::newRow("answered No") << true;
    }
    void aDriverItemConnectsTheCameraNeverStarted()
    {
        QFETCH(bool, answeredNo);
        Desktop desktop;
        if (answeredNo)
            ServerRegistry().PutEntry("CaptureDevice", kNoCaptureDevice);
        // No publisher exists until a driver item is picked.
        QVERIFY(!desktop.camera().camera());
        desktop.camera().driverItems().at(0)->trigger();
        QTRY_VERIFY(desktop.camera().camera() && desktop.camera().camera()->connected());
        QCOMPARE(Stored("CaptureDevice"), 0u);
        QVERIFY(desktop.preview().isVisible());
        QVERIFY(MenuState(*desktop.menu()).contains(QStringLiteral("Virtual test camera on checked")));
        // Right after connecting, 0.jpg still holds the placeholder. A single Tick replaces it
        // with a captured frame.
        QCOMPARE(desktop.Picture("0.jpg"), desktop.Placeholder());
        desktop.Tick();
        QVERIFY(desktop.Picture("0.jpg") != desktop.Placeholder());  // published in the site's Webcam folder
    }

    void thePreviewShowsTheFramesPublished()
    {
        Desktop desktop;
        desktop.StartCamera();
        QVERIFY(desktop.preview().isVisible());
        QCOMPARE(desktop.preview().windowTitle(), QStringLiteral("Camera Preview"));
        desktop.Tick();
        // The preview draws at 640 x 480, and the JPEG is checked against the virtual driver's own
        // size.
        const QImage first = desktop.preview().picture();
        QCOMPARE(first.size(), QSize(640, 480));
        QCOMPARE(JpegSize(desktop.Picture("0.jpg")), VirtualDriver::kSize);
        // The pattern's white bar is on the left (above the clock band): a real picture.
        QCOMPARE(first.pixelColor(10, 50), QColor(255, 255, 255));
        desktop.Tick();
        // A second Tick gives a different picture, so the pattern moves from frame to frame.
        QVERIFY(desktop.preview().picture() != first);
        QVERIFY(SaveScreenshot(desktop.preview(), QStringLiteral("camera_preview")));

        // Hidden, it does not draw, but the capture goes on.
        desktop.camera().camera()->Show(false);
        // Three captures have been made: two while the preview was shown and one after it was
        // hidden. Only the count goes up, not the picture.
        const QImage shown = desktop.preview().picture();
        desktop.Tick();
        QCOMPARE(desktop.preview().picture(), shown);
        QCOMPARE(desktop.camera().camera()->captureCount(), 3u);
    }

    void theCloseQuestion_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("Yes disables") << int(QMessageBox::Yes);
        QTest::newRow("No hides") << int(QMessageBox::No);
    }
    // Yes disconnects the camera, stores kNoCaptureDevice and puts the placeholder back in 0.jpg.
    // No only hides the preview and keeps capturing. Either way CaptureDeviceShow becomes 0.
    void theCloseQuestion()
    {
        QFETCH(int, button);
        const bool yes = button == QMessageBox::Yes;
        Desktop desktop;
        desktop.StartCamera();
        desktop.Tick();
        QVERIFY(desktop.Picture("0.jpg") != desktop.Placeholder());
        QString asked;
        // Set up before close, because the question is modal and close waits for its answer.
        AnswerMessage(QMessageBox::StandardButton(button), &asked);
        desktop.preview().close();
        QCOMPARE(asked, QString::fromUtf8(kClosePreviewQuestion));
        QVERIFY(!desktop.preview().isVisible());
        QCOMPARE(desktop.camera().camera()->connected(), !yes);
        QCOMPARE(Stored("CaptureDevice"), yes ? kNoCaptureDevice : 0u);
        QCOMPARE(desktop.Picture("0.jpg") == desktop.Placeholder(), yes);
        QCOMPARE(Stored("CaptureDeviceShow"), 0u);
    }

    void enterAndEscapeOnlyHide_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    // Return, Enter and Escape each hide the preview and store 0 for showing, while the camera
    // stays connected.
    void enterAndEscapeOnlyHide()
    {
        QFETCH(int, key);
        Desktop desktop;
        desktop.StartCamera();
        QVERIFY(desktop.preview().isVisible());
        QTest::keyClick(&desktop.preview(), Qt::Key(key));
        QVERIFY(!desktop.preview().isVisible());
        QVERIFY(desktop.camera().camera()->connected());
        QCOMPARE(Stored("CaptureDeviceShow"), 0u);
    }

    // The first minimise shows a notice. Ticking its check box stores MinimizePreview as 1, so
    // later minimises hide the preview at once.
    void minimisingHidesAfterANoticeThatCanBeSilenced()
    {
        Desktop desktop;
        desktop.StartCamera();
        QString notice;
        AnswerMessage(QMessageBox::Ok, &notice, true);
        desktop.preview().showMinimized();
        QTRY_VERIFY(!desktop.preview().isVisible());
        QCOMPARE(notice, QString::fromUtf8(kMinimizePreviewNotice));
        QCOMPARE(Stored("MinimizePreview"), 1u);
        QCOMPARE(Stored("CaptureDeviceShow"), 0u);

        // Showing again brings the preview back restored, not minimised, and checks Show in the
        // menu.
        desktop.frame.action(Command::CameraShow)->trigger();
        QTRY_VERIFY(desktop.preview().isVisible());
        QVERIFY(!desktop.preview().isMinimized());
        QVERIFY(MenuState(*desktop.menu()).contains(QStringLiteral("S&how on checked")));

        // Not asked again: hidden at once.
        desktop.preview().showMinimized();
        QTRY_VERIFY(!desktop.preview().isVisible());
    }

    void thePreviewGoesToTheTrayWithTheMainWindow_data()
    {
        QTest::addColumn<bool>("showing");
        QTest::newRow("showing") << true;
        QTest::newRow("hidden") << false;
    }
    // HideWithFrame hides the preview with the main window but leaves the stored choice alone.
    // ShowFromTray then shows the preview only if it was showing before.
    void thePreviewGoesToTheTrayWithTheMainWindow()
    {
        QFETCH(bool, showing);
        Desktop desktop;
        desktop.StartCamera();
        desktop.camera().camera()->Show(showing);
        desktop.frame.show();
        desktop.camera().HideWithFrame();
        desktop.frame.hide();
        QVERIFY(!desktop.preview().isVisible());
        QCOMPARE(Stored("CaptureDeviceShow"), showing ? 1u : 0u);  // the stored choice stays
        desktop.frame.ShowFromTray();
        QCOMPARE(desktop.preview().isVisible(), showing);
    }

    void theSettingsDialogChecksItsRanges_data()
    {
        // In each row the line edits are typed first and the slider moved. The quality box is then
        // typed only when its column is not empty.
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("cycles");
        QTest::addColumn<int>("slider");
        QTest::addColumn<QString>("quality");  // typed after the slider moved; empty: left as the slider put it
        QTest::addColumn<QString>("refusal");  // empty: accepted
        // 55 typed after the slider reached 75 is the value taken, so the box wins over the
        // slider.
        QTest::newRow("box counts over slider") << "30"
                                                << "5" << 75 << "55"
                                                << "";
        QTest::newRow("slider alone") << "0"
                                      << "1" << 75 << ""
                                      << "";
        QTest::newRow("widest") << "65535"
                                << "8" << 100 << ""
                                << "";
        // Cycles must lie from 1 to 8, quality from 10 to 100 and frequency from 0 to 65535. An
        // empty frequency is refused like one that is out of range.
        QTest::newRow("cycles 0") << "10"
                                  << "0" << 40 << ""
                                  << "Please enter an integer between 1 and 8.";
        QTest::newRow("cycles 9") << "10"
                                  << "9" << 40 << ""
                                  << "Please enter an integer between 1 and 8.";
        // The slider itself can reach 5, but the check on accept refuses it.
        QTest::newRow("quality 5 by slider") << "10"
                                             << "1" << 5 << ""
                                             << "Please enter an integer between 10 and 100.";
        QTest::newRow("quality 101 typed") << "10"
                                           << "1" << 40 << "101"
                                           << "Please enter an integer between 10 and 100.";
        QTest::newRow("frequency too big") << "65536"
                                           << "1" << 40 << ""
                                           << "Please enter an integer between 0 and 65535.";
        QTest::newRow("frequency empty") << ""
                                         << "1" << 40 << ""
                                         << "Please enter an integer between 0 and 65535.";
    }
    void theSettingsDialogChecksItsRanges()
    {
        QFETCH(QString, frequency);
        QFETCH(QString, cycles);
        QFETCH(int, slider);
        QFETCH(QString, quality);
        QFETCH(QString, refusal);
        // Built with starting values that put 40 in the quality box and on the slider.
        WebcamSettingsDialog dialog({10, 1, 40});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Basic Webcam Settings"));
        auto boxes = dialog.findChildren<QLineEdit*>();
        QCOMPARE(boxes.size(), 3);
        // Finds a line edit through the label it is the buddy of. The label text includes its "&"
        // mnemonic.
        auto box = [&dialog](const char* name) {
            for (auto* label : dialog.findChildren<QLabel*>())
                if (label->text() == QLatin1String(name))
                    return qobject_cast<QLineEdit*>(label->buddy());
            return static_cast<QLineEdit*>(nullptr);
        };
        QLineEdit* frequencyBox = box("&Frequency (secs)");
        QLineEdit* cyclesBox = box("&Cycle rate");
        auto* sliderControl = dialog.findChild<QSlider*>();
        QLineEdit* qualityBox = nullptr;
        // The quality box is found by its accessible name instead of by a label.
        for (auto* candidate : boxes)
            if (candidate->accessibleName() == QLatin1String("JPG Compression Quality value"))
                qualityBox = candidate;
        QVERIFY(frequencyBox && cyclesBox && sliderControl && qualityBox);
        QCOMPARE(qualityBox->text(), QStringLiteral("40"));
        QCOMPARE(sliderControl->value(), 40);

        frequencyBox->setText(frequency);
        cyclesBox->setText(cycles);
        sliderControl->setValue(slider);
        QCOMPARE(qualityBox->text(), QString::number(slider));  // the box follows the slider
        if (!quality.isEmpty())
            qualityBox->setText(quality);
        QString said;
        // A message box is answered only for rows that expect a refusal, and it is set up before
        // accept shows it.
        if (!refusal.isEmpty())
            AnswerMessage(QMessageBox::Ok, &said);
        // Shown first so the test can see the dialog still visible after a refused accept. accept
        // runs the range checks.
        dialog.show();
        dialog.accept();
        if (!refusal.isEmpty()) {
            QTRY_COMPARE(said, refusal);
            QVERIFY(dialog.isVisible());
            // A refusal leaves the result at 0 and keeps the dialog open.
            QCOMPARE(dialog.result(), 0);
            return;
        }
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const CamSettingsValues& values = dialog.values();
        // Reached only by accepted rows, so each string here converts to a number. For example,
        // "0" becomes a frequency of 0.
        QCOMPARE(values.frequency, frequency.toUInt());
        QCOMPARE(values.cycles, cycles.toUInt());
        QCOMPARE(values.quality, quality.isEmpty() ? uint32_t(slider) : quality.toUInt());
    }

    void basicSettingsAreStoredAndTakenOver()
    {
        Desktop desktop;
        desktop.StartCamera();
        // Moves the slider to 75 and sets cycles to 3 in the dialog. WhenDialogAppears then clicks
        // OK.
        auto answered = WhenDialogAppears<WebcamSettingsDialog>([](WebcamSettingsDialog& dialog) {
            dialog.findChild<QSlider*>()->setValue(75);
            for (auto* label : dialog.findChildren<QLabel*>())
                if (label->text() == QLatin1String("&Cycle rate"))
                    qobject_cast<QLineEdit*>(label->buddy())->setText(QStringLiteral("3"));
            SaveScreenshot(dialog, QStringLiteral("basic_webcam_settings"));
        });
        desktop.frame.action(Command::CameraBasicSettings)->trigger();
        QTRY_VERIFY(*answered);
        QTRY_COMPARE(Stored("CompressionQuality"), 75u);
        QCOMPARE(Stored("CameraCycles"), 3u);
        // Frequency was not touched and keeps 10.
        QCOMPARE(Stored("CameraFrequency"), 10u);
        QCOMPARE(desktop.camera().camera()->quality(), 75u);
        QCOMPARE(desktop.camera().camera()->cycles(), 3u);
        // 2.jpg holds the placeholder because no frame has been captured into it yet.
        QCOMPARE(desktop.Picture("2.jpg"), desktop.Placeholder());
    }

    void theFormatDialogChangesThePictureSize()
    {
        Desktop desktop;
        desktop.StartCamera();
        // The main window is moved away from the origin so that placing the preview at its
        // top-left corner can be seen.
        desktop.frame.move(30, 40);
        QStringList offered;
        auto answered = WhenDialogAppears<FormatDialog>([&offered](FormatDialog& dialog) {
            auto* list = dialog.findChild<QComboBox*>();
            for (int item = 0; item < list->count(); ++item)
                offered << list->itemText(item);
            QCOMPARE(list->currentText(), QStringLiteral("RGB 640 x 480"));
            // Index 1 is the second of the three sizes offered, 320 x 240.
            list->setCurrentIndex(1);
            SaveScreenshot(dialog, QStringLiteral("video_format"));
        });
        desktop.frame.action(Command::CameraFormat)->trigger();
        QTRY_VERIFY(*answered);
        QTRY_COMPARE(desktop.camera().camera()->format().size, FrameSize(320, 240));
        QCOMPARE(offered, QStringList({"RGB 640 x 480", "RGB 320 x 240", "RGB 160 x 120"}));
        // After the change, the preview sits at the main window's top-left corner.
        QCOMPARE(desktop.preview().pos(), desktop.frame.frameGeometry().topLeft());
        desktop.Tick();
        QCOMPARE(JpegSize(desktop.Picture("0.jpg")), FrameSize(320, 240));
        QCOMPARE(desktop.preview().picture().size(), QSize(320, 240));
    }

    void theFormatDialogWaitsForTheCaptureInProgress()
    {
        Desktop desktop;
        desktop.StartCamera();
        WebcamPublisher& capture = *desktop.camera().camera();
        // The capture started here is still out with the worker when the dialog is built.
        capture.CaptureTick();  // the driver is with the worker until the capture is back
        FormatDialog dialog(capture);
        // Building the dialog waited until that capture came back.
        QVERIFY(!capture.capturing());
        auto* list = dialog.findChild<QComboBox*>();
        QCOMPARE(list->count(), 3);
        list->setCurrentIndex(2);
        // A capture started after the choice still lets the change be applied on accept, giving
        // 160 x 120.
        capture.CaptureTick();
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.changed());
        QCOMPARE(capture.format().size, FrameSize(160, 120));
    }

    void formatLabels()
    {
        // A zero code is labelled RGB. For each other code the expected text is the code's
        // characters, without trailing blanks, then "W x H".
        QCOMPARE(FormatLabel({0x56595559, {640, 480}}), QStringLiteral("YUYV 640 x 480"));
        QCOMPARE(FormatLabel({0x47504A4D, {1280, 720}}), QStringLiteral("MJPG 1280 x 720"));
        QCOMPARE(FormatLabel({0x20203859, {320, 240}}), QStringLiteral("Y8 320 x 240"));  // padded with blanks
        QCOMPARE(FormatLabel({0, {160, 120}}), QStringLiteral("RGB 160 x 120"));
    }

    void theDisplayDialogSetsLiveAndCancelPutsBack_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK keeps") << true;
        QTest::newRow("Cancel puts back") << false;
    }
    void theDisplayDialogSetsLiveAndCancelPutsBack()
    {
        // OK keeps the changes. Cancel puts back the values the controls had before the dialog,
        // 128 for both here.
        QFETCH(bool, ok);
        Desktop desktop;
        desktop.StartCamera();
        WebcamPublisher& capture = *desktop.camera().camera();
        // Hidden first so the test can see that opening this dialog shows the preview.
        desktop.camera().camera()->Show(false);
        auto answered = WhenDialogAppears<CameraControlsDialog>([&capture, ok](CameraControlsDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Video Display"));
            auto sliders = dialog.findChildren<QSlider*>();
            QCOMPARE(sliders.size(), 2);
            QCOMPARE(sliders[0]->accessibleName(), QStringLiteral("Brightness"));
            // Moving the slider reaches the camera at once and updates the paired spin box.
            // Setting the second spin box moves its slider too.
            sliders[0]->setValue(200);
            QCOMPARE(capture.controls(ControlGroup::Display)[0].value, 200);  // put to the camera at once
            QCOMPARE(dialog.findChildren<QSpinBox*>()[0]->value(), 200);
            dialog.findChildren<QSpinBox*>()[1]->setValue(90);
            QCOMPARE(sliders[1]->value(), 90);
            SaveScreenshot(dialog, QStringLiteral("video_display"));
            // Rejecting here leaves the dialog hidden, so WhenDialogAppears does not accept it
            // afterwards.
            if (!ok)
                dialog.reject();
        });
        desktop.frame.action(Command::CameraDisplay)->trigger();
        QTRY_VERIFY(*answered);
        QTRY_VERIFY(desktop.preview().isVisible());  // shown for the dialog
        // The check waits for the dialog to close before reading the controls.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        const std::vector<DriverControl> controls = capture.controls(ControlGroup::Display);
        QCOMPARE(controls[0].value, ok ? 200 : 128);
        QCOMPARE(controls[1].value, ok ? 90 : 128);
    }

    void theSourceDialogAndItsDefaults()
    {
        Desktop desktop;
        desktop.StartCamera();
        WebcamPublisher& capture = *desktop.camera().camera();
        auto answered = WhenDialogAppears<CameraControlsDialog>([&capture](CameraControlsDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Video Source"));
            // "Moving Pattern" starts checked. Unchecking it sets the camera's control to 0 at
            // once, and Restore Defaults checks it again.
            auto* moving = dialog.findChild<QCheckBox*>();
            QCOMPARE(moving->text(), QStringLiteral("Moving Pattern"));
            QVERIFY(moving->isChecked());
            moving->setChecked(false);
            QCOMPARE(capture.controls(ControlGroup::Source)[0].value, 0);
            SaveScreenshot(dialog, QStringLiteral("video_source"));
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::RestoreDefaults)->click();
            QVERIFY(moving->isChecked());
        });
        desktop.frame.action(Command::CameraSource)->trigger();
        QTRY_VERIFY(*answered);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // After OK the restored default, 1, is what the camera keeps.
        QTRY_COMPARE(capture.controls(ControlGroup::Source)[0].value, 1);
    }

    // AskYesNo shows the caption and text it is given, and returns true only when Yes is clicked.
    void theFirstRunQuestionAndItsYes()
    {
        Desktop desktop;
        QString caption, text;
        AnswerNextMessageBox([&](QMessageBox& box) {
            caption = box.windowTitle();
            text = box.text();
            box.button(QMessageBox::Yes)->click();
        });
        QVERIFY(desktop.ui.AskYesNo("Would you like use your webcam?", "Bind Webcam?"));
        QCOMPARE(caption, QStringLiteral("Bind Webcam?"));
        QCOMPARE(text, QStringLiteral("Would you like use your webcam?"));
        AnswerMessage(QMessageBox::No);
        QVERIFY(!desktop.ui.AskYesNo("Would you like use your webcam?", "Bind Webcam?"));

        // Yes: the document stores driver 0, starts the camera and sends the
        // driver's item; the preview keeps the stored choice (hidden at first).
        ServerRegistry().PutEntry("CaptureDevice", 0u);
        // Storing driver 0, starting and selecting driver 0 is what Yes leads to.
        // CaptureDeviceShow was never set, so the preview stays hidden and 0 is read back.
        desktop.ui.StartCamera();
        desktop.ui.SelectCaptureDriver(0);
        QVERIFY(desktop.camera().camera()->connected());
        QCOMPARE(desktop.camera().camera()->connectedDriver(), 0);
        QVERIFY(!desktop.preview().isVisible());
        QCOMPARE(Stored("CaptureDeviceShow"), 0u);
    }
};

KX_QTEST_CLASS(CameraWindowsTest);
#include "camera_windows_test.moc"
