#pragma once
// A game on a 1280 x 720 window with every kind of entity a save slot describes, made by real script
// lines, and the slot's files read back. The writer's tests check the file against the scene; a round
// trip through the loader can save this same scene, load it and compare.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>

#include "80.Obj/Sprite/NSprite.h"
#include "98.Managers/GameStateMgr/GameStateMgr.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "unit/MediaFixture.h"
#include "unit/TextScriptFixture.h"

namespace kst::test {

constexpr unsigned kSaveWindowWidth = 1280;
constexpr unsigned kSaveWindowHeight = 720;
inline const sf::Color kUp(200, 40, 40);
inline const sf::Color kMenu(250, 0, 250);

// Every kind on stage: a background, a mirrored character with a shader and a parent, a text box with
// ruby, a skin and a wait icon, the backlog's box with its scrollbar, buttons of the save, load, text-progress and script types (the last with
// a label), a trackbar, music at 60 % (played at half that), a sound effect, a background voice, a movie, a moved camera, a
// mouse cursor, a macro, key and mouse triggers, an animation, a looping tween and 200 datavars. The last
// line is text, so the main parser stops on it with the box typing.
inline std::wstring fullSceneScript() {
    std::wstring script = lines({
        L"cameraReset",
        L"bg sky sky.png",
        L"cg hero hero.png 100 80 3",
        L"inverse hero left.right",
        L"shaderEffect hero tint.frag 500 0.5 abc",
        L"parentChild sky hero",
        L"textbox msg 140 500 10 1000 200 ipag.ttf 32",
        L"textboxSkin msg skin.png 130 490 150%",
        L"textWaitIcon msg icon.png",
        L"useTextbox msg",
        L"textbox logbox 140 60 20 1000 396 ipag.ttf 24",
        L"backlogConfig logbox ball.png 1160 60 396 icon.png",
        L"button saveBtn up.png over.png down.png 100 300 10 save 1",
        L"button loadBtn up.png over.png down.png 250 300 10 load 2",
        L"button progBtn up.png over.png down.png 400 300 10 textProgress 1",
        L"button pick up.png over.png down.png 550 300 10 var picked = 1",
        L"btnText pick ipag.ttf 20 \"Pick\"",
        L"onBtnTouch pick var touched = 1",
        L"datavar musicVol = 60",
        L"trackbar vol 440 420 10 400 musicVol 0 100 ball.png",
        L"var qv_sysBgmVolume = 50",
        L"bgm theme.wav repeat",
        L"volume sysBGM 60% 0",
        L"soundEffect chime chime.wav",
        L"bgvoice crowd crowd.wav crowdVolume villain",
        L"movie clip clip.mkv 700 40 4 64 48 repeat",
        L"move camera 60 0",
        L"mouseCursor cursor.png",
        L"macro \"^show \" \"bg \"",
        L"macro \"^hide \" \"remove \"",
        L"keyTrigger enter continueRead",
        L"keyTrigger space continueRead",
        L"keyTrigger l.click continueRead",
        L"animation blink 1 hero.png 100 sky.png 100",
        L"loop 1 rotate sky 0 100000",
        L"var scratch = 1",
        L"globalvar shared = 2",
    });
    for (int i = 0; i < 200; ++i) {
        script += L"datavar d" + std::to_wstring(i) + L" = " + std::to_wstring(i * 3) + L"\n";
    }
    script += L"\"[漢字]<かんじ>を読む。\n";
    return script;
}

// On top of the text fixture (IPA Gothic in Fonts/, a backlog): the window, the pools and the media.
class SaveSceneTest : public TextScriptTest {
protected:
    void SetUp() override {
        TextScriptTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Core::pRenderWindow = std::make_unique<sf::RenderWindow>(
            sf::VideoMode(kSaveWindowWidth, kSaveWindowHeight), "kestrin save test");
        Core::texturePool = std::make_unique<ResourcePool<Texture>>();
        Core::Entities()->mouseCursor =
            std::make_shared<NSprite>(NType::SYS_MOUSE_CURSOR, L"__sysMouseCursor", -1);
        makeMedia();
    }
    void TearDown() override {
        CObjMgr::GetInstance()->RemoveEntities();
        CObjMgr::CloseInstance();
        Core::texturePool.reset();
        Core::pRenderWindow.reset();
        TextScriptTest::TearDown();
    }
    Localisation localisation() const override {
        Localisation words = TextScriptTest::localisation();
        for (const char* option : {"repeat", "none", "up.down", "left.right", "movieFin"}) {
            words.options[option] = option;
        }
        words.types = {{"all", "all"}, {"cg", "cg"}, {"bgm", "bgm"}, {"sfx", "sfx"}, {"camera", "camera"}};
        return words;
    }

    void picture(const std::string& name, unsigned width, unsigned height, sf::Color colour) const {
        std::filesystem::create_directories(path("Images"));
        sf::Image image;
        image.create(width, height, colour);
        ASSERT_TRUE(image.saveToFile(path("Images/" + name).string()));
    }
    void makeMedia() const {
        picture("sky.png", 32, 24, sf::Color(0, 0, 255));
        picture("hero.png", 40, 30, sf::Color(255, 0, 0));
        picture("skin.png", 100, 40, sf::Color(30, 30, 30));
        picture("icon.png", 16, 16, sf::Color::White);
        picture("up.png", 120, 40, kUp);
        picture("over.png", 120, 40, sf::Color(40, 200, 40));
        picture("down.png", 120, 40, sf::Color(40, 40, 200));
        picture("ball.png", 20, 20, sf::Color::Yellow);
        picture("cursor.png", 8, 8, sf::Color::Cyan);
        picture("menu.png", 200, 100, kMenu);
        writeFile("Shaders/tint.frag", "uniform float var0;\nuniform sampler2D texture;\n"
                                       "void main() { gl_FragColor = vec4(var0, 0.0, 1.0 - var0, 1.0); }\n");
        ASSERT_TRUE(writeTone(path("BGM/theme.wav"), 3.0));
        // Long enough that no sound ends and goes before a slow machine has saved.
        ASSERT_TRUE(writeTone(path("SFX/chime.wav"), 20.0));
        ASSERT_TRUE(writeTone(path("Voices/crowd.wav"), 1.0));
        ASSERT_TRUE(writeTone(path("Voices/hero_001.wav"), 20.0));
        ASSERT_TRUE(runFfmpeg("-f lavfi -i color=red:s=64x48:r=25:d=1 -c:v mpeg4 -q:v 2", path("Movies/clip.mkv")));
    }

    // The scene above, read to its text line, and one update so that the volume tween has applied.
    void buildFullScene() {
        run(fullSceneScript());
        CObjMgr::GetInstance()->UpdateEntities();
    }

    static std::wstring stem(int slot) { return L"SaveData/saveslot" + std::to_wstring(slot); }
    static void save(int slot, int width = 128, int height = 72) {
        GameStateMgr::saveSaveData(stem(slot), width, height);
    }
    std::filesystem::path slotPath(int slot, const char* extension) const {
        return path("SaveData/saveslot" + std::to_string(slot) + extension);
    }
    std::string slotText(int slot) const {
        std::ifstream file(slotPath(slot, ".xml"), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // The five top-level elements parse as fragments of one document.
    pugi::xml_document slotDocument(int slot) const {
        pugi::xml_document document;
        const std::string text = slotText(slot);
        EXPECT_TRUE(document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_fragment))
            << "slot " << slot;
        return document;
    }
    sf::Image thumbnail(int slot) const {
        sf::Image image;
        EXPECT_TRUE(image.loadFromFile(slotPath(slot, ".png").string())) << "slot " << slot;
        return image;
    }
    static pugi::xml_node entityNamed(const pugi::xml_document& document, const char* name) {
        return document.child("Entities").find_node([name](pugi::xml_node node) {
            return std::string(node.name()) == "entity" && std::string(node.attribute("name").value()) == name;
        });
    }
};

} // namespace kst::test
