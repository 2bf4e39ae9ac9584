/*
 * Draws small vector icons for hit kinds. Each icon is a QIconEngine that paints one of six
 * pictures on a 16-unit grid, scaled to the rectangle asked for. A kind below kProtectedKindOffset
 * picks its picture directly. Adding the offset keeps the same picture and puts a padlock on top.
 * HitKindIcon turns unknown kinds into Other, and each engine caches its rendered pixmaps by size
 * and mode.
 */
#include "shell/window/hit_list/hit_icons.h"

#include "server/core/hit_records.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The pictures are drawn on a 16 x 16 grid, scaled to the size asked for;
// outlines sit on half units so that they fall on whole pixels at 16 and 32.
constexpr qreal kGrid = 16.0;

// Outline colour shared by the document page and the program window.
const QColor kOutline(60, 60, 60);

void DrawDocument(QPainter& p)
{
    QPainterPath page;
    // The page outline cuts off its top-right corner between (10.5, 1.5) and (13.5, 4.5) to leave
    // room for the fold.
    page.moveTo(3.5, 1.5);
    page.lineTo(10.5, 1.5);
    page.lineTo(13.5, 4.5);
    page.lineTo(13.5, 14.5);
    page.lineTo(3.5, 14.5);
    page.closeSubpath();
    p.setPen(QPen(kOutline, 1.0));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor(210, 210, 210));
    // The folded corner is filled grey.
    p.drawPolygon(QPolygonF({{10.5, 1.5}, {10.5, 4.5}, {13.5, 4.5}}));
    p.setPen(QPen(QColor(70, 110, 200), 1.0));
    // Four text lines; the last ends at x 9.5 instead of 11.5, so it is shorter.
    for (qreal y : {6.5, 8.5, 10.5, 12.5})
        p.drawLine(QPointF(5.5, y), QPointF(y == 12.5 ? 9.5 : 11.5, y));
}

void DrawFolder(QPainter& p)
{
    p.setPen(QPen(QColor(150, 105, 20), 1.0));
    p.setBrush(QColor(235, 185, 60));
    // The back of the folder, with its tab at the top left.
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6.5, 3.5);
    back.lineTo(7.5, 5.0);
    back.lineTo(14.5, 5.0);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(250, 210, 95));
    // The front of the folder, drawn over the back; its top edge is offset to the right of the
    // bottom edge.
    p.drawPolygon(QPolygonF({{1.5, 13.5}, {3.5, 6.5}, {15.5, 6.5}, {14.5, 13.5}}));
}

void DrawProgram(QPainter& p)
{
    p.setPen(QPen(kOutline, 1.0));
    p.setBrush(QColor(40, 40, 48));
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 130, 210));
    // The title bar strip is drawn inside the window frame, without an outline.
    p.drawRect(QRectF(2, 3, 12, 2));
    QPen prompt(QColor(120, 230, 120), 1.3);
    prompt.setCapStyle(Qt::SquareCap);
    p.setPen(prompt);
    // A prompt chevron followed by an underscore cursor.
    p.drawPolyline(QPolygonF({{4.0, 7.0}, {6.5, 9.0}, {4.0, 11.0}}));
    p.drawLine(QPointF(8.0, 11.0), QPointF(11.0, 11.0));
}

// Draws the circle shared by the three status badges. It leaves a 2-unit, round-capped white pen
// set, so the caller draws its mark with that pen straight after.
void DrawBadge(QPainter& p, const QColor& fill)
{
    p.setPen(QPen(fill.darker(140), 1.0));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QPen mark(Qt::white, 2.0);
    mark.setCapStyle(Qt::RoundCap);
    p.setPen(mark);
}

void DrawError(QPainter& p)
{
    DrawBadge(p, QColor(210, 45, 40));
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
}

void DrawRedirect(QPainter& p)
{
    DrawBadge(p, QColor(40, 120, 210));
    p.drawLine(QPointF(4.5, 8.0), QPointF(10.5, 8.0));
    p.drawPolyline(QPolygonF({{8.0, 5.0}, {11.0, 8.0}, {8.0, 11.0}}));
}

void DrawOther(QPainter& p)
{
    DrawBadge(p, QColor(110, 120, 130));
    // With the round-capped 2-unit pen, this point shows as a dot above the stem.
    p.drawPoint(QPointF(8.0, 4.8));
    p.drawLine(QPointF(8.0, 7.5), QPointF(8.0, 11.5));
}

void DrawPadlock(QPainter& p)
{
    p.setPen(QPen(QColor(70, 60, 30), 1.2));
    p.setBrush(Qt::NoBrush);
    // The shackle is the top half of an ellipse; angles are given in sixteenths of a degree, so
    // 180 * 16 is half a turn.
    p.drawArc(QRectF(9.5, 6.5, 4, 5), 0, 180 * 16);
    p.drawLine(QPointF(9.5, 9.0), QPointF(9.5, 10.0));
    p.drawLine(QPointF(13.5, 9.0), QPointF(13.5, 10.0));
    p.setPen(QPen(QColor(120, 90, 10), 1.0));
    p.setBrush(QColor(245, 200, 40));
    // The lock body is drawn after the shackle, so it covers the shackle's feet.
    p.drawRect(QRectF(8.5, 10.0, 6, 5));
}

void DrawKind(QPainter& p, int kind)
{
    // The remainder picks the picture, so a kind and the same kind plus the offset draw the same
    // picture.
    switch (static_cast<HitKind>(kind % kProtectedKindOffset)) {
    case HitKind::Document:
        DrawDocument(p);
        break;
    case HitKind::Folder:
        DrawFolder(p);
        break;
    case HitKind::Program:
        DrawProgram(p);
        break;
    case HitKind::Error:
        DrawError(p);
        break;
    case HitKind::Redirect:
        DrawRedirect(p);
        break;
    case HitKind::Other:
        DrawOther(p);
        break;
    }
    // The padlock is drawn last, so it sits on top of the picture in the lower right.
    if (kind >= kProtectedKindOffset)
        DrawPadlock(p);
}

class HitIconEngine : public QIconEngine {
public:
    explicit HitIconEngine(int kind) : kind_(kind) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // save and restore keep the transform, opacity and render hints set here away from the
        // caller's painter.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        const qreal side = std::min(rect.width(), rect.height());
        // The scale comes from the shorter side, so the picture stays square and anchored top
        // left. For example, a 32x24 rect draws at 24 / 16 = 1.5 pixels per unit.
        painter->scale(side / kGrid, side / kGrid);
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        DrawKind(*painter, kind_);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The key holds the width in the high 32 bits, the height shifted left by 8, and the mode
        // in the low byte. The state is left out because paint ignores it.
        const quint64 key = (quint64(size.width()) << 32) | (quint64(size.height()) << 8) | quint64(mode);
        auto cached = cache_.constFind(key);
        if (cached != cache_.constEnd())
            return *cached;
        QPixmap picture(size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        painter.end();
        cache_.insert(key, picture);
        return picture;
    }

    // Any size can be drawn, so the size asked for is the size returned.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // A clone starts with an empty cache.
    QIconEngine* clone() const override { return new HitIconEngine(kind_); }
    QString key() const override { return QStringLiteral("kx-hit-kind"); }

private:
    int kind_;
    QHash<quint64, QPixmap> cache_;
};

}  // namespace

QIcon HitKindIcon(int kind)
{
    // An out-of-range kind is drawn as Other, without a padlock.
    if (kind < 0 || kind >= kHitKindIconCount)
        kind = static_cast<int>(HitKind::Other);
    return QIcon(new HitIconEngine(kind));
}
