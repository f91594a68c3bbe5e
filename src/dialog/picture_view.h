#pragma once
// Picture view: a static control that shows one picture, scaled to fit and centred, keeping
// its proportions. The picture is read and scaled on a background worker (render/
// fitted_pictures.h); the view only ever paints pixels it already has. GDI+ must be running
// (the host starts it).
#include <windows.h>

#include <memory>
#include <string>

#include "render/fitted_pictures.h"

namespace spacegauge {

void AttachPictureView(HWND control);

// Shows `fileName`, fitted by `pictures` under `key` (one key per view). A picture at hand
// shows at once; one that is late shows when it comes in, the view empty until then. A name
// that is no file leaves the view empty. Throws Exception when a picture at hand cannot be
// shown (its format follows the file's extension): the view is then empty.
void LoadPicture(HWND view, const std::wstring& fileName,
                 const std::shared_ptr<FittedPictures>& pictures, const std::string& key);

void ClearPicture(HWND view);

// Where a picture of that size goes in a box: as large as fits, centred.
RECT FitPicture(int pictureWidth, int pictureHeight, const RECT& box);

}  // namespace spacegauge
