// Reading one instance's section of settings.ini, seen as a dock user sees it: through the
// caption and the image that a draw produces, the program a click opens, and the error boxes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "label/disk_query.h"
#include "label/expand_label.h"
#include "png_writer.h"
#include "recorder_log.h"
#include "thread_locale.h"
#include "wine_test_support.h"

namespace refhost {
namespace {

// The caption the docklet shows when no setting overrides it; ExpandLabel fills it in for drive C
// so that a test can compare it with what was drawn.
constexpr char kDefaultCaption[] = "Drive: C -  Free: $rgb.gb - Total: $tgb.gb";
// The caption that every error box raised by a bad value must carry.
constexpr char kReaderCaption[] = "TilvaneSrc.Q_ReadSettings";
// ARGB with full alpha, full red and no green or blue; an icon of this colour lets one drawn pixel
// tell an icon read from a file apart from the default icon.
constexpr std::uint32_t kOpaqueRed = 0xFFFF0000;

class SettingsStoreTest : public PluginTest {
  protected:
    void SetUp() override {
        // Wine starts its desktop process at the first window call. When the box watcher's
        // thread and the loading of the plug-in make that call at once, two desktop processes
        // race and the loading thread can hang for good: one call here comes first.
        GetDesktopWindow();
        // The base set-up loads the plug-in only once the desktop process exists, so the load can
        // no longer be the first window call.
        PluginTest::SetUp();
    }

    void TearDown() override {
        PluginTest::TearDown();
        // Files go only after the base tear-down is done with the plug-in; a path that was never
        // written just makes DeleteFileA fail, and that result is ignored.
        for (const std::string& path : cleanup_) DeleteFileA(path.c_str());
    }

    // The settings file, one line per entry, with the CRLF line ends the profile functions use.
    void WriteIni(std::initializer_list<std::string> lines) {
        std::string text;
        // Every line, the last one included, ends in CRLF; an empty list writes an empty file.
        for (const std::string& line : lines) text += line + "\r\n";
        WriteSettings(text);
    }

    // Draws instance `id` and returns the caption the host was given.
    std::string DrawnCaption(InstanceId id = 1) {
        // Each draw reads the section again, so the caption reflects the file as last written; the
        // tests rewrite the file between draws and rely on this.
        host().Draw(id);
        return ToUtf8(host().Caption(id));
    }

    // The pixel near the top centre of a drawn image, clear of the label.
    std::uint32_t IconPixel(InstanceId id = 1) {
        HostBitmap bitmap = host().Draw(id);
        // Without a bitmap the result is 0, transparent black, which is not kOpaqueRed, so a
        // failed draw fails the comparison instead of crashing.
        if (!bitmap) return 0;
        const Pixels pixels = ReadPixels(bitmap.get());
        // A quarter of the way down from the top: for a 64 x 64 image that is pixel (32, 16).
        return pixels.at(pixels.width / 2, pixels.height / 4);
    }

    // An 8 x 8 PNG of one colour in the temporary folder; removed after the test.
    std::string SolidPng(const char* name, std::uint32_t argb) {
        char folder[MAX_PATH];
        // GetTempPathA gives the folder with a trailing backslash, so the name is appended
        // directly.
        GetTempPathA(MAX_PATH, folder);
        const std::string path = std::string(folder) + name;
        Gdiplus::GpBitmap* bitmap = nullptr;
        // A stride of 0 with no buffer lets GDI+ allocate the 8 x 8 pixels itself.
        Gdiplus::DllExports::GdipCreateBitmapFromScan0(8, 8, 0, PixelFormat32bppARGB, nullptr,
                                                       &bitmap);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) Gdiplus::DllExports::GdipBitmapSetPixel(bitmap, x, y, argb);
        const bool saved = SavePng(bitmap, FromUtf8(path));
        Gdiplus::DllExports::GdipDisposeImage(bitmap);
        // A failed save is reported but the test goes on, and the path is queued for removal
        // either way.
        EXPECT_TRUE(saved) << path;
        cleanup_.push_back(path);
        return path;
    }

    // For files this fixture does not make itself, such as the log the click recorder writes.
    void RemoveAfterTest(const std::string& path) { cleanup_.push_back(path); }

  private:
    // Paths deleted in TearDown, in the order they were added; the same path may appear more than
    // once.
    std::vector<std::string> cleanup_;
};

TEST_F(SettingsStoreTest, WithoutAFileEveryKeyTakesItsDefaultAndNothingIsWritten) {
    InitAndCreate();
    const std::string before = spacegauge::ExpandLabel(kDefaultCaption, 'c');
    const std::string caption = DrawnCaption();
    const std::string after = spacegauge::ExpandLabel(kDefaultCaption, 'c');
    // Free space on C: may move between the queries; the caption must match one of them.
    EXPECT_TRUE(caption == before || caption == after) << caption;
    // The prefix pins the fixed part of the default text, which both expansions could otherwise
    // get wrong alike.
    EXPECT_EQ(caption.rfind("Drive: C -  Free: ", 0), 0u) << caption;
    EXPECT_TRUE(boxes().Boxes().empty());
    // Finalize runs before the file check, so a write made on shutdown would be caught as well.
    EXPECT_TRUE(host().Finalize().ok());
    EXPECT_FALSE(FileExists(SettingsPath())) << "reading must never create the file";
}

TEST_F(SettingsStoreTest, EveryKeyAsksTheHostForTheIndexBeforeTheCaptionIsSet) {
    InitAndCreate(5, 4);
    // The calls made during creation are dropped, so the order below holds only the draw's calls.
    host().ClearCalls();
    host().Draw(5);
    std::vector<std::string> order;
    for (const ServiceCall& c : host().Calls()) {
        // Only the two services under test are collected; other host calls in between are ignored.
        if (c.service != "HostGetInstanceIndex" && c.service != "HostSetCaption") continue;
        order.push_back(c.service);
        EXPECT_EQ(c.id, 5u) << c.service;
        // Both services must be asked for instance 5 and from the host's thread.
        EXPECT_TRUE(c.onHostThread) << c.service;
    }
    // Thirteen index queries, one for each key the draw reads, then exactly one caption set after
    // all of them.
    std::vector<std::string> expected(13, "HostGetInstanceIndex");
    expected.push_back("HostSetCaption");
    EXPECT_EQ(order, expected);
}

TEST_F(SettingsStoreTest, NegativeIndexReadsItsOwnSection) {
    WriteIni({"[Spacegauge1]", "DockletCaption=Index one", "[Spacegauge-1]",
              "DockletCaption=Index minus one"});
    // The second argument is the index: with -1 the section is [Spacegauge-1], so [Spacegauge1]
    // must not be read.
    InitAndCreate(1, -1);
    EXPECT_EQ(DrawnCaption(), "Index minus one");
}

TEST_F(SettingsStoreTest, EachInstanceReadsOnlyItsOwnSection) {
    WriteIni({"[Spacegauge1]", "DockletCaption=First", "[Spacegauge2]", "DockletCaption=Second",
              "[Spacegauge3]", "LabelSize=abc", "DockletCaption=Third"});
    ASSERT_TRUE(host().Initialize().ok());
    // Instance 1 gets index 1 and instance 2 index 2, so they read [Spacegauge1] and
    // [Spacegauge2]; [Spacegauge3] belongs to no instance.
    host().SetInstance(1, 1);
    host().SetInstance(2, 2);
    ASSERT_TRUE(host().Create(1).ok());
    ASSERT_TRUE(host().Create(2).ok());
    EXPECT_EQ(DrawnCaption(1), "First");
    EXPECT_EQ(DrawnCaption(2), "Second");
    // Drawing instance 1 again after instance 2 shows that nothing of the second section stayed
    // behind.
    EXPECT_EQ(DrawnCaption(1), "First");
    EXPECT_TRUE(boxes().Boxes().empty()) << "the bad value of a third section must not be read";
}

TEST_F(SettingsStoreTest, IconKeyIsFoundWhateverTheCaseOfItsLetters) {
    const std::string red = SolidPng("spacegauge_store_red.png", kOpaqueRed);
    InitAndCreate();
    // The file is written after creation, which works because each draw reads it anew; LabelText
    // is empty in every file written here.
    WriteIni({"[Spacegauge1]", "LabelText="});
    const std::uint32_t defaultIcon = IconPixel();
    // If the default icon were already red, the loop below would prove nothing.
    ASSERT_NE(defaultIcon, kOpaqueRed);

    for (const char* key : {"iconsource", "ICONSOURCE", "IconSource", "Iconsource"}) {
        SCOPED_TRACE(key);
        // Each spelling of the key names the same red file; only the icon is checked.
        WriteIni({"[Spacegauge1]", std::string(key) + "=" + red, "LabelText="});
        EXPECT_EQ(IconPixel(), kOpaqueRed);
    }
    // A missing file falls back to the default icon.
    WriteIni({"[Spacegauge1]", "IconSource=" + PluginFolderA() + "no_such_icon.png", "LabelText="});
    EXPECT_EQ(IconPixel(), defaultIcon);
    EXPECT_TRUE(boxes().Boxes().empty());
}

TEST_F(SettingsStoreTest, TextValuesLoseMatchingQuotesOnly) {
    InitAndCreate();
    // Quotes are removed only when the first and last characters are the same quote: "unmatched
    // has no closing one and 'mixed" ends in the other kind, so both come back unchanged.
    const struct {
        const char* value;
        const char* read;
    } cases[] = {
        {"\"quoted text\"", "quoted text"},
        {"'single quoted'", "single quoted"},
        {"\"unmatched", "\"unmatched"},
        {"'mixed\"", "'mixed\""},
        {"inner \"quotes\" stay", "inner \"quotes\" stay"},
    };
    for (const auto& c : cases) {
        WriteIni({"[Spacegauge1]", std::string("DockletCaption=") + c.value});
        EXPECT_EQ(DrawnCaption(), c.read) << c.value;
    }
}

TEST_F(SettingsStoreTest, LongValueIsCutToItsFirst2047Characters) {
    // The 36-character pattern is added 84 times, reaching 3024 characters, and is then cut to
    // exactly 3000.
    std::string value;
    while (value.size() < 3000) value += "0123456789abcdefghijklmnopqrstuvwxyz";
    value.resize(3000);
    WriteIni({"[Spacegauge1]", "DockletCaption=" + value});
    InitAndCreate();
    // Of the 3000 characters, only characters 0 to 2046 reach the caption.
    EXPECT_EQ(DrawnCaption(), value.substr(0, 2047));
}

TEST_F(SettingsStoreTest, DoubleExclamationMarksInTheCommandBecomeQuotes) {
    const std::string recorder = ToUtf8(ReferenceHost::HostFolder()) + "click_recorder.exe";
    const std::string log = ToUtf8(ReferenceHost::HostFolder()) + "click_recorder.log";
    // A log left by an earlier run is removed first, so a log found below can only come from this
    // click.
    DeleteFileA(log.c_str());
    RemoveAfterTest(log);
    // The text between the two !! pairs is the program; the rest, "a b" in quotes and c, must
    // reach it as two arguments.
    WriteIni({"[Spacegauge1]", "Command=!!" + recorder + "!! \"a b\" c"});
    InitAndCreate();
    ASSERT_TRUE(host().Click(0).ok());

    const RecorderLog written = TakeRecorderLog(ReferenceHost::HostFolder());
    // written is false when no log appeared, that is, when the program never started.
    ASSERT_TRUE(written.written) << "the command did not start the recorder";
    EXPECT_EQ(written.args, (std::vector<std::string>{"a b", "c"}));
    EXPECT_TRUE(boxes().Boxes().empty());
}

// A bad value costs only itself: DockletCaption, read after it, still comes from the file.
TEST_F(SettingsStoreTest, BadValueShowsOneBoxPerReadAndCostsNoOtherKey) {
    // Each message quotes the value as written; 2147483648 is one past the largest 32-bit signed
    // integer, and $1FFFFFFFF has nine hex digits, one more than 32 bits hold.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"LabelColor=red", "'red' is not a valid integer value"},
        {"LabelSize=abc", "'abc' is not a valid integer value"},
        {"LabelSize=", "'' is not a valid integer value"},
        {"LabelSize=2147483648", "'2147483648' is not a valid integer value"},
        {"Drive=", "'' is not a valid drive letter"},
        {"Update=60 s", "'60 s' is not a valid integer value"},
        {"Update=12abc", "'12abc' is not a valid integer value"},
        {"OutlineColor=clNoSuchColour", "'clNoSuchColour' is not a valid integer value"},
        {"OutlineColor=$1FFFFFFFF", "'$1FFFFFFFF' is not a valid integer value"},
    };
    InitAndCreate();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A good file is drawn first, so no box is pending when the bad line is read.
        WriteIni({"[Spacegauge1]", "DockletCaption=Before"});
        ASSERT_EQ(DrawnCaption(), "Before");
        ASSERT_TRUE(boxes().Boxes().empty());

        // The bad line comes before DockletCaption, so a caption of After shows that the read went
        // on past it.
        WriteIni({"[Spacegauge1]", c.line, "DockletCaption=After"});
        EXPECT_EQ(DrawnCaption(), "After");
        // The box appears on its own rather than by the end of the draw, so the test waits up to
        // 30 seconds for it.
        ASSERT_TRUE(boxes().WaitFor(1, 30000));
        const auto seen = boxes().Boxes();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, c.message);
        EXPECT_EQ(seen[0].caption, kReaderCaption);
        // Cleared so that the next case counts from zero.
        boxes().Clear();
    }
}

TEST_F(SettingsStoreTest, TheFirstOfSeveralBadValuesIsReportedOnce) {
    WriteIni({"[Spacegauge1]", "LabelColor=red", "LabelSize=abc", "Drive=", "Update=x",
              "DockletCaption=Still read"});
    InitAndCreate();
    // Creation read this file too; clearing here leaves only the boxes raised by the draw below.
    boxes().Clear();
    EXPECT_EQ(DrawnCaption(), "Still read");
    ASSERT_TRUE(boxes().WaitFor(1, 30000));
    const auto seen = boxes().Boxes();
    // Four bad keys give one box, and that box names the first of them, LabelColor.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "'red' is not a valid integer value");
}

TEST_F(SettingsStoreTest, ABadValueKeepsTheDockletsOwnEarlierValueOrItsDefault) {
    const std::string red = SolidPng("spacegauge_store_red.png", kOpaqueRed);
    WriteIni({"[Spacegauge1]", "IconSource=" + red, "LabelColor=clRed", "LabelSize=abc",
              "LabelText=", "DockletCaption=From the file"});
    InitAndCreate();
    // LabelSize=abc makes the read done at creation show one box.
    ASSERT_TRUE(boxes().WaitFor(1, 30000));
    EXPECT_EQ(boxes().Boxes().size(), 1u) << "one box for the read of the creation";
    EXPECT_EQ(IconPixel(), kOpaqueRed) << "the keys around the bad one are read";
    EXPECT_EQ(DrawnCaption(), "From the file");
    // Three reads so far, creation, the draw for IconPixel and the draw for DrawnCaption, each
    // raise one box for the same bad key.
    ASSERT_TRUE(boxes().WaitFor(3, 30000));
    for (const SeenBox& box : boxes().Boxes()) {
        EXPECT_EQ(box.text, "'abc' is not a valid integer value");
        EXPECT_EQ(box.caption, kReaderCaption);
    }

    // Its own earlier value: the colour read before stays when the file's turns bad.
    WriteIni({"[Spacegauge1]", "IconSource=" + red, "LabelColor=clRed", "LabelSize=24",
              "LabelText=WWWW", "DrawOutline=0", "DockletCaption=red"});
    // The label WWWW at size 24 with no outline is drawn in clRed; this image is the reference for
    // the next draw.
    const Pixels before = ReadPixels(host().Draw(1).get());
    WriteIni({"[Spacegauge1]", "IconSource=" + red, "LabelColor=bad", "LabelSize=24",
              "LabelText=WWWW", "DrawOutline=0", "DockletCaption=still red"});
    boxes().Clear();
    // LabelColor is now bad; the new caption proves that this draw read the new file.
    const Pixels after = ReadPixels(host().Draw(1).get());
    EXPECT_EQ(ToUtf8(host().Caption(1)), "still red");
    // Every pixel must match, so the label kept the colour read before instead of falling back to
    // a default.
    EXPECT_EQ(after.argb, before.argb) << "the label kept the colour it had";
    ASSERT_TRUE(boxes().WaitFor(1, 30000));

    WriteIni({"[Spacegauge1]", "IconSource=" + red, "LabelColor=clRed", "LabelSize=24",
              "LabelText=", "DockletCaption=From the file"});
    // Cleared first, so only boxes from the mended file's read could count.
    boxes().Clear();
    EXPECT_EQ(DrawnCaption(), "From the file");
    EXPECT_EQ(IconPixel(), kOpaqueRed);
    EXPECT_TRUE(boxes().Boxes().empty()) << "no box once the file is mended";
}

TEST_F(SettingsStoreTest, TextsAreReadInTheSystemsCodePageWhateverTheThreads) {
    const ForeignLocale foreign = LocaleUnlikeTheSystems();
    const ThreadLocaleScope locale(foreign.locale);
    // Unless the thread uses a different code page, the test could not tell which code page the
    // reader used.
    ASSERT_NE(ThreadCodePage(), GetACP()) << "cannot run the thread in another code page";
    const std::wstring caption = SystemTextThreadWouldMisread();
    // The caption is stored as bytes in the system code page, which the thread's own code page
    // would decode to other characters.
    WriteIni({"[Spacegauge1]", "DockletCaption=" + InSystemCodePage(caption)});
    InitAndCreate();
    host().Draw(1);
    // Compared as wide text, so any misread character fails the check.
    EXPECT_EQ(host().Caption(1), caption);
}

TEST_F(SettingsStoreTest, AcceptedAndLenientValuesNeverShowABox) {
    const char* const lines[] = {
        // Lenient keys fall back to their defaults in silence.
        "OutlineWidth=abc", "OutlineWidth=", "OutlineWidth=0x10",
        "HorizontalPos=", "HorizontalPos=left", "VerticalPos=9999999999", "DrawOutline=yes",
        "DrawOutline=",
        // Strict keys in every accepted form.
        "LabelColor=CLRED", "LabelColor=255", "LabelColor=clBtnFace", "OutlineColor=$00123456",
        "OutlineColor=-1", "LabelSize=$18", "LabelSize=x18", "LabelSize=-2147483648",
        "LabelSize=+7", "Update=0", "Update=-5", "Update=0X3c", "Update=$FFFFFFFF", "Drive=D:\\"};
    InitAndCreate();
    int n = 0;
    for (const char* line : lines) {
        // A new caption for each line shows that each draw read the file anew rather than keeping
        // the caption it had.
        const std::string caption = "Read " + std::to_string(++n);
        WriteIni({"[Spacegauge1]", line, "DockletCaption=" + caption});
        EXPECT_EQ(DrawnCaption(), caption) << line;
    }
    // Boxes from all 22 lines are checked together at the end.
    EXPECT_TRUE(boxes().Boxes().empty());
}

class SettingsStoreVolumeTest : public SettingsStoreTest {
  protected:
    void SetUp() override {
        const char* letter = std::getenv("SPACEGAUGE_TEST_VOLUME");
        // An unset or empty variable skips every test of this class.
        if (!letter || !*letter) GTEST_SKIP() << "SPACEGAUGE_TEST_VOLUME is not set";
        // Only the first character is kept as the drive letter.
        letter_ = letter[0];
        SettingsStoreTest::SetUp();
        // 14 GB with 2.5 GB free; other tests may have left other figures on the volume.
        std::ofstream figures(std::string(1, letter_) + ":\\figures",
                              std::ios::binary | std::ios::trunc);
        // Total then free, in bytes: 15032385536 is 14 x 2^30 and 2684354560 is 2.5 x 2^30; trunc
        // makes these two numbers replace whatever the file held.
        figures << "15032385536 2684354560";
        figures.close();
        // The stream is checked after close, so a failed write or flush is caught too.
        ASSERT_TRUE(figures) << "cannot set the figures of the test volume";
    }

    // Set before the base set-up runs; it stays 0 only when the test is skipped.
    char letter_ = 0;
};

TEST_F(SettingsStoreVolumeTest, DriveIsTheFirstCharacterInEitherCase) {
    // 14 GiB total and 2.5 GiB free from the figures file, joined by a slash and written with the
    // separator DecimalSeparator returns, for example 14/2.5.
    const std::string expected = std::string("14/2") + spacegauge::DecimalSeparator() + "5";
    const char lower = char(std::tolower(static_cast<unsigned char>(letter_)));
    const char upper = char(std::toupper(static_cast<unsigned char>(letter_)));
    InitAndCreate();
    // Upper case, lower case and a full root all name the same volume and must give the same
    // caption.
    for (const std::string drive :
         {std::string(1, upper), std::string(1, lower), std::string(1, upper) + ":\\"}) {
        WriteIni({"[Spacegauge1]", "Drive=" + drive, "DockletCaption=$tgb/$rgb."});
        EXPECT_EQ(DrawnCaption(), expected) << drive;
    }
    EXPECT_TRUE(boxes().Boxes().empty());
}

}  // namespace
}  // namespace refhost
