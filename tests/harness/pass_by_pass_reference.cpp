/*
 * Draws the reference picture: DrawPassByPass makes a transparent 32-bit ARGB bitmap, stretches
 * the icon over it, runs one outline pass per integer offset in a square of side 2w+1, and finally
 * draws the label at offset zero. Each Pass sets anti-aliasing, creates an Arial bold font afresh,
 * measures the label, aligns it through dx and dy, translates, draws and resets the transform. dx
 * and dy are shared by reference across all the passes of one picture. DrawOutlinePasses repeats
 * only the outline passes on a bitmap the caller supplies.
 */
#include "pass_by_pass_reference.h"

#include "win32/scoped_handles.h"

namespace refhost {
namespace {

using namespace Gdiplus::DllExports;
using spacegauge::ScopedGpBitmap;
using spacegauge::ScopedGpFont;
using spacegauge::ScopedGpFontFamily;
using spacegauge::ScopedGpGraphics;
using spacegauge::ScopedGpSolidFill;

// The scoped family and font are freed when their PassFont goes; OutlinePasses declares one per
// offset, so each pass frees its own.
struct PassFont {
    ScopedGpFontFamily family;
    ScopedGpFont font;
};

// One pass at (ox, oy). dx and dy stay as they were for a position outside 0..2.
void Pass(Gdiplus::GpGraphics* graphics, Gdiplus::GpSolidFill* brush, const DockletPicture& p,
          int ox, int oy, std::uint32_t argb, double& dx, double& dy, PassFont& passFont) {
    GdipSetTextRenderingHint(graphics, Gdiplus::TextRenderingHintAntiAlias);
    GdipCreateFontFamilyFromName(L"Arial", nullptr, passFont.family.out());
    GdipCreateFont(passFont.family.get(), p.fontSize, Gdiplus::FontStyleBold, Gdiplus::UnitPoint,
                   passFont.font.out());
    GdipSetSolidFillColor(brush, argb);
    // The layout rectangle is the picture's size, shifted by the pass's offset.
    const Gdiplus::RectF box(float(ox), float(oy), float(p.width), float(p.height));
    const int length = int(p.label.size());
    Gdiplus::RectF measured(0, 0, 0, 0);
    GdipMeasureString(graphics, p.label.c_str(), length, passFont.font.get(), &box, nullptr,
                      &measured, nullptr, nullptr);
    // Example for width 128 and measured width 40: position 1 gives d = (128 - 40) / 2 = 44 and
    // position 2 gives 88; height 128 with measured 30 at position 2 gives 98.
    const auto align = [](std::int32_t position, std::int32_t extent, double size, double& d) {
        if (position == 0) d = 0;
        if (position == 1) d = (extent - size) / 2.0;
        if (position == 2) d = extent - size;
    };
    align(p.horizontalPos, p.width, measured.Width, dx);
    align(p.verticalPos, p.height, measured.Height, dy);
    // Prepending moves the string by (dx, dy) on top of the rectangle's own offset; the reset
    // afterwards makes each pass start from the identity transform.
    GdipTranslateWorldTransform(graphics, float(dx), float(dy), Gdiplus::MatrixOrderPrepend);
    GdipDrawString(graphics, p.label.c_str(), length, passFont.font.get(), &box, nullptr, brush);
    GdipResetWorldTransform(graphics);
}

void OutlinePasses(Gdiplus::GpGraphics* graphics, Gdiplus::GpSolidFill* brush,
                   const DockletPicture& p, double& dx, double& dy) {
    if (!p.drawOutline) return;
    const int w = p.outlineWidth;
    // Example: outlineWidth 1 gives 3 × 3 = 9 passes, including the one at (0, 0); width 2 gives
    // 25.
    for (int oy = -w; oy <= w; ++oy) {
        for (int ox = -w; ox <= w; ++ox) {
            PassFont passFont;
            Pass(graphics, brush, p, ox, oy, p.outlineArgb, dx, dy, passFont);
        }
    }
}

}  // namespace

void DrawOutlinePasses(Gdiplus::GpBitmap* bitmap, const DockletPicture& p) {
    ScopedGpGraphics graphics;
    GdipGetImageGraphicsContext(bitmap, graphics.out());
    ScopedGpSolidFill brush;
    // The brush starts as 0x00000000; each Pass sets its own color before drawing.
    GdipCreateSolidFill(0x00000000, brush.out());
    double dx = 0, dy = 0;
    OutlinePasses(graphics.get(), brush.get(), p, dx, dy);
}

HostBitmap DrawPassByPass(const DockletPicture& p) {
    Gdiplus::GpBitmap* raw = nullptr;
    // The stride is 4 bytes per pixel; a null scan0 leaves GDI+ to allocate the pixels.
    GdipCreateBitmapFromScan0(p.width, p.height, p.width * 4, PixelFormat32bppARGB, nullptr, &raw);
    HostBitmap bitmap(raw);
    // If GDI+ could not create the bitmap, the empty bitmap is returned and nothing is drawn.
    if (!bitmap) return bitmap;
    ScopedGpGraphics graphics;
    GdipGetImageGraphicsContext(bitmap.get(), graphics.out());
    PassFont mainFont;
    ScopedGpSolidFill brush;
    GdipCreateSolidFill(0x00000000, brush.out());
    Gdiplus::GpSolidFill* fill = brush.get();
    // Filled with the brush's starting color, 0x00000000.
    GdipFillRectangle(graphics.get(), fill, 0, 0, float(p.width), float(p.height));
    {
        ScopedGpBitmap icon;
        // The icon is drawn only when GDI+ loads it, and it is freed at the end of this block,
        // before the text passes.
        if (GdipCreateBitmapFromFile(p.iconPath.c_str(), icon.out()) == Gdiplus::Ok)
            GdipDrawImageRect(graphics.get(), icon.get(), 0, 0, float(p.width), float(p.height));
    }
    double dx = 0, dy = 0;
    OutlinePasses(graphics.get(), fill, p, dx, dy);
    // The label goes last so it sits over the outline, with dx and dy measured again for its own
    // pass.
    Pass(graphics.get(), fill, p, 0, 0, p.labelArgb, dx, dy, mainFont);
    return bitmap;
}

}  // namespace refhost
