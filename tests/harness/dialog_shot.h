#pragma once
// Takes the picture of the settings dialog that the README shows: the dialog window as the
// screen shows it, frame and title included, saved as a PNG once the dialog is up; then the
// dialog is cancelled, so nothing is written.
#include <windows.h>

#include <atomic>
#include <string>

#include "window_watcher.h"

namespace refhost {

struct DialogShotReport {
    bool shown = false;   // the dialog came
    bool copied = false;  // its pixels were read from the screen
    bool saved = false;
    SIZE window{};         // the window's size, which is the picture's
    POINT clientOrigin{};  // where the client area starts within the picture
};

class SettingsDialogShot {
  public:
    // Starts watching for the dialog; the configure handler is called after this.
    explicit SettingsDialogShot(std::wstring path);
    ~SettingsDialogShot();
    SettingsDialogShot(const SettingsDialogShot&) = delete;
    SettingsDialogShot& operator=(const SettingsDialogShot&) = delete;

    // Waits for the watcher to end; saved is false when no dialog came or it could not be saved.
    DialogShotReport Finish();

  private:
    void Photograph(HWND dialog);

    const std::wstring path_;
    std::atomic<bool> stop_{false};
    DialogShotReport report_;
    WhenWindowShows watcher_;  // last: its thread uses what is above
};

}  // namespace refhost
