/*
 * Draws a sheet of Spacegauge docklets for comparison and saves it as a PNG. GallerySections lists
 * the cells, each with its own settings lines. RenderGallery temporarily swaps in a settings.ini
 * with one section per cell, then has the host create and draw each cell as instance 901+n. LayOut
 * places section titles, tile pairs and captions, and DrawBackdrop paints them. Each docklet image
 * is then blended over both its light and its dark tile, and the sheet is saved. The same flat
 * cell order links the settings sections, the instance ids, the images and the placements in
 * sheet.cells.
 */
#include "gallery.h"

#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "png_writer.h"
#include "win32/scoped_handles.h"

namespace refhost {
namespace {

using namespace Gdiplus::DllExports;
using spacegauge::ScopedGpBitmap;
using spacegauge::ScopedGpFont;
using spacegauge::ScopedGpFontFamily;
using spacegauge::ScopedGpGraphics;
using spacegauge::ScopedGpSolidFill;
using spacegauge::ScopedGpStringFormat;

// Far from the small numbers a scenario on the command line uses, so they never meet.
constexpr InstanceId kFirstId = 901;
// Cell n gets the settings section [Spacegauge(901+n)] and the same value as its instance index,
// so the section the plug-in reads matches the one written for that cell.
constexpr std::int32_t kFirstIndex = 901;

// One docklet to draw. It has the caption shown under its tiles, the size the host reports as its
// rectangle, and the lines appended after its section header (empty means all defaults).
struct Cell {
    std::wstring caption;
    int width = 128, height = 128;
    std::string settings;  // the lines of the cell's section
};

// LayOutSection places cells row by row, `columns` to a row; the value must be at least 1 because
// it is used as a modulus and as the row step.
struct Section {
    std::wstring title;
    int columns = 1;
    std::vector<Cell> cells;
};

// The position of each section in this vector is the number kArrangement uses for it. The order of
// cells fixes each cell's instance id and settings section.
std::vector<Section> GallerySections() {
    // Two cells share these lines, so the second differs from the first only by its LabelSize.
    const std::string twoLines = "LabelText=$rgb. GB free$lb$rp.% free\r\n";
    std::vector<Section> sections = {
        {L"Sizes, default settings",
         5,
         {{L"32 px", 32, 32, ""},
          {L"48 px", 48, 48, ""},
          {L"64 px", 64, 64, ""},
          {L"128 px", 128, 128, ""},
          {L"256 px", 256, 256, ""}}},
        {L"Label positions at 128 px: HorizontalPos H, VerticalPos V", 3, {}},
        {L"Label and outline colours at 128 px",
         3,
         {{L"default: $ffffff / $00A6671A", 128, 128, ""},
          {L"clBlack / clWhite", 128, 128, "LabelColor=clBlack\r\nOutlineColor=clWhite\r\n"},
          {L"clYellow / clBlack", 128, 128, "LabelColor=clYellow\r\nOutlineColor=clBlack\r\n"},
          {L"clNavy / clSilver", 128, 128, "LabelColor=clNavy\r\nOutlineColor=clSilver\r\n"},
          {L"outline off", 128, 128, "DrawOutline=0\r\n"},
          {L"outline 3", 128, 128, "OutlineWidth=3\r\n"}}},
        {L"Templates at 128 px",
         3,
         {{L"C: $up%", 128, 128, ""},
          {L"$rgb. GB free$lb$rp.% free", 128, 128, twoLines},
          {L"the same at LabelSize 12", 128, 128, twoLines + "LabelSize=12\r\n"},
          {L"$tgb GB", 128, 128, "LabelText=$tgb GB\r\n"},
          {L"empty label", 128, 128, "LabelText=\r\n"}}},
        {L"Wide, 200 \u00D7 50",
         1,
         {{L"default settings", 200, 50, ""}, {L"LabelSize 10", 200, 50, "LabelSize=10\r\n"}}},
    };
    // Fills section 1, which the list leaves empty, row by row with v in the outer loop. Each row
    // of three therefore keeps one VerticalPos: the third cell is "H2 V0", with HorizontalPos=2
    // and VerticalPos=0.
    for (int v = 0; v < 3; ++v)
        for (int h = 0; h < 3; ++h)
            sections[1].cells.push_back({L"H" + std::to_wstring(h) + L" V" + std::to_wstring(v),
                                         128, 128,
                                         "HorizontalPos=" + std::to_string(h) +
                                             "\r\nVerticalPos=" + std::to_string(v) + "\r\n"});
    return sections;
}

// Holds settings.ini for the gallery and puts the earlier file back, or none, when it ends.
class SettingsFileSwap {
  public:
    // If a file already exists, its whole content is kept as bytes; an empty saved_ means there
    // was no file. The gallery content then overwrites it.
    SettingsFileSwap(std::filesystem::path path, const std::string& content)
        : path_(std::move(path)) {
        if (std::ifstream in{path_, std::ios::binary})
            saved_.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        Write(content);
    }
    // Either writes the saved bytes back or deletes the file, so the folder ends as it began.
    ~SettingsFileSwap() {
        if (saved_)
            Write(*saved_);
        else
            DeleteFileW(path_.c_str());
    }
    // Copying is deleted so that no second object can restore or delete the same file.
    SettingsFileSwap(const SettingsFileSwap&) = delete;
    SettingsFileSwap& operator=(const SettingsFileSwap&) = delete;

  private:
    // Binary mode keeps the \r\n line ends exactly as written, and trunc drops any longer earlier
    // content.
    void Write(const std::string& content) const {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << content;
    }
    std::filesystem::path path_;
    std::optional<std::string> saved_;
};

// ---- Layout of the sheet ----------------------------------------------------------------------

constexpr int kMargin = 24;
constexpr int kTitleHeight = 56;
constexpr int kSectionTitleHeight = 28;
constexpr int kSectionGap = 22;
// The padding around a docklet inside its tile; Compose offsets each image by it from the tile's
// corner.
constexpr int kTilePad = 10;
constexpr int kPairGap = 4;
constexpr int kColumnGap = 22;
constexpr int kCaptionGap = 4;
constexpr int kCaptionHeight = 20;
constexpr int kRowGap = 10;

// All colours are opaque ARGB, so the backdrop under the docklets has alpha 255, as Over assumes.
constexpr Gdiplus::ARGB kSheetColor = 0xFFFFFFFF;
constexpr Gdiplus::ARGB kLightTile = 0xFFECEFF3;
constexpr Gdiplus::ARGB kDarkTile = 0xFF1E2227;
constexpr Gdiplus::ARGB kTextColor = 0xFF202428;
constexpr Gdiplus::ARGB kCaptionColor = 0xFF4A5058;

// lightX and darkX are the left edges of the two tiles, which share tileY and a size that includes
// the padding. caption spans the whole column.
struct Placement {
    int lightX = 0, darkX = 0, tileY = 0, tileWidth = 0, tileHeight = 0;
    Gdiplus::RectF caption;
};

struct SheetLayout {
    int width = 0, height = 0;
    std::vector<Gdiplus::RectF> titles;  // one per section
    std::vector<Placement> cells;        // in the order of the sections and their cells
};

// Bands from top to bottom; a band holds stacks side by side, a stack sections one under another.
using Arrangement = std::vector<std::vector<std::vector<std::size_t>>>;
const Arrangement kArrangement = {{{0}, {4}}, {{1}, {2, 3}}};
constexpr int kStackGap = 40;

// The width of a light and dark tile pair. At 128 px it is 2 × (128 + 20) + 4 = 300.
int PairWidth(const Cell& c) {
    return 2 * (c.width + 2 * kTilePad) + kPairGap;
}

struct Size {
    int width = 0, height = 0;
};

// Places one section's title and cells with its top left corner at (left, top).
Size LayOutSection(const Section& section, int left, int top, Gdiplus::RectF& title,
                   std::vector<Placement>& cells) {
    // Each column is as wide as its widest pair, and cell i falls in column i % columns.
    std::vector<int> columnWidth(section.columns, 0);
    for (std::size_t i = 0; i < section.cells.size(); ++i)
        columnWidth[i % section.columns] =
            std::max(columnWidth[i % section.columns], PairWidth(section.cells[i]));
    int width = 0;
    int y = top + kSectionTitleHeight;
    // Each pass lays out one row of up to `columns` cells; the last row may be shorter.
    for (std::size_t first = 0; first < section.cells.size(); first += section.columns) {
        const std::size_t last = std::min(first + section.columns, section.cells.size());
        // The tallest tile in the row sets the band, and every tile is aligned to the band's
        // bottom.
        int tileBand = 0;
        for (std::size_t i = first; i < last; ++i)
            tileBand = std::max(tileBand, section.cells[i].height + 2 * kTilePad);
        int x = left;
        for (std::size_t i = first; i < last; ++i) {
            const Cell& cell = section.cells[i];
            const int column = int(i - first);
            Placement p;
            p.tileWidth = cell.width + 2 * kTilePad;
            p.tileHeight = cell.height + 2 * kTilePad;
            // Centres the pair in its column. A pair 200 wide in a column 300 wide starts 50 px
            // in.
            p.lightX = x + (columnWidth[column] - PairWidth(cell)) / 2;
            p.darkX = p.lightX + p.tileWidth + kPairGap;
            p.tileY = y + tileBand - p.tileHeight;  // captions close under small tiles
            p.caption = Gdiplus::RectF(float(x), float(y + tileBand + kCaptionGap),
                                       float(columnWidth[column]), float(kCaptionHeight));
            // cells was sized to this section's cell count before the call, so index i is in
            // range.
            cells[i] = p;
            x += columnWidth[column] + kColumnGap;
        }
        // x - kColumnGap - left is the right edge of this row's last column, so width ends as the
        // widest row.
        width = std::max(width, x - kColumnGap - left);
        y += tileBand + kCaptionGap + kCaptionHeight + kRowGap;
    }
    title = Gdiplus::RectF(float(left), float(top), float(width), float(kSectionTitleHeight));
    // The trailing row gap is not counted. A single row of 128 px tiles gives 28 + 148 + 4 + 20 =
    // 200.
    return {width, y - kRowGap - top};
}

// Stacks go left to right within a band, and bands go top to bottom. Each stack is as wide as its
// widest section, and each band is as tall as its tallest stack.
SheetLayout LayOut(const std::vector<Section>& sections) {
    std::vector<std::vector<Placement>> placed(sections.size());
    SheetLayout sheet;
    sheet.titles.resize(sections.size());
    int top = kMargin + kTitleHeight;
    int right = 0;
    for (const auto& band : kArrangement) {
        int left = kMargin, bandHeight = 0;
        for (const auto& stack : band) {
            int y = top, stackWidth = 0;
            for (const std::size_t s : stack) {
                // Sized here because LayOutSection stores placements by index rather than
                // appending them.
                placed[s].resize(sections[s].cells.size());
                const Size size = LayOutSection(sections[s], left, y, sheet.titles[s], placed[s]);
                stackWidth = std::max(stackWidth, size.width);
                y += size.height + kSectionGap;
            }
            bandHeight = std::max(bandHeight, y - kSectionGap - top);
            left += stackWidth + kStackGap;
        }
        right = std::max(right, left - kStackGap);
        top += bandHeight + kSectionGap;
    }
    // right already excludes the trailing stack gap, and the height drops the trailing section
    // gap; a margin is added on each far side.
    sheet.width = right + kMargin;
    sheet.height = top - kSectionGap + kMargin;
    // Flattened in section order, not arrangement order, so sheet.cells[n] belongs to the nth cell
    // of GallerySections, to images[n] and to instance 901+n.
    for (const auto& cells : placed)
        sheet.cells.insert(sheet.cells.end(), cells.begin(), cells.end());
    return sheet;
}

// ---- Drawing ----------------------------------------------------------------------------------

ScopedGpFont MakeFont(float pixels, int style) {
    // If the Arial family can't be created, the generic sans serif family is tried. If neither
    // yields a family, the returned font stays empty.
    ScopedGpFontFamily family;
    if (GdipCreateFontFamilyFromName(L"Arial", nullptr, family.out()) != Gdiplus::Ok)
        GdipGetGenericFontFamilySansSerif(family.out());
    ScopedGpFont font;
    if (family) GdipCreateFont(family.get(), pixels, style, Gdiplus::UnitPixel, font.out());
    return font;
}

void FillBox(Gdiplus::GpGraphics* g, Gdiplus::ARGB color, int x, int y, int w, int h) {
    ScopedGpSolidFill brush;
    GdipCreateSolidFill(color, brush.out());
    GdipFillRectangleI(g, brush.get(), x, y, w, h);
}

// Text that doesn't fit the box is cut off with an ellipsis rather than spilling over its
// neighbours.
void Write(Gdiplus::GpGraphics* g, const std::wstring& text, const ScopedGpFont& font,
           Gdiplus::ARGB color, const Gdiplus::RectF& box, Gdiplus::StringAlignment align) {
    ScopedGpSolidFill brush;
    GdipCreateSolidFill(color, brush.out());
    ScopedGpStringFormat format;
    GdipCreateStringFormat(0, LANG_NEUTRAL, format.out());
    GdipSetStringFormatAlign(format.get(), align);
    GdipSetStringFormatTrimming(format.get(), Gdiplus::StringTrimmingEllipsisCharacter);
    GdipDrawString(g, text.c_str(), int(text.size()), font.get(), &box, format.get(), brush.get());
}

// Paints everything except the docklets. It runs before LockedPixels takes the bitmap, and its
// graphics context is gone when it returns.
void DrawBackdrop(Gdiplus::GpBitmap* sheetBitmap, const std::vector<Section>& sections,
                  const SheetLayout& sheet) {
    ScopedGpGraphics g;
    GdipGetImageGraphicsContext(sheetBitmap, g.out());
    GdipSetTextRenderingHint(g.get(), Gdiplus::TextRenderingHintAntiAliasGridFit);
    FillBox(g.get(), kSheetColor, 0, 0, sheet.width, sheet.height);

    const ScopedGpFont title = MakeFont(20.f, Gdiplus::FontStyleBold);
    const ScopedGpFont heading = MakeFont(15.f, Gdiplus::FontStyleBold);
    const ScopedGpFont small = MakeFont(12.f, Gdiplus::FontStyleRegular);
    const float textWidth = float(sheet.width - 2 * kMargin);
    Write(g.get(), L"Spacegauge docklets", title, kTextColor,
          Gdiplus::RectF(float(kMargin), float(kMargin), textWidth, 26.f),
          Gdiplus::StringAlignmentNear);
    Write(g.get(),
          L"Each drawn by Spacegauge.dll through the reference host with its own settings section, "
          L"figures of drive C: of this machine; every docklet over a light and a dark tile. "
          L"Under Wine, GDI+ shows the CR of a $lb line break as a box; on Windows the line just "
          L"breaks.",
          small, kCaptionColor,
          Gdiplus::RectF(float(kMargin), float(kMargin + 28), textWidth, 18.f),
          Gdiplus::StringAlignmentNear);

    for (std::size_t s = 0; s < sections.size(); ++s)
        Write(g.get(), sections[s].title, heading, kTextColor, sheet.titles[s],
              Gdiplus::StringAlignmentNear);
    // n walks sheet.cells in step with this section-then-cell loop, which is the same order LayOut
    // flattened them in.
    std::size_t n = 0;
    for (const Section& section : sections)
        for (const Cell& cell : section.cells) {
            const Placement& p = sheet.cells[n++];
            FillBox(g.get(), kLightTile, p.lightX, p.tileY, p.tileWidth, p.tileHeight);
            FillBox(g.get(), kDarkTile, p.darkX, p.tileY, p.tileWidth, p.tileHeight);
            Write(g.get(), cell.caption, small, kCaptionColor, p.caption,
                  Gdiplus::StringAlignmentCenter);
        }
}

// The sheet's pixels, opened for reading and writing while it lives.
class LockedPixels {
  public:
    // Locks the whole sheet as 32-bit ARGB for reading and writing, because blending needs the
    // backdrop's pixels. If the lock fails, locked() is false and Row must not be used.
    explicit LockedPixels(Gdiplus::GpBitmap* bitmap, int width, int height) : bitmap_(bitmap) {
        const Gdiplus::GpRect all(0, 0, width, height);
        locked_ = GdipBitmapLockBits(bitmap, &all,
                                     Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeWrite,
                                     PixelFormat32bppARGB, &data_) == Gdiplus::Ok;
    }
    ~LockedPixels() {
        if (locked_) GdipBitmapUnlockBits(bitmap_, &data_);
    }
    LockedPixels(const LockedPixels&) = delete;
    LockedPixels& operator=(const LockedPixels&) = delete;
    bool locked() const { return locked_; }
    // Steps by Stride rather than width × 4, because a row in memory can be longer than its
    // pixels.
    std::uint32_t* Row(int y) {
        return reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(data_.Scan0) +
                                                std::ptrdiff_t(y) * data_.Stride);
    }

  private:
    Gdiplus::GpBitmap* bitmap_;
    Gdiplus::BitmapData data_{};
    bool locked_ = false;
};

// Source over an opaque pixel, as a desktop composes a window with per-pixel alpha.
std::uint32_t Over(std::uint32_t source, std::uint32_t opaque) {
    const std::uint32_t a = source >> 24;
    std::uint32_t out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t s = (source >> shift) & 0xFF, d = (opaque >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

// Nothing here checks bounds; the caller makes sure the image is the cell's size, so it lies
// inside the tile.
void Compose(LockedPixels& sheet, const Pixels& docklet, int left, int top) {
    for (int y = 0; y < docklet.height; ++y) {
        std::uint32_t* row = sheet.Row(top + y) + left;
        for (int x = 0; x < docklet.width; ++x) row[x] = Over(docklet.at(x, y), row[x]);
    }
}

}  // namespace

// Each cell's rectangle is set to the cell's own size. Every cell counts toward `cells`, and those
// the host fails to draw count toward `failed`.
GalleryResult RenderGallery(ReferenceHost& host, const std::wstring& pngPath) {
    const std::vector<Section> sections = GallerySections();
    std::vector<const Cell*> cells;
    std::string ini;
    for (const Section& section : sections)
        for (const Cell& cell : section.cells) {
            // Sections are numbered from 901 in the same order as the draw loop below assigns
            // indices.
            ini += "[Spacegauge" + std::to_string(kFirstIndex + std::int32_t(cells.size())) +
                   "]\r\n" + cell.settings;
            cells.push_back(&cell);
        }

    GalleryResult result;
    std::vector<Pixels> images;
    {
        // The file is only in place inside this block. It is restored after Finalize has run, and
        // before the sheet is laid out.
        const SettingsFileSwap settings(ReferenceHost::PluginFolder() + L"settings.ini", ini);
        // The host is only initialised and finalised here if it wasn't already, so an earlier init
        // step's state is left as it was.
        const bool initializedHere = !host.initialized();
        if (initializedHere) host.Initialize();
        for (std::size_t n = 0; n < cells.size(); ++n) {
            const InstanceId id = kFirstId + n;
            host.SetInstance(id, kFirstIndex + std::int32_t(n),
                             {0, 0, cells[n]->width, cells[n]->height});
            host.Create(id);
            HandlerResult drawn;
            const HostBitmap bitmap = host.Draw(id, &drawn);
            // A failed draw still pushes an empty Pixels, so images[n] stays aligned with
            // cells[n].
            const bool good = drawn.ok() && bitmap;
            result.failed += !good;
            images.push_back(good ? ReadPixels(bitmap.get()) : Pixels{});
        }
        // Ends the cells' refresh threads while their sections still exist.
        if (initializedHere) host.Finalize();
    }
    result.cells = int(cells.size());

    const SheetLayout sheet = LayOut(sections);
    ScopedGpBitmap sheetImage;
    // A null scan0 with stride 0 lets GDI+ allocate the sheet's pixel buffer itself.
    GdipCreateBitmapFromScan0(sheet.width, sheet.height, 0, PixelFormat32bppARGB, nullptr,
                              sheetImage.out());
    auto* sheetBitmap = static_cast<Gdiplus::GpBitmap*>(sheetImage.get());
    // If the sheet can't be created, the result is returned with the draw counts but without
    // saving.
    if (!sheetBitmap) return result;
    DrawBackdrop(sheetBitmap, sections, sheet);
    {
        LockedPixels pixels(sheetBitmap, sheet.width, sheet.height);
        if (!pixels.locked()) return result;
        for (std::size_t n = 0; n < images.size(); ++n) {
            const Placement& p = sheet.cells[n];
            // Skips images whose size differs from the cell's, including the empty ones from
            // failed draws, so Compose never writes outside the tile.
            if (images[n].width != cells[n]->width || images[n].height != cells[n]->height)
                continue;
            // The same image goes over both tiles, which shows how the docklet looks on light and
            // dark backgrounds.
            Compose(pixels, images[n], p.lightX + kTilePad, p.tileY + kTilePad);
            Compose(pixels, images[n], p.darkX + kTilePad, p.tileY + kTilePad);
        }
    }
    // Runs after the inner block has ended, so the pixels are unlocked before the bitmap is
    // encoded.
    result.saved = SavePng(sheetBitmap, pngPath);
    return result;
}

}  // namespace refhost
