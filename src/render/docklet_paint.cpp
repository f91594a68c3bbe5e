#include "render/docklet_paint.h"

#include <windows.h>
#include <gdiplus.h>

#include <string>

#include "render/bitmap_pixels.h"
#include "render/draw_layout.h"
#include "render/docklet_icon.h"
#include "render/label_passes.h"
#include "win32/scoped_handles.h"
#include "win32/text_convert.h"

namespace spacegauge {
namespace {

using namespace Gdiplus::DllExports;

// The layer holds what the fill and the picture would leave in the image: put in whole.
bool PutIconLayer(Gdiplus::GpBitmap* bitmap, const IconLayer* icon, std::int32_t width,
                  std::int32_t height) {
    return icon && icon->width == width && icon->height == height && !icon->argb.empty() &&
           WritePixels(bitmap, width, height, icon->argb);
}

}  // namespace

void PaintDocklet(const DockletPicture& picture, void** hostBitmap) {
    const SettingsRecord& r = picture.settings;
    const std::int32_t width = picture.width;
    const std::int32_t height = picture.height;
    auto** bitmap = reinterpret_cast<Gdiplus::GpBitmap**>(hostBitmap);
    // A row too wide for a 32-bit stride gets no bitmap: GDI+ would take the wrapped stride,
    // then fault on coordinates past the integer range in a host that unmasks exceptions.
    const std::int64_t stride = std::int64_t(width) * 4;
    if (stride <= INT32_MAX)
        GdipCreateBitmapFromScan0(width, height, std::int32_t(stride), PixelFormat32bppARGB,
                                  nullptr, bitmap);

    if (!*bitmap) return;
    const bool layered = PutIconLayer(*bitmap, picture.icon, width, height);

    ScopedGpGraphics graphics;
    GdipGetImageGraphicsContext(*bitmap, graphics.out());
    if (!graphics) return;
    LabelFont labelFont;  // released after the brush, before the graphics
    ScopedGpSolidFill brush;
    GdipCreateSolidFill(0x00000000, brush.out());
    if (!brush) return;
    Gdiplus::GpSolidFill* const fill = brush.get();
    if (!layered) GdipFillRectangleI(graphics.get(), fill, 0, 0, width, height);

    const LabelLayout layout{AnsiToWide(picture.label),
                             float(FontSizePoints(r.LabelSize, width)),
                             width,
                             height,
                             r.HorizontalPos,
                             r.VerticalPos};
    GdipSetTextRenderingHint(graphics.get(), Gdiplus::TextRenderingHintAntiAlias);
    MakeLabelFont(layout, labelFont);
    if (!labelFont.font) return;
    double dx = 0, dy = 0;
    AlignLabel(graphics.get(), layout, labelFont.font.get(), dx, dy);
    const std::int32_t reach = OutlineReach(r.DrawOutline, r.OutlineWidth);
    if (reach >= 0)
        DrawLabelOutline(graphics.get(), *bitmap, fill, layout, labelFont.font.get(), reach,
                         r.OutlineColor, dx, dy);
    GdipSetSolidFillColor(fill, DrawingColor(r.LabelColor));
    DrawLabelAt(graphics.get(), fill, layout, labelFont.font.get(), 0, 0, dx, dy);
}

}  // namespace spacegauge
