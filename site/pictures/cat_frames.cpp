/*
 * Draws each cat frame into a 32x32 canvas with an eight-entry palette. DrawCatFrame splits the
 * frame name into a pose and a frame number and picks a builder that fills a Pose with ears,
 * ellipses, lines and a callback for the face. DrawPose then paints that Pose in a fixed layer
 * order. West-facing poses are the matching east-facing ones mirrored, and an unknown name gives a
 * blank canvas.
 */
#include "site/pictures/cat_frames.h"

#include <functional>
#include <vector>

namespace {

// Indices into kCatPalette, in the same order. kClear (0) is the background the GIF and icon
// writers make transparent.
enum Colour : uint8_t { kClear, kBlack, kWhite, kPink, kGrey, kBlue, kGold };

// Eight entries fit the icon writer's 16-colour limit, and they give the GIF a 3-bit colour table.
const std::vector<Rgb> kCatPalette = {
    {255, 255, 255}, {0, 0, 0},     {255, 255, 255}, {255, 150, 170},
    {170, 170, 170}, {40, 90, 220}, {230, 180, 40},  {0, 0, 0},
};

// A cat is drawn as outlined parts: every part's black outline first, then
// the white fills, so that parts merge into one shape; details come last.
struct Pose {
    // An ellipse with centre (cx, cy) and radii rx, ry, in pixels.
    struct Blob {
        int cx, cy, rx, ry;
    };
    // A segment drawn with a square pen.
    struct Limb {
        Point from, to;
    };
    // Each ear holds exactly the three corners left, tip, right, because DrawPose reads ear[0],
    // ear[1] and ear[2].
    std::vector<std::vector<Point>> ears;
    std::vector<Blob> blobs;
    std::vector<Limb> limbs;
    // Sitting also stores its raised paws here, so that they land on top of the white body.
    std::vector<Limb> tail;  // over the body
    // May be empty. Otherwise it is called last, over everything else.
    std::function<void(PixelCanvas&)> details;
};

// Outlines come from drawing each shape larger in black first. A blob is grown by one pixel. A
// limb is drawn 4 wide in black and then 2 wide in white: with the pen offset of
// PixelCanvas::Line, a limb at x covers x-1..x+2 in black and x..x+1 in white, which leaves one
// black pixel on each side.
void DrawPose(PixelCanvas& canvas, const Pose& pose)
{
    // Ears are never filled white. They stay black apart from the pink inset drawn later.
    for (const auto& ear : pose.ears)
        canvas.FillPolygon(ear, kBlack);
    for (const auto& blob : pose.blobs)
        canvas.FillEllipse(blob.cx, blob.cy, blob.rx + 1, blob.ry + 1, kBlack);
    for (const auto& limb : pose.limbs)
        canvas.Line(limb.from, limb.to, kBlack, 4);
    for (const auto& limb : pose.limbs)
        canvas.Line(limb.from, limb.to, kWhite, 2);
    for (const auto& blob : pose.blobs)
        canvas.FillEllipse(blob.cx, blob.cy, blob.rx, blob.ry, kWhite);
    for (const auto& limb : pose.tail)
        canvas.Line(limb.from, limb.to, kBlack, 4);
    for (const auto& limb : pose.tail)
        canvas.Line(limb.from, limb.to, kWhite, 2);
    for (const auto& ear : pose.ears) {
        // The pink inside, a little below the tip.
        Point tip = ear[1];
        // For the sitting left ear (10,9),(11,2),(15,7), this is the triangle
        // (11,9),(11,4),(12,7).
        canvas.FillPolygon(
            {{(ear[0].x + tip.x) / 2 + 1, ear[0].y}, {tip.x, tip.y + 2}, {(ear[2].x + tip.x) / 2 - 1, ear[2].y}},
            kPink);
    }
    if (pose.details)
        pose.details(canvas);
}

// The order matters: DrawPose takes the middle point as the tip.
std::vector<Point> Ear(Point left, Point tip, Point right)
{
    return {left, tip, right};
}

// A one-wide, two-tall dot.
void OpenEye(PixelCanvas& c, int x, int y)
{
    c.FillRect(x, y, 1, 2, kBlack);
}

// A three-wide dash centred on x, one row below where OpenEye would start.
void ClosedEye(PixelCanvas& c, int x, int y)
{
    c.FillRect(x - 1, y + 1, 3, 1, kBlack);
}

// Two grey lines on each side of cx. They start 2 pixels out and fan one pixel up and down to cx ±
// spread.
void Whiskers(PixelCanvas& c, int cx, int y, int spread)
{
    c.Line({cx - 2, y}, {cx - spread, y - 1}, kGrey);
    c.Line({cx - 2, y + 1}, {cx - spread, y + 2}, kGrey);
    c.Line({cx + 2, y}, {cx + spread, y - 1}, kGrey);
    c.Line({cx + 2, y + 1}, {cx + spread, y + 2}, kGrey);
}

// Walking to the right, seen from the side.
Pose WalkingEast(int frame)
{
    Pose pose;
    // Frame 0 or 1. Frame 1 moves the head, ears and face down one pixel.
    int bob = frame;  // the head dips on the second step
    pose.ears = {Ear({19, 10 + bob}, {20, 4 + bob}, {23, 8 + bob}), Ear({23, 8 + bob}, {26, 4 + bob}, {27, 10 + bob})};
    pose.blobs = {{14, 20, 8, 4}, {23, 13 + bob, 5, 4}};
    // Legs spread apart in frame 0 and close together under the body in frame 1.
    if (frame == 0)
        pose.limbs = {{{19, 23}, {23, 28}}, {{17, 23}, {15, 28}}, {{11, 23}, {7, 28}}, {{9, 23}, {12, 28}}};
    else
        pose.limbs = {{{19, 23}, {19, 28}}, {{17, 23}, {18, 28}}, {{10, 23}, {10, 28}}, {{8, 23}, {9, 28}}};
    // The tail goes into limbs rather than tail, so the body's white fill covers its root. It is
    // raised in frame 0 and lower in frame 1.
    pose.limbs.push_back(frame == 0 ? Pose::Limb{{6, 18}, {2, 11}} : Pose::Limb{{6, 18}, {1, 15}});
    // bob is captured by value, because the lambda is called after this function has returned.
    pose.details = [bob](PixelCanvas& c) {
        OpenEye(c, 25, 11 + bob);
        c.Set(28, 13 + bob, kPink);
        c.Line({27, 15 + bob}, {31, 14 + bob}, kGrey);
    };
    return pose;
}

// Seen from the front (towards the visitor) or from the back; `lean`
// turns it a little to the right for the diagonal directions.
Pose WalkingFacing(bool towardsViewer, int lean, int frame)
{
    Pose pose;
    // The head moves 3 pixels per step of lean, while the body moves 1 and widens by 1. With lean
    // 1 the head centre is 19 and the body centre 17, radius 7.
    int hx = 16 + lean * 3;
    pose.ears = {Ear({hx - 6, 9}, {hx - 5, 2}, {hx - 1, 7}), Ear({hx + 1, 7}, {hx + 5, 2}, {hx + 6, 9})};
    pose.blobs = {{16 + lean, 21, 6 + (lean != 0), 5}, {hx, 12, 6, 5}};
    // The two legs take turns being 2 pixels shorter.
    int shortLeft = frame == 0 ? 0 : 2, shortRight = frame == 0 ? 2 : 0;
    pose.limbs = {{{13 + lean, 25}, {13 + lean, 30 - shortLeft}}, {{19 + lean, 25}, {19 + lean, 30 - shortRight}}};
    if (towardsViewer) {
        // Facing the viewer, the tail is a limb peeking out to the right behind the body. From
        // behind, it is drawn over the body and swings left: with lean 1 it runs from x 17 to x
        // 12.
        pose.limbs.push_back({{21 + lean, 22}, {27, 19 - frame}});
        pose.details = [hx](PixelCanvas& c) {
            OpenEye(c, hx - 3, 10);
            OpenEye(c, hx + 3, 10);
            c.FillRect(hx, 13, 1, 1, kPink);
            Whiskers(c, hx, 14, 7);
        };
    } else {
        pose.tail = {{{16 + lean, 24}, {16 - lean * 4, 16 - frame}}};
    }
    return pose;
}

// The body, the head and two small feet. The single limb is the tail, sticking out to the right
// underneath. Any paws passed in go into tail so that they are drawn over the body, and the face
// becomes the details.
Pose Sitting(std::function<void(PixelCanvas&)> face, std::vector<Pose::Limb> paws = {})
{
    Pose pose;
    pose.ears = {Ear({10, 9}, {11, 2}, {15, 7}), Ear({17, 7}, {21, 2}, {22, 9})};
    pose.blobs = {{16, 22, 7, 7}, {16, 12, 6, 5}, {12, 29, 2, 1}, {20, 29, 2, 1}};
    pose.limbs = {{{22, 27}, {27, 24}}};
    pose.tail = std::move(paws);
    pose.details = std::move(face);
    return pose;
}

void AwakeFace(PixelCanvas& c)
{
    OpenEye(c, 13, 10);
    OpenEye(c, 19, 10);
    c.Set(16, 13, kPink);
    Whiskers(c, 16, 14, 7);
}

void DozingFace(PixelCanvas& c)
{
    ClosedEye(c, 13, 10);
    ClosedEye(c, 19, 10);
    c.Set(16, 13, kPink);
    Whiskers(c, 16, 14, 7);
}

// The mouth is a pink ellipse covering rows 13 to 15, with its top row turned black.
Pose Yawning()
{
    return Sitting([](PixelCanvas& c) {
        ClosedEye(c, 13, 9);
        ClosedEye(c, 19, 9);
        c.FillEllipse(16, 14, 2, 1, kPink);
        c.FillRect(15, 13, 3, 1, kBlack);
    });
}

// frame is 0 or 1, passed in by DrawCatFrame as STOP frame 2 or 3. The hind leg replaces the empty
// paw list that Sitting(DozingFace) leaves.
Pose Scratching(int frame)
{
    Pose pose = Sitting(DozingFace);
    // A hind leg up at the ear, in two positions.
    pose.tail = {{{20, 25}, {frame == 0 ? 24 : 23, frame == 0 ? 13 : 16}}};
    return pose;
}

// Lying down with the head at the left. Frame 0 shows a small z low down, and frame 1 a large Z
// near the top.
Pose Sleeping(int frame)
{
    Pose pose;
    pose.ears = {Ear({4, 20}, {5, 14}, {9, 18}), Ear({9, 18}, {12, 14}, {13, 19})};
    pose.blobs = {{18, 25, 10, 5}, {9, 23, 5, 4}};
    pose.tail = {{{26, 28}, {14, 30}}};
    pose.details = [frame](PixelCanvas& c) {
        ClosedEye(c, 7, 22);
        ClosedEye(c, 11, 22);
        c.Set(9, 25, kPink);
        if (frame == 0)
            c.Text(22, 10, "z", kBlue);
        else
            c.Text(25, 2, "Z", kBlue);
    };
    return pose;
}

// Frame 0 has half-open eyes. Any other frame has tall eyes and a gold bar above a gold dot in the
// top right corner.
Pose Waking(int frame)
{
    if (frame == 0)
        return Sitting([](PixelCanvas& c) {
            c.FillRect(12, 10, 3, 1, kBlack);  // eyes half open
            c.FillRect(18, 10, 3, 1, kBlack);
            c.Set(16, 13, kPink);
            Whiskers(c, 16, 14, 7);
        });
    return Sitting([](PixelCanvas& c) {
        c.FillRect(12, 9, 2, 3, kBlack);  // wide awake
        c.FillRect(19, 9, 2, 3, kBlack);
        c.Set(16, 13, kPink);
        Whiskers(c, 16, 14, 7);
        c.FillRect(28, 1, 2, 5, kGold);
        c.FillRect(28, 7, 2, 2, kGold);
    });
}

// One large ellipse for the head with no body. It serves both the ICON frame and DrawCatFace.
Pose Face()
{
    Pose pose;
    pose.ears = {Ear({4, 14}, {6, 2}, {13, 9}), Ear({19, 9}, {26, 2}, {28, 14})};
    pose.blobs = {{16, 18, 12, 10}};
    pose.details = [](PixelCanvas& c) {
        c.FillEllipse(10, 16, 2, 2, kGold);
        c.FillEllipse(22, 16, 2, 2, kGold);
        c.FillRect(10, 15, 1, 3, kBlack);
        c.FillRect(22, 15, 1, 3, kBlack);
        c.FillRect(15, 21, 3, 2, kPink);
        c.Line({16, 23}, {14, 25}, kBlack);
        c.Line({16, 23}, {18, 25}, kBlack);
        c.Line({12, 22}, {2, 20}, kGrey);
        c.Line({12, 24}, {2, 26}, kGrey);
        c.Line({20, 22}, {30, 20}, kGrey);
        c.Line({20, 24}, {30, 26}, kGrey);
    };
    return pose;
}

// Name without the frame number, and the frame number.
struct FrameName {
    std::string_view pose;
    int frame;
};

// The last two characters are taken as the frame digits, but only the last one is used. "SLEEP01"
// gives ("SLEEP", 1) and "STOP04" gives ("STOP", 4). "ICON" and names shorter than two characters
// are kept whole, with frame 0.
FrameName Split(std::string_view name)
{
    if (name.size() < 2 || name == "ICON")
        return {name, 0};
    return {name.substr(0, name.size() - 2), name.back() - '0'};
}

// The canvas starts with every pixel at kClear.
PixelCanvas Draw(const Pose& pose)
{
    PixelCanvas canvas(32, 32, kCatPalette);
    DrawPose(canvas, pose);
    return canvas;
}

}  // namespace

PixelCanvas DrawCatFrame(std::string_view name)
{
    // pose views into name, which lives for the whole call.
    auto [pose, frame] = Split(name);
    if (pose == "E")
        return Draw(WalkingEast(frame));
    if (pose == "W")
        return Draw(WalkingEast(frame)).Mirrored();
    if (pose == "S")
        return Draw(WalkingFacing(true, 0, frame));
    if (pose == "N")
        return Draw(WalkingFacing(false, 0, frame));
    if (pose == "SE")
        return Draw(WalkingFacing(true, 1, frame));
    if (pose == "SW")
        return Draw(WalkingFacing(true, 1, frame)).Mirrored();
    if (pose == "NE")
        return Draw(WalkingFacing(false, 1, frame));
    if (pose == "NW")
        return Draw(WalkingFacing(false, 1, frame)).Mirrored();
    // Frame 0 sits, 1 washes with a paw raised to the head, 2 and 3 are the two scratching
    // positions, and any higher number yawns.
    if (pose == "STOP") {
        switch (frame) {
        case 0:
            return Draw(Sitting(AwakeFace));
        case 1:
            return Draw(Sitting(DozingFace, {{{21, 26}, {18, 15}}}));  // washing
        case 2:
        case 3:
            return Draw(Scratching(frame - 2));
        default:
            return Draw(Yawning());
        }
    }
    if (pose == "SLEEP")
        return Draw(Sleeping(frame));
    if (pose == "WAKE")
        return Draw(Waking(frame));
    if (pose == "ICON")
        return Draw(Face());
    // A name with no matching pose gives the same blank canvas Draw starts from.
    return PixelCanvas(32, 32, kCatPalette);
}

// Gives the same picture as DrawCatFrame("ICON").
PixelCanvas DrawCatFace()
{
    return Draw(Face());
}
