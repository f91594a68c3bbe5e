// The configure handler as a dock calls it, end to end: settings file in, dialog confirmed,
// settings file out, and the picture of the dialog the README shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "dialog_shot.h"
#include "png_writer.h"
#include "thread_locale.h"
#include "wine_test_support.h"

namespace refhost {
namespace {

namespace fs = std::filesystem;

// Puts the keys under the header of instance 1. Each key line must bring its own CRLF, since
// nothing is added after the keys.
std::string Section(const std::string& keys) {
    return "[Spacegauge1]\r\n" + keys;
}

// Fixture for the whole Edit round trip. It adds a way to press OK in the settings dialog and a
// way to read one raw line back from the settings file.
class ConfigureFlowTest : public PluginTest {
  protected:
    // The presser is created before Edit so that it is already waiting when the dialog shows.
    // Finish reports whether it found a dialog and pressed OK, which is checked apart from Edit's
    // own result.
    void ConfigureWithOk(InstanceId id = 1) {
        DialogPresser ok(IDOK);
        const HandlerResult result = host().Edit(id);
        ASSERT_TRUE(ok.Finish()) << "no settings dialog came";
        EXPECT_TRUE(result.ok());
    }
    // Finds the raw line "key=value" as the file holds it, quotes and all. It searches for
    // "\r\nkey=", so a key whose name ends another key's name does not match. Example: in
    // "[S]\r\nA=1\r\nB=2\r\n" the key B is found at 8, and the line runs from 10 up to the CRLF at
    // 13, giving "B=2". If no CRLF follows, the rest of the file is taken.
    std::string KeyLine(const std::string& key) {
        const std::string written = ReadSettings();
        const auto start = written.find("\r\n" + key + "=");
        if (start == std::string::npos) return "(no " + key + ")";
        return written.substr(start + 2, written.find("\r\n", start + 2) - start - 2);
    }
};

// A value that the profile functions would change on reading (blanks at either end, a matching
// pair of quotes around it) is stored in quotes and reads back as it was; any other stays bare.
TEST_F(ConfigureFlowTest, ValuesReadBackAsTheyWereAfterOk) {
    // Each value is one the profile functions would change on reading: a pair of outer quotes
    // around quotes inside, and blanks at both ends.
    WriteSettings(
        Section("LabelText=\"'Disk $tgb'\"\r\n"
                "DockletCaption=\"\"Disk\" $tgb \"x\"\"\r\n"
                "Command=\"  notepad.exe  \"\r\n"));
    // The default arguments of InitAndCreate give instance 1, which reads section Spacegauge1.
    InitAndCreate();
    ConfigureWithOk();
    // The read column is what GetPrivateProfileStringA gives back after OK. The line column is the
    // raw text in the file. LabelColor was never in the file, so it shows that a plain default is
    // written bare.
    const struct {
        const char* key;
        const char* read;
        const char* line;
    } cases[] = {
        {"LabelText", "'Disk $tgb'", "LabelText=\"'Disk $tgb'\""},
        {"DockletCaption", "\"Disk\" $tgb \"x\"", "DockletCaption=\"\"Disk\" $tgb \"x\"\""},
        {"Command", "  notepad.exe  ", "Command=\"  notepad.exe  \""},
        {"LabelColor", "clWhite", "LabelColor=clWhite"},
    };
    for (const auto& c : cases) {
        // This is one byte more than the 2047 characters the profile functions give back, so no
        // value here is cut.
        char value[2048];
        GetPrivateProfileStringA("Spacegauge1", c.key, "(missing)", value, sizeof value,
                                 SettingsPath().c_str());
        EXPECT_EQ(std::string(value), c.read) << c.key;
        EXPECT_EQ(KeyLine(c.key), c.line);
    }
    EXPECT_TRUE(boxes().Boxes().empty());
}

TEST_F(ConfigureFlowTest, OkAfterAReadWithABadValueStoresTheDefaultForItAndTheFileForTheRest) {
    // LabelSize is not an integer, while Drive=q is valid. Only LabelSize should fall back to its
    // default.
    WriteSettings(Section("LabelSize=abc\r\nDrive=q\r\n"));
    InitAndCreate();
    // The report of the bad value comes as a message box. The wait is long because only a missing
    // box should run it out.
    ASSERT_TRUE(boxes().WaitFor(1, 30000)) << "the bad LabelSize was not reported";
    ConfigureWithOk();
    EXPECT_EQ(KeyLine("Drive"), "Drive=q");
    // The default size 24 replaces "abc", because a value that never read cannot be stored back.
    EXPECT_EQ(KeyLine("LabelSize"), "LabelSize=24");
    // The user's repair holds: the next draw reads the whole section without a complaint.
    boxes().Clear();
    // Draw gives a bitmap that tests as true when drawing worked. Boxes were cleared just before,
    // so any box now comes from this draw.
    EXPECT_TRUE(host().Draw(1));
    for (const SeenBox& box : boxes().Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
}

// One docklet's bad value must not bring in another docklet's settings: not into its draw, and
// not, after OK, into its section.
struct BadValueCase {
    const char* name;
    const char* key;
    const char* line;    // the bad value, in place of the docklet's own for that key
    const char* stored;  // what OK stores for the key: the default, read never having worked
};

// Each row of kBadValues runs this fixture once: the bad line sits in docklet 2's section while
// docklet 1's section is complete and valid.
class BadValueBesideAnotherDocklet : public ConfigureFlowTest,
                                     public ::testing::WithParamInterface<BadValueCase> {};

TEST_P(BadValueBesideAnotherDocklet, EachSectionKeepsItsOwnValues) {
    const BadValueCase& c = GetParam();
    // Docklet 1 sets every key the test looks for, and some with values that differ from the
    // defaults. That way a leak of its settings into docklet 2 would show.
    const std::string one =
        "[Spacegauge1]\r\nDrive=m\r\nLabelText=A $tgb\r\nCommand=a.exe\r\n"
        "DockletCaption=one\r\nLabelSize=30\r\nLabelColor=clRed\r\n";
    // Docklet 2 gets its good lines except the one for the key under test. The bad line is
    // appended after this section, so it lands in Spacegauge2. Example: for EmptyDrive, "Drive=n"
    // is left out and "Drive=" follows "DockletCaption=two".
    std::string two = "[Spacegauge2]\r\n";
    for (const char* line : {"Drive=n", "LabelText=B $tgb", "Command=b.exe", "DockletCaption=two"})
        if (std::string(line).rfind(std::string(c.key) + "=", 0) != 0)
            two += line + std::string("\r\n");
    WriteSettings(one + two + c.line + "\r\n");
    // Both instances are set up by hand, not through InitAndCreate, so that each ID maps to its
    // own section before either is created.
    ASSERT_TRUE(host().Initialize().ok());
    host().SetInstance(1, 1);
    host().SetInstance(2, 2);
    ASSERT_TRUE(host().Create(1).ok());
    ASSERT_TRUE(host().Create(2).ok());
    host().Draw(1);
    host().Draw(2);
    // A caption of "one" here would mean that docklet 2's failed read took docklet 1's values.
    EXPECT_EQ(host().Caption(2), L"two") << "docklet 2 drew with docklet 1's settings";
    ConfigureWithOk(2);
    const std::string written = ReadSettings();
    // Section 1 comes first in the file, so it must still be a byte-for-byte prefix of what OK
    // wrote.
    EXPECT_EQ(written.substr(0, one.size()), one) << "docklet 1's section changed";
    // Everything from docklet 2's header to the end of the file. After the write, section 2 is
    // still the last one.
    const std::string section = written.substr(written.find("[Spacegauge2]"));
    for (const std::string line :
         {std::string("Drive=n"), std::string("LabelText=B $tgb"), std::string("Command=b.exe"),
          std::string("DockletCaption=two"), std::string(c.stored)}) {
        // The good line for the key under test was never in the file, so it is skipped. Only the
        // default in c.stored is expected for that key.
        if (line.rfind(std::string(c.key) + "=", 0) == 0 && line != c.stored) continue;
        EXPECT_NE(section.find("\r\n" + line + "\r\n"), std::string::npos)
            << line << " missing from\n"
            << section;
    }
    // LabelSize and LabelColor exist only in docklet 1's section. Finding either in section 2
    // means OK stored values that came from the wrong section.
    EXPECT_EQ(section.find("LabelSize=30"), std::string::npos) << section;
    EXPECT_EQ(section.find("clRed"), std::string::npos) << section;
}

// One row for each kind of check the reader makes. The stored column is the key's default.
const BadValueCase kBadValues[] = {
    {"StrictInteger", "LabelSize", "LabelSize=abc", "LabelSize=24"},
    {"Colour", "LabelColor", "LabelColor=red", "LabelColor=clWhite"},
    {"EmptyDrive", "Drive", "Drive=", "Drive=c"},
};

// The row's name becomes the test name, so a failure names the kind of bad value.
INSTANTIATE_TEST_SUITE_P(Kinds, BadValueBesideAnotherDocklet, ::testing::ValuesIn(kBadValues),
                         [](const auto& info) { return std::string(info.param.name); });

// The icon path's characters exist in the thread's code page but differ from the system's. The
// path must keep those bytes through reading, OK and drawing.
TEST_F(ConfigureFlowTest, TheIconPathKeepsItsBytesInTheHostThreadsCodePage) {
    // The locale is chosen so that its code page is not GetACP(). The assertion below stops the
    // test on a machine where no such locale can be set.
    const ForeignLocale foreign = LocaleUnlikeTheSystems();
    const ThreadLocaleScope locale(foreign.locale);
    ASSERT_NE(ThreadCodePage(), GetACP()) << "cannot run the thread in another code page";
    const std::wstring name = std::wstring(foreign.name) + L".png";
    const std::wstring icon = ReferenceHost::PluginFolder() + name;
    // Deletes the icon file when the test leaves, including when an assertion returns early.
    struct Removal {
        std::wstring file;
        ~Removal() { DeleteFileW(file.c_str()); }
    } removal{icon};
    {
        // An 8 by 8 opaque red picture, so a red centre pixel in the drawing can only come from
        // this icon.
        Pixels red;
        red.width = red.height = 8;
        red.argb.assign(64, 0xFFFF0000);
        ASSERT_TRUE(SavePng(BitmapFromPixels(red).get(), icon));
    }
    // The settings file holds the path as bytes in the thread's code page, and the same line must
    // come back after OK.
    const std::string iconLine = "IconSource=" + InThreadCodePage(icon);
    // No outline and no label text, so nothing is drawn over the icon at the centre.
    WriteSettings(Section(iconLine + "\r\nDrawOutline=0\r\nLabelText=\r\n"));
    // A 16 by 16 docklet, whose centre pixel 8,8 is checked below.
    InitAndCreate(1, 1, {0, 0, 16, 16});
    ConfigureWithOk();
    EXPECT_EQ(KeyLine("IconSource"), iconLine);
    const HostBitmap drawn = host().Draw(1);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(ReadPixels(drawn.get()).at(8, 8), 0xFFFF0000u) << "the icon did not show";
    for (const SeenBox& box : boxes().Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
}

// Takes the picture of the open settings dialog and checks it against the live window. The camera
// cancels the dialog after taking it.
TEST_F(ConfigureFlowTest, ThePictureOfTheDialogIsTheWindowAsShownAndNothingIsWritten) {
    InitAndCreate();
    const fs::path picture = fs::temp_directory_path() / "spacegauge_dialog_shot.png";
    // A picture left from an earlier run must not pass for this one.
    fs::remove(picture);
    // The camera is waiting before Edit opens the dialog, as the presser is in ConfigureWithOk.
    SettingsDialogShot camera(picture.wstring());
    EXPECT_TRUE(host().Edit(1).ok());
    const DialogShotReport shot = camera.Finish();
    // Names the first stage that failed, along with the window size and the count of message
    // boxes, so a failure on a build machine can be told apart without the picture.
    ASSERT_TRUE(shot.saved) << (!shot.shown    ? "no dialog came"
                                : !shot.copied ? "the dialog's pixels could not be read"
                                               : "the picture could not be saved")
                            << "; " << shot.window.cx << " x " << shot.window.cy << ", "
                            << boxes().Boxes().size() << " message boxes";
    // No settings file exists after the test's setup, so any file here means the dialog was
    // confirmed instead of cancelled.
    EXPECT_FALSE(FileExists(SettingsPath())) << "the dialog was not cancelled";

    Pixels pixels;
    {
        // The bitmap keeps the file open until it is destroyed. The inner scope ends it before
        // fs::remove runs below.
        Gdiplus::GpBitmap* loaded = nullptr;
        ASSERT_EQ(Gdiplus::DllExports::GdipCreateBitmapFromFile(picture.wstring().c_str(), &loaded),
                  Gdiplus::Ok);
        const HostBitmap image(loaded);  // holds the file open
        pixels = ReadPixels(image.get());
    }
    fs::remove(picture);
    EXPECT_EQ(pixels.width, shot.window.cx);
    EXPECT_EQ(pixels.height, shot.window.cy);
    ASSERT_GT(shot.clientOrigin.y, 0) << "no title bar";
    // Converts a point of the 96 dpi design into picture pixels, using the screen's vertical DPI
    // for both axes. Example: at 144 dpi, MulDiv(455, 144, 96) rounds 682.5 to 683, which is then
    // added to the client origin.
    const auto clientPixel = [&](int x96, int y96) {
        const HDC screen = GetDC(nullptr);
        const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        return pixels.at(shot.clientOrigin.x + MulDiv(x96, dpi, 96),
                         shot.clientOrigin.y + MulDiv(y96, dpi, 96));
    };
    // A COLORREF holds red in its low byte, while the picture's pixels are ARGB with red in bits
    // 16 to 23. The channels are moved and alpha is set to opaque.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const std::uint32_t faceArgb =
        0xFF000000u | GetRValue(face) << 16 | GetGValue(face) << 8 | GetBValue(face);
    // The bare client area, left of the OK button and below the groups.
    EXPECT_EQ(clientPixel(5, 455), faceArgb);
    // The preview shows the default icon.
    EXPECT_NE(clientPixel(82, 82), faceArgb);
    // The title bar is drawn, in another colour than the client area.
    EXPECT_NE(pixels.at(shot.window.cx / 2, shot.clientOrigin.y / 2), faceArgb);
}

}  // namespace
}  // namespace refhost
