#pragma once
#include <windows.h>

namespace spacegauge {

// The module this code is linked into: the plug-in DLL, or a test executable.
inline HMODULE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

// A reference of the caller's own to this module, for FreeLibrary to give back.
inline HMODULE ReferenceThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(&ReferenceThisModule), &module);
    return module;
}

// Keeps this module mapped until the process ends, whatever FreeLibrary calls follow: for when
// frames of ours are still on a stack that an unload would return into.
inline void PinThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&PinThisModule), &module);
}

}  // namespace spacegauge
