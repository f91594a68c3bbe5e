/*
 * Finds the import address table slot for a named import by walking a loaded module's PE headers,
 * and ImportPatch swaps a replacement into such a slot, then writes the original back on
 * destruction or move-assignment. WriteSlot lifts page protection around each single write. Before
 * Restore writes, it asks Holds whether the slot still lies in the same module and still holds
 * this patch's replacement, so a stale slot or one taken over by another patch is left as it is.
 * Moves null the source's slot, so each patch is put back by one object.
 */
#include "import_patch.h"

#include <cstring>
#include <utility>

namespace refhost {

void** ImportSlot(HMODULE module, const char* dll, const char* function) {
    auto* const base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A module without an import directory has nothing to patch.
    if (imports.VirtualAddress == 0) return nullptr;
    // The descriptor array ends at an entry whose Name is zero.
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
        // Names come from OriginalFirstThunk when present, otherwise from FirstThunk itself.
        const DWORD namesAt =
            entry->OriginalFirstThunk ? entry->OriginalFirstThunk : entry->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        // Names and slots advance in step, so the n-th name belongs to the n-th slot; a zero entry
        // ends the list.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal has no name to compare, so it is skipped.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            // The function name is compared case-sensitively, unlike the DLL name.
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void WriteSlot(void** slot, void* value) {
    DWORD was = 0;
    // The old protection is kept in `was` and put back after the write.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &was);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, was, &was);
}

// original_ is read from the slot in the initializer list, before the body writes the replacement
// over it.
ImportPatch::ImportPatch(HMODULE module, void** slot, void* replacement)
    : module_(module), slot_(slot), original_(*slot), replacement_(replacement) {
    WriteSlot(slot_, replacement_);
}

ImportPatch::~ImportPatch() {
    Restore();
}

// Nulling other's slot makes its destructor's Restore find Holds false and write nothing.
ImportPatch::ImportPatch(ImportPatch&& other) noexcept
    : module_(other.module_),
      slot_(std::exchange(other.slot_, nullptr)),
      original_(other.original_),
      replacement_(other.replacement_) {}

ImportPatch& ImportPatch::operator=(ImportPatch&& other) noexcept {
    if (this != &other) {
        // This object's own patch is put back before it takes over the other's.
        Restore();
        module_ = other.module_;
        slot_ = std::exchange(other.slot_, nullptr);
        original_ = other.original_;
        replacement_ = other.replacement_;
    }
    return *this;
}

bool ImportPatch::Holds() const {
    if (!slot_) return false;
    HMODULE holder = nullptr;
    // FROM_ADDRESS finds the module that contains the slot's address, and UNCHANGED_REFCOUNT adds
    // no reference that would need releasing; for an unloaded module the call fails or names a
    // different module.
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(slot_), &holder) &&
           holder == module_ && *slot_ == replacement_;
}

void ImportPatch::Restore() {
    if (Holds()) WriteSlot(slot_, original_);
    // Cleared whether or not anything was written, so later calls see Holds false.
    slot_ = nullptr;
}

}  // namespace refhost
