/*
 * Swaps the plug-in's ShellExecuteA import slot for the static Record function, which logs each
 * call and forwards the short ones through the saved original; the destructor writes the original
 * back. Record is a plain function pointer with no instance, so it reaches the recorder through
 * the file-level g_active. Because of that, only one recorder can be installed at a time.
 */
#include "shell_call_recorder.h"

#include <shellapi.h>

#include "import_patch.h"
#include "wait_until.h"

namespace refhost {
namespace {

ShellCallRecorder* g_active = nullptr;
decltype(&ShellExecuteA) g_real = nullptr;

}  // namespace

ShellCallRecorder::ShellCallRecorder(HMODULE plugin) {
    // While another recorder is active, this one stays uninstalled, so installed() is false and
    // the first recorder's saved original is not overwritten.
    if (!plugin || g_active) return;
    slot_ = ImportSlot(plugin, "shell32.dll", "ShellExecuteA");
    if (!slot_) return;
    original_ = *slot_;
    g_real = reinterpret_cast<decltype(&ShellExecuteA)>(original_);
    g_active = this;
    WriteSlot(slot_, reinterpret_cast<void*>(&Record));
}

ShellCallRecorder::~ShellCallRecorder() {
    if (!slot_) return;
    WriteSlot(slot_, original_);
    g_active = nullptr;
}

std::vector<ShellCall> ShellCallRecorder::Calls() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
}

bool ShellCallRecorder::WaitForCalls(std::size_t count, DWORD milliseconds) const {
    return WaitUntil([&] { return Calls().size() >= count; }, milliseconds);
}

HINSTANCE WINAPI ShellCallRecorder::Record(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                           LPCSTR folder, INT show) {
    ShellCall call{verb ? verb : "", file ? file : "", parameters ? parameters : "", show};
    call.forwarded = call.file.size() <= kLongestFileWineTakes;
    // Not forwarded: answered as a file the shell did not find, which the plug-in ignores.
    const HINSTANCE result = call.forwarded ? g_real(owner, verb, file, parameters, folder, show)
                                            : reinterpret_cast<HINSTANCE>(SE_ERR_FNF);
    call.result = reinterpret_cast<INT_PTR>(result);
    // Uses g_active rather than this, because Record is static and gets no instance.
    std::lock_guard<std::mutex> hold(g_active->mutex_);
    g_active->calls_.push_back(call);
    return result;
}

}  // namespace refhost
