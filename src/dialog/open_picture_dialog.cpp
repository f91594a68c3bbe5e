#include "dialog/open_picture_dialog.h"

#include <commdlg.h>

#include <algorithm>
#include <string>
#include <vector>

#include "win32/scoped_handles.h"
#include "dialog/picture_view.h"
#include "dialog/visual_styles.h"
#include "win32/exception.h"
#include "win32/slow_questions.h"
#include "win32/text_convert.h"

namespace spacegauge {
namespace {

// Long enough for any path the system can name.
constexpr DWORD kFileNameCapacity = 32768;

constexpr WORD kStandardControlsId = 0x045F;  // stc32: where the dialog puts its own controls
constexpr WORD kPreviewId = 1200;
constexpr WORD kStaticClass = 0x0082;
constexpr short kPreviewSize = 96;  // dialog units

std::string FilterForSystem(std::string_view filter) {
    std::string result(filter);
    std::replace(result.begin(), result.end(), '\n', '\0');
    result.append(2, '\0');
    return result;
}

// Dialog templates in memory: words, with DWORD alignment before the header and each item.
class TemplateWriter {
  public:
    void Header(DWORD style, WORD items, short width, short height) {
        DLGTEMPLATE header{style, 0, items, 0, 0, width, height};
        Append(&header, sizeof(header));
        words_.insert(words_.end(), {0, 0, 0});  // no menu, the dialog class, no title
    }
    void Item(DWORD style, DWORD exStyle, short x, short y, short width, short height, WORD id,
              WORD classAtom) {
        if (words_.size() % 2) words_.push_back(0);
        DLGITEMTEMPLATE item{style, exStyle, x, y, width, height, id};
        Append(&item, sizeof(item));
        words_.insert(words_.end(), {0xFFFF, classAtom, 0, 0});  // class, no title, no data
    }
    // DWORD-aligned, as the dialog functions require.
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

  private:
    void Append(const void* data, std::size_t size) {
        const auto* begin = static_cast<const WORD*>(data);
        words_.insert(words_.end(), begin, begin + size / sizeof(WORD));
    }
    std::vector<WORD> words_;
};

// The preview right of the standard controls' place (stc32). Controls right of that place
// are moved past the standard controls, those below it below them; the template's height
// beyond it is added to the dialog's, so it has none.
TemplateWriter PreviewTemplate() {
    constexpr short kMargin = 5;
    constexpr short kHeight = kPreviewSize + 2 * kMargin;
    TemplateWriter writer;
    writer.Header(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | DS_3DLOOK | DS_CONTROL, 2,
                  kPreviewSize + 2 * kMargin, kHeight);
    writer.Item(WS_CHILD, 0, 0, 0, 1, kHeight, kStandardControlsId, kStaticClass);
    writer.Item(WS_CHILD | WS_VISIBLE | SS_LEFT, WS_EX_STATICEDGE, kMargin, kMargin, kPreviewSize,
                kPreviewSize, kPreviewId, kStaticClass);
    return writer;
}

void ShowPreview(HWND child, const OpenPictureDialog& dialog) {
    const HWND preview = GetDlgItem(child, kPreviewId);
    ClearPicture(preview);
    std::vector<wchar_t> path(kFileNameCapacity, L'\0');
    if (SendMessageW(GetParent(child), CDM_GETFILEPATH, path.size(),
                     reinterpret_cast<LPARAM>(path.data())) <= 0) {
        return;
    }
    try {
        LoadPicture(preview, path.data());
    } catch (const Exception&) {
        // A file that is no picture simply has no preview.
    }
}

UINT_PTR CALLBACK PreviewHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* request = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        SetWindowLongPtrW(child, GWLP_USERDATA, request->lCustData);
        AttachPictureView(GetDlgItem(child, kPreviewId));
    } else if (message == WM_NOTIFY) {
        const auto* dialog =
            reinterpret_cast<const OpenPictureDialog*>(GetWindowLongPtrW(child, GWLP_USERDATA));
        const UINT code = reinterpret_cast<const OFNOTIFYW*>(lParam)->hdr.code;
        if (dialog && (code == CDN_INITDONE || code == CDN_SELCHANGE)) ShowPreview(child, *dialog);
    }
    return 0;
}

// A question about one folder: whether it is there.
struct FolderKey {
    std::wstring folder;
    auto operator<=>(const FolderKey&) const = default;
};

using FolderQuestions = SlowQuestions<FolderKey, bool>;

// Never destroyed: a question stuck on a share at process exit still answers into it.
FolderQuestions& Folders() {
    static auto* folders = new FolderQuestions(
        Workers(), WorkerOfPathIn(&FolderKey::folder),
        FolderQuestions::Answering([](const FolderKey& key, const std::shared_ptr<const bool>&) {
            return GetFileAttributesW(key.folder.c_str()) != INVALID_FILE_ATTRIBUTES;
        }));
    return *folders;
}

// Whether the folder of `path` answers in time. The file dialog opens on it on the dock's
// thread, and a share that has gone away would hold that thread for as long as it takes to
// fail; a folder that is late is not offered.
bool FolderAnswers(const std::wstring& path) {
    const auto cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return true;  // no folder: the dialog's own
    return Folders().Ask({path.substr(0, cut + 1)}, Deadline(kDrawDeadlineMs)).fresh;
}

}  // namespace

bool ExecuteOpenPictureDialog(OpenPictureDialog& dialog, HWND owner) {
    // The wide dialog, with the names converted here: the ANSI one would take and give them in
    // the system's code page rather than in the one the icon path is kept in.
    std::wstring current = ThreadAnsiToWide(dialog.fileName);
    if (!FolderAnswers(current)) current = current.substr(current.find_last_of(L"\\/") + 1);
    std::vector<wchar_t> fileName(kFileNameCapacity, L'\0');
    std::copy_n(current.begin(), std::min<std::size_t>(current.size(), kFileNameCapacity - 1),
                fileName.begin());
    const std::wstring filter = AnsiToWide(FilterForSystem(dialog.filter));
    const TemplateWriter preview = PreviewTemplate();
    OPENFILENAMEW request{};
    request.lStructSize = sizeof(request);
    request.hwndOwner = owner;
    request.hInstance = reinterpret_cast<HINSTANCE>(const_cast<DLGTEMPLATE*>(preview.get()));
    request.lpstrFilter = filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = fileName.data();
    request.nMaxFile = kFileNameCapacity;
    request.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_ENABLEHOOK |
                    OFN_ENABLETEMPLATEHANDLE;
    request.lpfnHook = &PreviewHook;
    request.lCustData = reinterpret_cast<LPARAM>(&dialog);
    const ScopedActivation styles(VisualStylesContext());
    if (!GetOpenFileNameW(&request)) return false;
    dialog.fileName = WideToThreadAnsi(fileName.data());
    return true;
}

}  // namespace spacegauge
