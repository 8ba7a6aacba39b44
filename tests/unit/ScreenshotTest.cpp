// Pictures the commands write: `screenshot` against a real window (the file's name and folder, and the
// drawn frame in it) and `createDummyCG`'s placeholder figure.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "Utility/BackgroundWork.h"
#include "unit/PictureSceneFixture.h"

using namespace kst;
using namespace kst::test;

namespace {

// "ss" and the local time as year, month, day "_" hour, minute, second, two digits each.
std::string localTimeName(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    // The name takes 19 characters ("ss", six digits, "_", six digits, ".png") plus the
    // terminating zero, so 32 leave room to spare.
    char name[32];
    std::strftime(name, sizeof name, "ss%y%m%d_%H%M%S.png", &local);
    return name;
}

class ScreenshotTest : public PictureSceneTest {
protected:
    // The command returns before the picture is encoded.
    static void screenshot() {
        CmdHandlers::ExecuteScreenshot({L"screenshot"});
        // Without this wait a test could look for the file before it is complete and fail by
        // chance.
        BackgroundWork::GetInstance()->waitUntilDone();
    }
    // Counting also checks each entry: one that is no .png, or has "partial" in its path, fails
    // the test. The iterator throws if the folder is missing, so call this only after a screenshot
    // has finished.
    int filesIn(const std::string& folder) const {
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(path(folder))) {
            EXPECT_EQ(entry.path().extension(), ".png");
            EXPECT_EQ(entry.path().string().find("partial"), std::string::npos);
            ++files;
        }
        return files;
    }
};

TEST_F(ScreenshotTest, TheFrameIsWrittenIntoAScreenshotsFolderThatIsCreated) {
    Core::SysVars()->writeDirectory = base() + L"user/";
    run(lines({L"clearRGB 10 200 30", L"cg hero hero.png 100 80 3"}));
    // File names resolve only to the second, and the clock may tick while the command runs. The
    // path is therefore taken before and after it, and a picture under either one counts.
    const std::time_t taken = std::time(nullptr);
    const std::wstring before = CmdHandlers::screenshotPath();
    screenshot();
    const std::wstring after = CmdHandlers::screenshotPath();

    sf::Image image;
    const bool read = image.loadFromFile(NHelper::ws2s(before)) || image.loadFromFile(NHelper::ws2s(after));
    ASSERT_TRUE(read);
    EXPECT_NE(NHelper::ws2s(before).find("user/Screenshots/ss"), std::string::npos);
    // The engine supplied both paths above, so the name is checked once more against this file's
    // own formatting of the time.
    EXPECT_TRUE(std::filesystem::exists(path("user/Screenshots") / localTimeName(taken)) ||
                std::filesystem::exists(path("user/Screenshots") / localTimeName(std::time(nullptr))));
    ASSERT_EQ(image.getSize(), sf::Vector2u(kWidth, kHeight));
    // The character is placed at 100, 80, so 110, 90 lies ten pixels inside it, while 0, 0 shows
    // the cleared background.
    expectPixels(image, {
                            {"the clear colour", 0, 0, sf::Color(10, 200, 30)},
                            {"the character", 110, 90, kHero},
                        });
    // Only the finished file is left behind.
    EXPECT_EQ(filesIn("user/Screenshots"), 1);
}

TEST_F(ScreenshotTest, TheSecondScreenshotOfTheSameSecondReplacesTheFirst) {
    Core::SysVars()->writeDirectory = base() + L"user/";
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A picture left by an earlier attempt would have another name and spoil the count of one
        // below.
        std::filesystem::remove_all(path("user/Screenshots"));
        run(lines({L"clearRGB 200 0 0"}));
        const std::wstring first = CmdHandlers::screenshotPath();
        // Called directly, without waiting, so that the second command can arrive while the first
        // picture is still being written. The later frame has to win all the same.
        CmdHandlers::ExecuteScreenshot({L"screenshot"});
        run(lines({L"clearRGB 0 0 200"}));
        screenshot();
        if (CmdHandlers::screenshotPath() != first) {
            continue; // a new second began between the two
        }
        sf::Image image;
        ASSERT_TRUE(image.loadFromFile(NHelper::ws2s(first)));
        // Blue was cleared only for the second frame, so finding it under the first name proves
        // the replacement.
        EXPECT_EQ(image.getPixel(0, 0), sf::Color(0, 0, 200));
        EXPECT_EQ(filesIn("user/Screenshots"), 1);
        return;
    }
    // Three straddled attempts prove nothing either way, so the test is skipped, not failed.
    GTEST_SKIP() << "every attempt straddled a second";
}

TEST_F(ScreenshotTest, ADummyCGDrawsHeadBodyAndTitleOnATransparentPicture) {
    std::filesystem::create_directories(path("Fonts"));
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", path("Fonts/sans.ttf"));
    CmdHandlers::ExecuteCreateDummyCG(
        {L"createDummyCG", L"dummy", L"sans.ttf", L"400", L"600", L"HERO", L"Heading", L"line one"});
    sf::Image image;
    ASSERT_TRUE(image.loadFromFile(path("Images/dummy.png").string()));
    ASSERT_EQ(image.getSize(), sf::Vector2u(400, 600));
    const sf::Color figure(150, 50, 250);
    // The head is a circle of radius 100 around 200, 100. The point 110, 20 is about 120 away from
    // that centre, outside the circle though inside its bounding square. The body fills columns
    // 100 to 299, half the width of 400.
    expectPixels(image, {
                            {"the head's centre", 200, 100, figure},
                            {"the head's left edge", 101, 100, figure},
                            {"left of the head", 98, 100, sf::Color::Transparent},
                            {"the head is round", 110, 20, sf::Color::Transparent},
                            {"the body's left edge", 100, 400, figure},
                            {"left of the body", 99, 400, sf::Color::Transparent},
                            {"the body's right edge", 299, 400, figure},
                            {"the body", 110, 590, figure},
                            {"top-left corner", 0, 0, sf::Color::Transparent},
                            {"bottom-left corner", 0, 599, sf::Color::Transparent},
                            {"right of the body", 350, 400, sf::Color::Transparent},
                        });
    // Searches the body's columns for one pure white pixel, from row top up to but not including
    // bottom. Blended glyph edges don't count.
    auto whiteIn = [&](unsigned top, unsigned bottom) {
        for (unsigned y = top; y < bottom; ++y) {
            for (unsigned x = 100; x < 300; ++x) {
                if (image.getPixel(x, y) == sf::Color::White) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(whiteIn(220, 250)) << "the title below the head";
    EXPECT_TRUE(whiteIn(270, 300)) << "the first extra line";
    EXPECT_FALSE(whiteIn(340, 600)) << "nothing past the lines";
}

TEST_F(ScreenshotTest, ADummyCGWithABadNameOrSizeIsRefused) {
    for (const TokenList& tokens : std::vector<TokenList>{
             {L"createDummyCG", L"../escape", L"sans.ttf", L"400", L"600", L"T"},
             {L"createDummyCG", L"/abs", L"sans.ttf", L"400", L"600", L"T"},
             {L"createDummyCG", L"flat", L"sans.ttf", L"0", L"600", L"T"},
             {L"createDummyCG", L"huge", L"sans.ttf", L"400", L"99999999", L"T"},
         }) {
        CmdHandlers::ExecuteCreateDummyCG(tokens);
    }
    EXPECT_FALSE(std::filesystem::exists(path("Images/flat.png")));
    EXPECT_FALSE(std::filesystem::exists(path("Images/huge.png")));
    // Taken relative to Images, "../escape" would land one folder up, hence the look in the base
    // folder.
    EXPECT_FALSE(std::filesystem::exists(path("escape.png")));
}

} // namespace
