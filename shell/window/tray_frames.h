// The program's pictures, drawn in code: a globe that turns once in 34
// frames. Frame 0 is the program's icon; the tray and the window cycle
// through all of them. The frames are vector drawings, rendered (and kept)
// at whatever size a screen asks for, so they stay crisp on high-DPI screens.
#pragma once

#include <QIcon>
#include <QRectF>

class QPainter;

inline constexpr int kTrayFrameCount = 34;

// Paints frame `index` (taken modulo the frame count) to fill `square`.
void PaintGlobeFrame(QPainter& painter, const QRectF& square, int index);
QIcon GlobeFrameIcon(int index);
