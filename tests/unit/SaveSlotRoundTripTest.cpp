// A save slot through the writer and the reader: the full scene saved, loaded and saved again gives the
// same file but its date, and the loaded scene shows the same picture.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include <SFML/Graphics/Texture.hpp>

#include "80.Obj/Text/NTextbox.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "unit/SaveSceneFixture.h"

using namespace kst;
using namespace kst::test;

namespace {

class SaveSlotRoundTripTest : public SaveSceneTest {
protected:
    // The scene as the window shows it, without the parts that move by themselves between two frames:
    // the movie plays on, the sky turns in its loop, and the cursor picture follows a pointer that other
    // tests on the same display may move. Both files are written before a capture, so hiding them here
    // changes nothing that is compared.
    static sf::Image stillFrame() {
        Core::SysVars()->mouseCursorImage.push(L"");
        for (const wchar_t* moving : {L"clip", L"sky"}) {
            if (auto entity = CmdHandlers::getEntityWithName(moving)) {
                entity->clearTweens();
                entity->setColor(sf::Color(255, 255, 255, 0));
            }
        }
        Core::pRenderWindow->clear(sf::Color(20, 20, 20));
        CObjMgr::GetInstance()->DrawEntities();
        sf::Texture copy;
        copy.create(kSaveWindowWidth, kSaveWindowHeight);
        copy.update(*Core::pRenderWindow);
        return copy.copyToImage();
    }
    static void showWholeText() {
        if (auto box = std::dynamic_pointer_cast<NTextbox>(CmdHandlers::getEntityWithName(L"msg"))) {
            box->finishFlow();
        }
    }
    std::string withoutDate(int slot) const {
        return std::regex_replace(slotText(slot), std::regex("saveDate=\"[^\"]*\""), "saveDate=\"\"");
    }
};

TEST_F(SaveSlotRoundTripTest, SaveLoadAndSaveAgainGiveTheSameFileButTheDateAndTheSamePicture) {
    writeScript("main.txt", fullSceneScript());
    buildFullScene();
    save(1);
    showWholeText();
    const sf::Image before = stillFrame();

    GameStateMgr::loadSaveData(stem(1));
    ASSERT_EQ(ParserMgr::GetInstance()->MainParser()->getScriptName(), L"main.txt");
    CObjMgr::GetInstance()->UpdateEntities();
    save(2);
    const std::string first = withoutDate(1);
    ASSERT_GT(first.size(), 10000u);
    EXPECT_EQ(first, withoutDate(2));

    const sf::Image after = stillFrame();
    int differing = 0;
    for (unsigned y = 0; y < kSaveWindowHeight; ++y) {
        for (unsigned x = 0; x < kSaveWindowWidth; ++x) {
            differing += before.getPixel(x, y) != after.getPixel(x, y);
        }
    }
    EXPECT_EQ(differing, 0);
}

} // namespace
