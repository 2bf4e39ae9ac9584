/*
 * Draws each frame of the turning globe with QPainter. Land outlines, given in longitude and
 * latitude, are shifted by the frame's turn and projected orthographically. The land and the grid
 * lines are then clipped to the sea disc. GlobeFrameIcon wraps a frame index in an icon engine.
 * That engine paints a pixmap the first time each pixel size is asked for and serves it from its
 * own cache after that. paint scales the requested rectangle by the device pixel ratio before
 * asking for a pixmap, so a high-DPI screen gets one drawn at its real pixel size.
 */
#include "shell/window/tray_frames.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

namespace {

struct LonLat {
    double lon, lat;  // degrees
};

// Rough outlines of two land masses, west to east along their coasts.
const std::vector<LonLat> kWestLand = {{-120, 50}, {-95, 60},  {-70, 50},  {-80, 25},  {-60, 5},
                                       {-40, -5},  {-55, -35}, {-70, -50}, {-78, -10}, {-105, 20}};
const std::vector<LonLat> kEastLand = {{-10, 55}, {30, 65},  {90, 60},  {130, 45}, {110, 20}, {80, 10},
                                       {50, 15},  {40, -25}, {20, -35}, {10, 0},   {-15, 15}};

constexpr double kDegrees = std::numbers::pi / 180.0;

// Orthographic view of the turning globe: the point and whether it faces us.
std::pair<QPointF, bool> Project(LonLat at, double turnDegrees, QPointF centre, double radius)
{
    // The turn is added to the longitude, so at frame 17 of 34 (turn 180) the point at longitude 0
    // moves to the back.
    double lon = (at.lon + turnDegrees) * kDegrees;
    double lat = at.lat * kDegrees;
    // x follows cos(lat)·sin(lon), and y falls as latitude rises because screen y grows downward;
    // latitude 0 at a turned longitude of 90 with radius 10 lands 10 to the right of the centre.
    QPointF point(centre.x() + radius * std::cos(lat) * std::sin(lon), centre.y() - radius * std::sin(lat));
    // A point faces us when its depth cos(lat)·cos(lon) is positive; a point exactly on the rim
    // (depth 0) counts as hidden.
    return {point, std::cos(lat) * std::cos(lon) > 0};
}

void PaintLand(QPainter& painter, const std::vector<LonLat>& outline, double turn, QPointF centre, double radius)
{
    // Points on the far side are pressed onto the rim, so a coast that
    // turns away follows the edge of the disc.
    QPainterPath path;
    bool anyVisible = false;
    for (size_t i = 0; i < outline.size(); ++i) {
        auto [point, visible] = Project(outline[i], turn, centre, radius);
        if (!visible) {
            QPointF out = point - centre;
            double length = std::hypot(out.x(), out.y());
            // A hidden point projected onto the centre, such as latitude 0 directly behind, has no
            // direction to push along, so it stays at the centre and nothing is divided by zero.
            point = length > 0 ? centre + out * (radius / length) : centre;
        }
        anyVisible = anyVisible || visible;
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    // An outline with no point facing us draws nothing, rather than a shape traced along the rim.
    if (!anyVisible)
        return;
    path.closeSubpath();
    painter.drawPath(path);
}

class GlobeIconEngine : public QIconEngine {
public:
    explicit GlobeIconEngine(int index) : index_(index) {}

    // The tray repaints its icon ten times a second: drawn once per size,
    // then copied.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // With no paint device the ratio is taken as 1, so the pixmap matches rect in
        // device-independent pixels.
        qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = pixmap((QSizeF(rect.size()) * scale).toSize(), mode, state);
        painter->drawPixmap(rect, drawn);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // The cache key is the exact pixel size; each new size adds an entry, and the map is never
        // trimmed.
        auto key = std::make_pair(size.width(), size.height());
        auto cached = cache_.find(key);
        if (cached != cache_.end())
            return cached->second;
        QPixmap drawn(size);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        PaintGlobeFrame(painter, QRectF(QPointF(0, 0), QSizeF(size)), index_);
        painter.end();
        return cache_.emplace(key, drawn).first->second;
    }
    // A clone starts with an empty cache and draws its sizes again when they are asked for.
    QIconEngine* clone() const override { return new GlobeIconEngine(index_); }
    QString key() const override { return QStringLiteral("KxGlobe"); }
    // The sizes handed to the window manager with the window's icon.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }

private:
    int index_;
    std::map<std::pair<int, int>, QPixmap> cache_;
};

}  // namespace

void PaintGlobeFrame(QPainter& painter, const QRectF& square, int index)
{
    // The double modulo maps any int into 0..33: -1 gives (-1 % 34 + 34) % 34 = 33, and 35 gives
    // 1.
    index = ((index % kTrayFrameCount) + kTrayFrameCount) % kTrayFrameCount;
    double side = std::min(square.width(), square.height());
    QPointF centre = square.center();
    // At a 32-pixel square the radius is 14.72 and the pen is 1, so the disc and its outline stay
    // inside the square.
    double radius = side * 0.46;
    // Each frame turns 360/34 degrees, about 10.6, so an index of 34 would look the same as 0.
    double turn = index * 360.0 / kTrayFrameCount;
    // The pen width grows with the size but is never below one pixel: a 64-pixel square gives 2.
    double pen = std::max(1.0, side / 32.0);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The gradient's centre is moved up and to the left of the disc's, so the disc looks lit from
    // that side.
    QRadialGradient sea(centre - QPointF(radius * 0.35, radius * 0.35), radius * 1.4);
    sea.setColorAt(0, QColor(120, 190, 255));
    sea.setColorAt(1, QColor(10, 60, 150));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sea);
    painter.drawEllipse(centre, radius, radius);

    QPainterPath disc;
    disc.addEllipse(centre, radius, radius);
    // Clipping to the disc keeps the land fills and the grid lines from leaving the globe.
    painter.setClipPath(disc);
    painter.setBrush(QColor(60, 170, 70));
    painter.setPen(QPen(QColor(20, 100, 30), pen * 0.6));
    PaintLand(painter, kWestLand, turn, centre, radius);
    PaintLand(painter, kEastLand, turn, centre, radius);

    // Meridians every 45 degrees turn with the land; the equator and two
    // parallels stay put.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 110), pen * 0.6));
    for (int meridian = 0; meridian < 180; meridian += 45) {
        // Each meridian is an ellipse whose half-width is |radius·sin(meridian + turn)|; at turn 0
        // the meridian at 0 degrees is a vertical line and the one at 90 is the full rim.
        double width = radius * std::sin((meridian + turn) * kDegrees);
        painter.drawEllipse(centre, std::abs(width), radius);
    }
    for (double lat : {-40.0, 0.0, 40.0}) {
        // A parallel is a straight chord at height radius·sin(lat) with half-length
        // radius·cos(lat): at 40 degrees about 0.64 and 0.77 of the radius.
        double y = centre.y() - radius * std::sin(lat * kDegrees);
        double half = radius * std::cos(lat * kDegrees);
        painter.drawLine(QPointF(centre.x() - half, y), QPointF(centre.x() + half, y));
    }
    // Clipping is turned off before the rim is drawn, so its stroke, centred on the edge, is not
    // cut in half.
    painter.setClipping(false);

    painter.setPen(QPen(QColor(5, 30, 90), pen));
    painter.drawEllipse(centre, radius, radius);
    // restore gives the caller's painter back with its render hints, pen, brush and clip as they
    // were.
    painter.restore();
}

QIcon GlobeFrameIcon(int index)
{
    return QIcon(new GlobeIconEngine(index));
}
