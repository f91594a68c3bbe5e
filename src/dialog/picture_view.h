#pragma once
// Picture view: a static control that shows one picture, scaled to fit and centred, keeping
// its proportions. The picture is read and decoded on workers and kept as plain pixels (render/
// kept_pictures.h); the view only ever paints pixels it already has, and keeps no GDI+ object
// beyond one paint. GDI+ must be running while it paints (the host starts it).
#include <windows.h>

#include <memory>
#include <string>

#include "render/kept_pictures.h"

namespace spacegauge {

void AttachPictureView(HWND control);

// Shows `fileName`. A picture at hand shows at once; one that is late shows when it comes in,
// the view empty until then. A name that is no file leaves the view empty. Throws Exception
// when a picture at hand cannot be shown (its format follows the file's extension): the view is
// then empty.
void LoadPicture(HWND view, const std::wstring& fileName);

void ClearPicture(HWND view);

// Where a picture of that size goes in a box: as large as fits, centred.
RECT FitPicture(int pictureWidth, int pictureHeight, const RECT& box);

}  // namespace spacegauge
