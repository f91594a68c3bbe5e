#include "render/docklet_paint.h"

#include <windows.h>
#include <gdiplus.h>

#include <string>

#include "render/draw_layout.h"
#include "render/label_passes.h"
#include "win32/scoped_handles.h"
#include "win32/text_convert.h"

namespace spacegauge {
namespace {

using namespace Gdiplus::DllExports;

void DrawIcon(Gdiplus::GpGraphics* graphics, const std::wstring& path, std::int32_t width,
              std::int32_t height) {
    ScopedGpBitmap image;
    if (GdipCreateBitmapFromFile(path.c_str(), image.out()) != Gdiplus::Ok || !image) return;
    GdipDrawImageRectI(graphics, image.get(), 0, 0, width, height);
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

    ScopedGpGraphics graphics;
    GdipGetImageGraphicsContext(*bitmap, graphics.out());
    if (!graphics) return;
    LabelFont labelFont;  // released after the brush, before the graphics
    ScopedGpSolidFill brush;
    GdipCreateSolidFill(0x00000000, brush.out());
    if (!brush) return;
    Gdiplus::GpSolidFill* const fill = brush.get();
    GdipFillRectangleI(graphics.get(), fill, 0, 0, width, height);

    DrawIcon(graphics.get(), picture.iconPath, width, height);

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
