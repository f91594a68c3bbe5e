// The reference host's command line: runs a scenario of steps against the plug-in and logs
// every host service call. With no steps it runs the main job: one default docklet drawn at
// 128 x 128 into docklet.png.
//
//   refhost.exe [--test] [--quiet] step...
//     init | finalize | unload | magic | stackcheck
//     create:ID[:INDEX]            instance ID, HostGetInstanceIndex answers INDEX (default ID)
//     rect:ID:WxH                  the rectangle HostGetRect reports for ID
//     draw:ID:FILE.png             draw and save the bitmap
//     click[:ARG] | edit:ID | stub2 | stub5 | stub6
//     wait:MS                      serve redraw requests for MS milliseconds
//     syncredraw[:DELAY]           answer redraw requests synchronously from now on: a
//                                  SendMessage to a window of the host's thread, DELAY ms
//                                  (default 300) after the request came in from another thread
//     provoke:ID[:MS]              change instance ID's label text in settings.ini and draw it,
//                                  every 1.5 s, until a redraw request is in flight (at most MS,
//                                  default 20000); nothing is dispatched meanwhile, so the next
//                                  step (finalize, create) meets the request still waiting
//     nest:CALL                    from now on, before a message box is answered (--test), the
//                                  host calls CALL (draw, click, edit, finalize, unload, init,
//                                  create or restart, for instance 1) from inside the box's
//                                  message loop; unload is finalize followed by the host's
//                                  FreeLibrary, restart finalize followed by init
//     answer:CALL                  the next synchronous redraw answer (syncredraw) calls CALL
//                                  (as for nest) in place of its draw, while the thread that
//                                  asked waits for the answer
//     answered[:MS]                serve redraw requests until the call of answer:CALL has
//                                  returned (at most MS, default 20000)
//     lock                         the host's thread takes the lock its redraw service takes: a
//                                  request from another thread waits for it from now on (the
//                                  provoke step then ends once one waits)
//     locked:CALL[:MS]             makes CALL (as for nest) holding that lock, then releases it;
//                                  a call not returned after MS ms (default 20000) is reported
//                                  HUNG and the lock released, so that the run goes on
//     slowshare:LETTER:MS:FOLDER   from now on drive LETTER answers the plug-in late: each of its
//                                  calls that names a path on the drive waits MS ms in the
//                                  calling thread, then goes on to FOLDER (a real folder) as if
//                                  the drive were mapped there. The run ends with a line for
//                                  each such call made on the dock's thread and the summary
//                                  "slow share: N calls, M on the dock's thread"
//     gallery:FILE.png             a sheet of docklets in many sizes, positions, colours and
//                                  templates, over light and dark tiles
//     window[:SECONDS[:ID]]        shows instance ID (default 1) in a window on the desktop;
//                                  initialises and creates it first when no step did
//   --test  answers every message box with OK and logs it instead of waiting for a person.
//   --screenshot FILE.png  the window step saves the window as a desktop would show it; the edit
//                          step saves the settings dialog as the screen shows it, then cancels
//                          it.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_shot.h"
#include "gallery.h"
#include "host_harness.h"
#include "msgbox_watcher.h"
#include "png_writer.h"
#include "slow_share.h"
#include "window_mode.h"

using namespace refhost;

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
    return parts;
}

void PrintCalls(ReferenceHost& host, std::size_t& printed) {
    const auto calls = host.Calls();
    for (; printed < calls.size(); ++printed) {
        const ServiceCall& c = calls[printed];
        std::printf("  %s%s", c.service.c_str(), c.onHostThread ? "" : " [other thread]");
        if (c.service == "HostSetPluginName" || c.service == "HostSetCaption")
            std::printf(c.nullText ? " (null)" : " \"%s\"", c.text.c_str());
        if (c.service == "HostSetFlag") std::printf(" %llu", (unsigned long long)c.value);
        if (c.service != "HostSetPluginName" && c.service != "HostSetFlag")
            std::printf(" id=%llu", (unsigned long long)c.id);
        std::printf("%s\n", c.contextOk ? "" : " WRONG CONTEXT");
    }
}

struct Options {
    bool testMode = false;
    std::string screenshot;
};

// Writes one key of instance `id`'s section straight into settings.ini, as a user would.
void WriteInstanceKey(ReferenceHost& host, InstanceId id, const char* key,
                      const std::string& value) {
    const std::wstring file = ReferenceHost::PluginFolder() + L"settings.ini";
    const std::string section = "Spacegauge" + std::to_string(host.IndexOf(id));
    WritePrivateProfileStringA(section.c_str(), key, value.c_str(), ToUtf8(file).c_str());
}

bool ParseNestedCall(const std::string& name, NestedCall& call) {
    const struct {
        const char* name;
        NestedCall call;
    } names[] = {{"draw", NestedCall::Draw},
                 {"click", NestedCall::Click},
                 {"edit", NestedCall::Configure},
                 {"finalize", NestedCall::Finalize},
                 {"unload", NestedCall::FinalizeAndUnload},
                 {"init", NestedCall::Initialize},
                 {"create", NestedCall::Create},
                 {"restart", NestedCall::Restart}};
    for (const auto& n : names) {
        if (name == n.name) {
            call = n.call;
            return true;
        }
    }
    return false;
}

void PrintNestedCalls(ReferenceHost& host, std::size_t& printed) {
    const auto calls = host.NestedCalls();
    for (; printed < calls.size(); ++printed) {
        const NestedCallRecord& c = calls[printed];
        std::printf(
            "  nested %s inside %s: returned %s%s after %.0f ms\n", NestedCallName(c.call),
            c.inside.c_str(), c.result.ok() ? "true" : "false",
            c.call == NestedCall::Draw ? (c.bitmap ? " with a bitmap" : " without bitmap") : "",
            c.milliseconds);
    }
}

// Which calls named the slow drive on the dock's thread, where a share that went away would
// have frozen the dock.
void PrintSlowShareTouches(const SlowShare& share, DWORD hostThread) {
    const std::vector<ShareTouch> touches = share.Touches();
    for (const ShareTouch& touch : touches) {
        if (touch.thread == hostThread)
            std::printf("  slow share touched by %s on the dock's thread (%s)\n",
                        touch.function.c_str(), touch.path.c_str());
    }
    std::printf("slow share: %zu calls, %zu on the dock's thread\n", touches.size(),
                share.TouchesOn(hostThread));
}

int Run(const std::vector<std::string>& steps, const Options& options) {
    GdiplusSession gdiplus;
    std::unique_ptr<MessageBoxWatcher> watcher;
    // A settings dialog that is to be photographed is cancelled by the camera, after the picture.
    bool photographsDialog = false;
    for (const std::string& step : steps)
        photographsDialog |= !options.screenshot.empty() && Split(step, ':')[0] == "edit";
    if (options.testMode) watcher = std::make_unique<MessageBoxWatcher>(!photographsDialog);
    ReferenceHost host;
    if (!host.loaded()) {
        std::fprintf(stderr, "cannot load %s\n",
                     ToUtf8(ReferenceHost::PluginFolder() + L"Spacegauge.dll").c_str());
        return 2;
    }
    std::size_t printed = 0;
    std::size_t nestedPrinted = 0;
    int failures = 0;
    for (const std::string& step : steps) {
        const auto part = Split(step, ':');
        const std::string& verb = part[0];
        const auto id = [&](std::size_t i) {
            return InstanceId(part.size() > i ? std::stoull(part[i]) : 1);
        };
        std::printf("%s\n", step.c_str());
        HandlerResult result;
        if (verb == "init") {
            result = host.Initialize();
        } else if (verb == "finalize") {
            const ULONGLONG start = GetTickCount64();
            result = host.Finalize();
            std::printf("  finalize took %llu ms\n", GetTickCount64() - start);
        } else if (verb == "unload") {
            const ULONGLONG start = GetTickCount64();
            host.Unload();
            std::printf("  unload took %llu ms\n", GetTickCount64() - start);
            result.raw = 1;
        } else if (verb == "magic") {
            result = host.MagicId();
            std::printf("  magic id 0x%04X\n", unsigned(result.raw & 0xFFFF));
        } else if (verb == "stackcheck") {
            result.raw = host.StackCheckCatchesImbalance();
            std::printf("  stack check %s\n", result.ok() ? "catches a wrong argument count"
                                                          : "MISSED a wrong argument count");
        } else if (verb == "create") {
            host.SetInstance(id(1), part.size() > 2 ? std::stoi(part[2]) : int(id(1)),
                             host.RectOf(id(1)));
            result = host.Create(id(1));
        } else if (verb == "rect" && part.size() > 2) {
            const auto size = Split(part[2], 'x');
            host.SetInstance(id(1), host.IndexOf(id(1)),
                             {0, 0, std::stoi(size.at(0)), std::stoi(size.at(1))});
            result.raw = 1;
        } else if (verb == "draw" && part.size() > 2) {
            // Windows paths carry a drive colon: the file is everything after the id.
            const std::string file = step.substr(step.find(':', 5) + 1);
            HostBitmap bitmap = host.Draw(id(1), &result);
            const bool saved = SavePng(bitmap.get(), FromUtf8(file));
            std::printf("  caption \"%s\"\n  %s %s\n", ToUtf8(host.Caption(id(1))).c_str(),
                        saved ? "saved" : "NOT SAVED", file.c_str());
            failures += !saved;
        } else if (verb == "slowshare" && part.size() > 3 && part[1].size() == 1) {
            // The folder may hold colons of its own: it is everything after the delay.
            const std::size_t folderAt = step.find(':', verb.size() + part[1].size() + 2) + 1;
            host.SetSlowShare(part[1][0], FromUtf8(step.substr(folderAt)),
                              DWORD(std::stoul(part[2])));
            result.raw = 1;
        } else if (verb == "gallery" && part.size() > 1) {
            const std::string file = step.substr(step.find(':') + 1);
            const GalleryResult gallery = RenderGallery(host, FromUtf8(file));
            std::printf("  %d docklets, %d failed\n  %s %s\n", gallery.cells, gallery.failed,
                        gallery.saved ? "saved" : "NOT SAVED", file.c_str());
            result.raw = gallery.saved && gallery.failed == 0;
            const std::size_t calls = host.Calls().size();
            std::printf("  %zu host service calls, not listed\n", calls - printed);
            printed = calls;
        } else if (verb == "window") {
            const double seconds = part.size() > 1 && !part[1].empty() ? std::stod(part[1]) : 0;
            const bool createdHere = !host.initialized();
            if (createdHere) {
                host.Initialize();
                host.SetInstance(id(2), host.IndexOf(id(2)), host.RectOf(id(2)));
                host.Create(id(2));
            }
            WindowModeOptions window;
            window.milliseconds = DWORD(seconds * 1000);
            window.screenshot = FromUtf8(options.screenshot);
            const WindowModeReport shown = RunWindowMode(host, id(2), window);
            if (createdHere) host.Finalize();
            std::printf("  %d images shown, %d clicks, %d edits\n  window title \"%s\"\n",
                        shown.images, shown.clicks, shown.edits, ToUtf8(shown.title).c_str());
            if (!options.screenshot.empty())
                std::printf("  %s %s\n", shown.screenshotSaved ? "saved" : "NOT SAVED",
                            options.screenshot.c_str());
            result.raw = shown.shown && shown.images > 0 &&
                         (options.screenshot.empty() || shown.screenshotSaved);
        } else if (verb == "click") {
            result = host.Click(part.size() > 1 ? std::stoull(part[1]) : 0);
        } else if (verb == "edit" && !options.screenshot.empty()) {
            SettingsDialogShot camera(FromUtf8(options.screenshot));
            result = host.Edit(id(1));
            const DialogShotReport shot = camera.Finish();
            std::printf("  %s %s\n", shot.saved ? "saved" : "NOT SAVED",
                        options.screenshot.c_str());
            failures += !shot.saved;
        } else if (verb == "edit") {
            result = host.Edit(id(1));
        } else if (verb == "stub2") {
            result = host.Stub2(1, 2, 3, 4);
        } else if (verb == "stub5") {
            result = host.Stub5(1, 2, 3);
        } else if (verb == "stub6") {
            result = host.Stub6(1);
        } else if (verb == "wait") {
            host.Pump(DWORD(std::stoul(part.at(1))));
            std::printf("  %d redraws served\n", host.redrawsServed());
            result.raw = 1;
        } else if (verb == "syncredraw") {
            host.SetSynchronousRedraw(true, part.size() > 1 ? DWORD(std::stoul(part[1])) : 300);
            result.raw = 1;
        } else if (verb == "provoke") {
            const ULONGLONG deadline =
                GetTickCount64() + (part.size() > 2 ? std::stoull(part[2]) : 20000);
            bool inFlight = false;
            for (int round = 1; !inFlight && GetTickCount64() < deadline; ++round) {
                WriteInstanceKey(host, id(1), "LabelText", "provoked " + std::to_string(round));
                host.Draw(id(1));
                inFlight = host.WaitForRequestInFlight(1500);
            }
            std::printf("  %s\n",
                        inFlight ? "a redraw request is in flight" : "NO redraw request came");
            result.raw = inFlight;
        } else if (verb == "nest" && part.size() > 1) {
            NestedCall call{};
            if (!ParseNestedCall(part[1], call) || !watcher) {
                std::fprintf(stderr,
                             "nest needs --test and one of draw, click, edit, finalize, unload, "
                             "init, create\n");
                return 2;
            }
            watcher->SetBeforeAnswer([&host, call](const SeenBox& box) {
                host.PostNestedCall(call, 1, "the box \"" + box.caption + "\"");
            });
            result.raw = 1;
        } else if (verb == "answer" && part.size() > 1) {
            NestedCall call{};
            if (!ParseNestedCall(part[1], call)) {
                std::fprintf(stderr,
                             "answer needs one of draw, click, edit, finalize, unload, init, "
                             "create\n");
                return 2;
            }
            host.AnswerNextRedrawWith(call, 1);
            result.raw = 1;
        } else if (verb == "answered") {
            result.raw = host.PumpUntilAnswerCallReturned(
                part.size() > 1 ? DWORD(std::stoul(part[1])) : 20000);
            std::printf("  %s\n",
                        result.ok() ? "the answer's call returned" : "NO answer's call returned");
        } else if (verb == "lock") {
            host.TakeRedrawLock();
            result.raw = 1;
        } else if (verb == "locked" && part.size() > 1) {
            NestedCall call{};
            if (!ParseNestedCall(part[1], call)) {
                std::fprintf(stderr, "locked needs a call as nest does\n");
                return 2;
            }
            const LockedCallRecord locked = host.CallHoldingRedrawLock(
                call, 1, part.size() > 2 ? DWORD(std::stoul(part[2])) : 20000);
            if (locked.hung)
                std::printf(
                    "  HUNG: %s did not return with the lock held; it returned %.0f ms "
                    "after it was called, once the lock had been released\n",
                    NestedCallName(call), locked.call.milliseconds);
            else
                std::printf("  %s returned with the lock held after %.0f ms, %d requests waiting\n",
                            NestedCallName(call), locked.call.milliseconds, locked.requestsWaiting);
            result.raw = !locked.hung && locked.call.result.ok();
        } else {
            std::fprintf(stderr, "unknown step %s\n", step.c_str());
            return 2;
        }
        PrintCalls(host, printed);
        PrintNestedCalls(host, nestedPrinted);
        if (watcher)
            for (const SeenBox& box : watcher->Boxes())
                std::printf("  message box \"%s\": %s\n", box.caption.c_str(), box.text.c_str());
        if (watcher) watcher->Clear();
        if (!result.ok()) {
            std::printf("  returned false\n");
            ++failures;
        }
    }
    if (const SlowShare* share = host.slowShare()) PrintSlowShareTouches(*share, host.hostThread());
    if (host.callsAfterFinalization() > 0) {
        std::printf("FAULT: %d host service calls after Q_Finalization had returned\n",
                    host.callsAfterFinalization());
        ++failures;
    }
    for (const std::string& fault : host.StackFaults()) {
        std::printf("STACK FAULT: %s\n", fault.c_str());
        ++failures;
    }
    if (!host.HostBytesUntouched()) {
        std::printf("FAULT: the plug-in changed host-owned bytes of the record\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<std::string> steps;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--test")
            options.testMode = true;
        else if (arg == "--screenshot" && i + 1 < argc)
            options.screenshot = argv[++i];
        else
            steps.push_back(arg);
    }
    if (steps.empty()) {
        const std::string png = ToUtf8(ReferenceHost::HostFolder()) + "docklet.png";
        steps = {"magic",         "init",     "rect:1:128x128", "create:1:1",
                 "draw:1:" + png, "finalize", "unload"};
    }
    try {
        return Run(steps, options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "refhost: %s\n", e.what());
        return 2;
    }
}
