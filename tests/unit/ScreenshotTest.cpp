// `screenshot` against a real window: the file's name and folder, and that it holds the drawn frame.
#include <gtest/gtest.h>

#include <filesystem>

#include "unit/PictureSceneFixture.h"

using namespace kst;
using namespace kst::test;

namespace {

class ScreenshotTest : public PictureSceneTest {};

TEST_F(ScreenshotTest, TheFrameIsWrittenIntoAScreenshotsFolderThatIsCreated) {
    Core::SysVars()->writeDirectory = base() + L"user/";
    run(lines({L"clearRGB 10 200 30", L"cg hero hero.png 100 80 3"}));
    const std::wstring before = CmdHandlers::screenshotPath();
    CmdHandlers::ExecuteScreenshot({L"screenshot"});
    const std::wstring after = CmdHandlers::screenshotPath();

    sf::Image image;
    const bool read = image.loadFromFile(NHelper::ws2s(before)) || image.loadFromFile(NHelper::ws2s(after));
    ASSERT_TRUE(read);
    EXPECT_NE(NHelper::ws2s(before).find("user/Screenshots/ss"), std::string::npos);
    ASSERT_EQ(image.getSize(), sf::Vector2u(kWidth, kHeight));
    expectPixels(image, {
                            {"the clear colour", 0, 0, sf::Color(10, 200, 30)},
                            {"the character", 110, 90, kHero},
                        });
    // Only the finished file is left behind.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path("user/Screenshots"))) {
        EXPECT_EQ(entry.path().extension(), ".png");
        EXPECT_EQ(entry.path().string().find("partial"), std::string::npos);
        ++files;
    }
    EXPECT_EQ(files, 1);
}

} // namespace
