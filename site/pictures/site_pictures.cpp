// Draws the starter site's pictures into a folder: the listing icons, the
// e-mail and back buttons, the webcam placeholder, the site icon and the
// cat's frames. Run at build time; the files are then embedded.
//
// Usage: site_pictures OUTPUT_FOLDER
#include "site/pictures/cat_frames.h"
#include "site/pictures/gif_writer.h"
#include "site/pictures/ico_writer.h"
#include "site/pictures/jpeg_writer.h"
#include "site/resources.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Names of roles in each picture's own palette. The actual colours differ per picture: kPaper is
// cream in the envelope and yellow in the folder.
enum Colour : uint8_t { kClear, kBlack, kWhite, kPaper, kAccent, kShade, kLight, kDark };

// Entry 0 of the palette is white, but EncodeGif makes it transparent.
PixelCanvas EmailPicture()
{
    PixelCanvas c(32, 32,
                  {{255, 255, 255},
                   {0, 0, 0},
                   {255, 255, 255},
                   {250, 245, 215},
                   {200, 30, 40},
                   {150, 150, 160},
                   {0, 0, 0},
                   {0, 0, 0}});
    // Drawing paper one pixel inside a black rectangle leaves a one-pixel border. The two black
    // lines are the flap meeting near the middle.
    c.FillRect(2, 7, 28, 19, kBlack);
    c.FillRect(3, 8, 26, 17, kPaper);
    c.Line({3, 8}, {16, 18}, kBlack);
    c.Line({28, 8}, {15, 18}, kBlack);
    c.Line({3, 24}, {12, 15}, kShade);
    c.Line({28, 24}, {19, 15}, kShade);
    c.FillRect(23, 10, 4, 5, kAccent);  // the stamp
    return c;
}

PixelCanvas FolderIcon()
{
    PixelCanvas c(16, 16,
                  {{255, 255, 255},
                   {90, 60, 0},
                   {255, 255, 255},
                   {250, 210, 80},
                   {255, 235, 150},
                   {0, 0, 0},
                   {0, 0, 0},
                   {0, 0, 0}});
    // The tab and the body are each drawn as black with paper one pixel inside.
    c.FillRect(1, 3, 6, 3, kBlack);
    c.FillRect(1, 5, 14, 10, kBlack);
    c.FillRect(2, 4, 4, 2, kPaper);
    c.FillRect(2, 6, 12, 8, kPaper);
    c.FillRect(2, 6, 12, 1, kAccent);
    return c;
}

PixelCanvas FileIcon()
{
    PixelCanvas c(16, 16,
                  {{255, 255, 255},
                   {60, 60, 60},
                   {255, 255, 255},
                   {235, 235, 235},
                   {120, 140, 200},
                   {0, 0, 0},
                   {0, 0, 0},
                   {0, 0, 0}});
    // The inner white outline sits one pixel inside the black one. The paper triangle is the
    // folded corner.
    c.FillPolygon({{3, 1}, {10, 1}, {13, 4}, {13, 14}, {3, 14}}, kBlack);
    c.FillPolygon({{4, 2}, {9, 2}, {12, 5}, {12, 13}, {4, 13}}, kWhite);
    c.FillPolygon({{9, 2}, {12, 5}, {9, 5}}, kPaper);
    for (int y = 6; y <= 12; y += 2)
        c.FillRect(5, y, 6, 1, kAccent);
    return c;
}

PixelCanvas BlankIcon()
{
    // Every pixel is colour 0, so the GIF is fully transparent. Two palette entries give a 1-bit
    // table and LZW minimum code size 2.
    return PixelCanvas(16, 16, {{255, 255, 255}, {0, 0, 0}});
}

PixelCanvas BackButton()
{
    PixelCanvas c(66, 26,
                  {{255, 255, 255},
                   {30, 30, 60},
                   {255, 255, 255},
                   {70, 110, 190},
                   {120, 160, 230},
                   {40, 70, 140},
                   {0, 0, 0},
                   {0, 0, 0}});
    // The three overlapping black rectangles step the corners, leaving the outermost corner pixels
    // transparent.
    c.FillRect(2, 0, 62, 26, kBlack);
    c.FillRect(0, 2, 66, 22, kBlack);
    c.FillRect(1, 1, 64, 24, kBlack);
    c.FillRect(2, 2, 62, 22, kPaper);
    c.FillRect(2, 2, 62, 2, kAccent);
    c.FillRect(2, 21, 62, 2, kShade);
    c.FillPolygon({{6, 13}, {14, 6}, {14, 20}}, kWhite);  // the arrow
    c.FillRect(14, 10, 5, 7, kWhite);
    // "BACK" is 23 pixels wide, from x 24 to 46.
    c.Text(24, 9, "BACK", kWhite);
    return c;
}

PixelCanvas NoWebcamPicture()
{
    // JPEG has no transparency, so colour 0 here is the dark grey background rather than a clear
    // one.
    PixelCanvas c(320, 240,
                  {{60, 64, 72},
                   {30, 32, 36},
                   {235, 235, 235},
                   {120, 125, 135},
                   {200, 40, 40},
                   {90, 95, 105},
                   {0, 0, 0},
                   {0, 0, 0}});
    c.FillRect(0, 0, 320, 240, kClear);
    // A camera: body, lens and viewfinder.
    c.FillRect(110, 70, 100, 64, kShade);
    c.FillRect(140, 60, 40, 12, kShade);
    c.FillEllipse(160, 102, 24, 24, kBlack);
    c.FillEllipse(160, 102, 16, 16, kPaper);
    c.FillEllipse(160, 102, 8, 8, kBlack);
    // Struck through in red.
    c.Line({100, 150}, {220, 50}, kAccent, 7);
    std::string_view text = "NO WEBCAM";
    // Centred: (320 − 159) / 2 = 80.
    c.Text((320 - PixelCanvas::TextWidth(text, 3)) / 2, 170, text, kWhite, 3);
    return c;
}

// An empty byte vector counts as a failure, which catches EncodeJpeg's empty result. fclose is
// checked too, because buffered write errors can show up only there.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        return false;
    }
    bool written = !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fclose(file) == 0 && written;
    if (!written)
        std::fprintf(stderr, "site_pictures: cannot write %s\n", path.c_str());
    return written;
}

}  // namespace

// Returns 2 on wrong usage, 1 if any file could not be written, and 0 otherwise. A failed mkdir is
// not checked and shows up as the later fopen failure.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: site_pictures OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string out = argv[1];
    ::mkdir(out.c_str(), 0755);
    ::mkdir((out + "/Neko").c_str(), 0755);

    // ok is put after the call, so every file is still attempted after an earlier one fails.
    bool ok = WriteBytes(out + "/Email.gif", EncodeGif(EmailPicture(), Background::Transparent));
    ok = WriteBytes(out + "/Folder.gif", EncodeGif(FolderIcon(), Background::Transparent)) && ok;
    ok = WriteBytes(out + "/File.gif", EncodeGif(FileIcon(), Background::Transparent)) && ok;
    ok = WriteBytes(out + "/Blank.gif", EncodeGif(BlankIcon(), Background::Transparent)) && ok;
    ok = WriteBytes(out + "/BackButton.gif", EncodeGif(BackButton(), Background::Transparent)) && ok;
    ok = WriteBytes(out + "/NoWebcam.jpg", EncodeJpeg(NoWebcamPicture(), 85)) && ok;
    ok = WriteBytes(out + "/favicon.ico", EncodeIcon16(DrawCatFace())) && ok;
    for (const CatFrame& frame : kCatFrames) {
        // The part before the last dot is the frame name DrawCatFrame expects. A name with no dot
        // is passed whole.
        std::string_view name = frame.fileName.substr(0, frame.fileName.rfind('.'));
        ok = WriteBytes(out + "/Neko/" + std::string(frame.fileName),
                        EncodeGif(DrawCatFrame(name), Background::Transparent)) &&
             ok;
    }
    return ok ? 0 : 1;
}
