/*
 * Records the plug-in's calls to ShellExecuteA by pointing the matching slot of its import address
 * table at Record; the process-wide g_active and g_real let Record, which the plug-in calls as a
 * plain function, find the recorder and the real function. The constructor finds the slot, saves
 * its pointer and patches it only when a module is given and no other recorder is active, and the
 * destructor writes the saved pointer back and clears g_active. Record keeps verb, file,
 * parameters, show and result under the mutex, and Calls returns a copy of that list under the
 * same mutex.
 */
#include "shell_call_recorder.h"

#include <shellapi.h>

#include <cstring>

namespace refhost {
namespace {

ShellCallRecorder* g_active = nullptr;
decltype(&ShellExecuteA) g_real = nullptr;

// The import address table slot through which `module` calls `dll`!`function`.
void** ImportSlot(HMODULE module, const char* dll, const char* function) {
    auto* const base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
        // Names come from OriginalFirstThunk, or from FirstThunk when that is absent; the slots
        // are always taken from FirstThunk.
        const DWORD namesAt =
            entry->OriginalFirstThunk ? entry->OriginalFirstThunk : entry->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries no name, so it can never match and is skipped.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void WriteSlot(void** slot, void* value) {
    DWORD was = 0;
    // Import tables are often read-only once loaded, so the page is opened for the write and its
    // old protection is put back afterwards.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &was);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, was, &was);
}

}  // namespace

ShellCallRecorder::ShellCallRecorder(HMODULE plugin) {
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

HINSTANCE WINAPI ShellCallRecorder::Record(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                           LPCSTR folder, INT show) {
    ShellCall call{verb ? verb : "", file ? file : "", parameters ? parameters : "", show};
    // A file name longer than kLongestFileWineTakes is recorded with forwarded false.
    call.forwarded = call.file.size() <= kLongestFileWineTakes;
    // Not forwarded: answered as a file the shell did not find, which the plug-in ignores.
    const HINSTANCE result = call.forwarded ? g_real(owner, verb, file, parameters, folder, show)
                                            : reinterpret_cast<HINSTANCE>(SE_ERR_FNF);
    call.result = reinterpret_cast<INT_PTR>(result);
    std::lock_guard<std::mutex> hold(g_active->mutex_);
    g_active->calls_.push_back(call);
    return result;
}

}  // namespace refhost
