#include "shell/window/tray_frames.h"

#include "tests/qt_test_classes.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <set>

namespace {
QImage Draw(int index, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PaintGlobeFrame(painter, QRectF(0, 0, size, size), index);
    return image;
}
}  // namespace

class TrayFramesTest : public QObject {
    Q_OBJECT
private slots:
    // Every step of the turn shows something new, and the turn closes on
    // the first frame.
    void thirtyFourDistinctFramesThatWrapAround()
    {
        std::set<QByteArray> seen;
        for (int index = 0; index < kTrayFrameCount; ++index) {
            QImage frame = Draw(index, 32);
            seen.insert(QByteArray(reinterpret_cast<const char*>(frame.constBits()), frame.sizeInBytes()));
        }
        QCOMPARE(int(seen.size()), kTrayFrameCount);
        QCOMPARE(Draw(kTrayFrameCount, 32), Draw(0, 32));
    }

    // Drawn for the size asked, not scaled from a small bitmap: the double
    // size has detail of its own.
    void iconsAreDrawnAtEverySize()
    {
        QIcon icon = GlobeFrameIcon(5);
        for (int size : {16, 32, 64}) {
            QPixmap pixmap = icon.pixmap(size, size);
            QCOMPARE(pixmap.size(), QSize(size, size));
            QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), Draw(5, size));
        }
        QVERIFY(!icon.availableSizes().isEmpty());
    }
};

KX_QTEST_CLASS(TrayFramesTest);
#include "tray_frames_test.moc"
