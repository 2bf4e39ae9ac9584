// Build tool: draws the program's icon (the globe's first frame) into a
// freedesktop icon theme tree, OUT/hicolor/<size>x<size>/apps/kx_webserver.png.
#include "shell/window/tray_frames.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char** argv)
{
    // Exactly one argument, the output folder, is accepted; anything else exits with status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: kx_draw_icon OUTPUT_FOLDER\n");
        return 2;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // The background is transparent, so only the globe is drawn.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Frame 0 of the globe, scaled to fill the whole square.
        PaintGlobeFrame(painter, QRectF(0, 0, size, size), 0);
        // Painting ends before the image is saved.
        painter.end();
        // mkpath creates the whole folder chain. A failure there or in saving stops with status 1,
        // and the smaller sizes already written are left in place.
        if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/kx_webserver.png"))) {
            std::fprintf(stderr, "kx_draw_icon: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
