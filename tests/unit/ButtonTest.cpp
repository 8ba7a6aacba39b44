// Buttons made by script lines in a game folder whose pictures the test makes; the pointer is put on the
// test window of the display, and the input manager's hit tests and reactions run as the frame loop runs
// them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <SFML/Window/Mouse.hpp>

#include "80.Obj/Button/NButton.h"
#include "80.Obj/Button/SaveSlotThumbnails.h"
#include "80.Obj/Text/NTextbox.h"
#include "Resources/Font.h"
#include "98.Managers/InputMgr/InputMgr.h"
#include "Resources/Texture.h"
#include "unit/PictureSceneFixture.h"
#include "unit/ScriptTestSupport.h"

using namespace kst;
using namespace kst::test;

namespace {

using Lines = std::vector<std::wstring>;

class ButtonTest : public PictureSceneTest {
protected:
    void SetUp() override {
        PictureSceneTest::SetUp();
        // In game mode without an application window's focus rules: the pointer is all that decides.
        // Away from the corner where the window tests click, so that no click of theirs lands here.
        Core::pRenderWindow->setPosition(sf::Vector2i(900, 700));
        Core::CoreVars()->isApplication = false;
        picture("up.png", 40, 20, sf::Color::Red);
        picture("over.png", 40, 20, sf::Color::Green);
        picture("down.png", 40, 20, sf::Color::Blue);
        picture("other.png", 40, 20, sf::Color::Yellow);
        // Thumbnails are held by a shared instance, so what an earlier test loaded is dropped
        // here, and again in TearDown, before it can answer for a slot of another test.
        SaveSlotThumbnails::CloseInstance();
        onCommand(L"soundEffect", [this](const CommandCall& call) {
            // Recorded instead of played. The handler captures this fixture, so it must not be
            // called once the test object is gone.
            sounds.push_back(NHelper::joinTokens(call.tokens));
            return CommandResult::None();
        });
        // The button lines' own effects: what they ran is what the test reads.
        for (const auto* command : {L"bg", L"save", L"load"}) {
            onCommand(command, [](const CommandCall&) { return CommandResult::None(); });
        }
    }
    void TearDown() override {
        SaveSlotThumbnails::CloseInstance();
        PictureSceneTest::TearDown();
    }
    Localisation localisation() const override {
        // Starts from empty words, so the option words are exactly these three. The script word
        // for noCamera is nocam, which the button lines below therefore use.
        Localisation words;
        words.options["ignoreTrans"] = "ignoreTrans";
        words.options["noCamera"] = "nocam";
        words.options["none"] = "none";
        return words;
    }

    static std::shared_ptr<NButton> button(const std::wstring& name) {
        auto entity = CmdHandlers::getEntityWithName(name);
        return entity ? std::dynamic_pointer_cast<NButton>(entity) : nullptr;
    }
    static std::wstring shown(const std::wstring& name) {
        auto found = button(name);
        const Texture* image = found ? found->getDisplayImage() : nullptr;
        return image ? image->getFilename() : L"(nothing)";
    }
    // The input manager reacts as to an event with the pointer on the window's pixel. (The display's one
    // pointer is shared by tests that run at the same time, so it is handed over rather than warped.)
    static bool pointerEvent(int x, int y, int kind) {
        // The hit test works in view coordinates, so the window pixel is converted first; with a
        // scaled or moved view the two differ.
        const sf::Vector2f point = Core::pRenderWindow->mapPixelToCoords(sf::Vector2i(x, y));
        return InputMgr::GetInstance()->UpdateUIEntitiesAt(kind, point);
    }
    // The line-function step of the next frame; returns the commands that ran in it.
    Lines nextFrame() {
        // Dropped first so that the result holds this frame's commands and not those of the script
        // that made the buttons. Sound commands are left out below, as sounds holds them already.
        calls.clear();
        Core::RunLineFunctions();
        Lines ran;
        for (const auto& call : calls) {
            if (call.command != L"soundEffect") {
                ran.push_back(NHelper::joinTokens(call.tokens));
            }
        }
        return ran;
    }

    Lines sounds;
};

struct LineCase {
    const char* what;
    std::vector<const wchar_t*> script;
    bool made;
    std::wstring image; // shown by "b"
    ButtonType type;
    bool ignoreTrans;
    bool inCamera;
};

TEST_F(ButtonTest, ButtonLinesMakeOrRefuseButtons) {
    // A name, three images and a position make a button; two images are enough once btnBasicRes
    // has set defaults. A missing name, no image at all or a fourth image is refused. Options are
    // read in the order ignoreTrans, nocam, type, and the first word that does not fit begins the
    // type: after nocam, ignoreTrans is taken for a script line. A failed renewal has to leave the
    // first line's other.png and none type untouched, and a name held by a picture is not taken
    // over.
    const std::vector<LineCase> cases = {
        {"three images", {L"button b up.png over.png down.png 10 20 1"}, true, L"up.png", BTN_TYPE_NONE, false, true},
        {"two images take the default clicked image",
         {L"btnBasicRes other.png other.png other.png", L"button b up.png over.png 10 20 1"}, true, L"up.png",
         BTN_TYPE_NONE, false, true},
        {"no image and no defaults", {L"button b 10 20 1"}, false, L"(nothing)", BTN_TYPE_NONE, false, true},
        {"position index 1", {L"button 10 20 1"}, false, L"(nothing)", BTN_TYPE_NONE, false, true},
        {"four image names", {L"button b up.png over.png down.png up.png 10 20 1"}, false, L"(nothing)",
         BTN_TYPE_NONE, false, true},
        {"options in order, then the type",
         {L"button b up.png over.png down.png 10 20 1 ignoreTrans nocam save 3"}, true, L"up.png",
         BTN_TYPE_SAVE, true, false},
        {"options out of order: ignoreTrans becomes the type",
         {L"button b up.png over.png down.png 10 20 1 nocam ignoreTrans"}, true, L"up.png", BTN_TYPE_SCRIPT,
         false, false},
        {"save without a slot", {L"button b up.png over.png down.png 10 20 1 save"}, false, L"(nothing)",
         BTN_TYPE_NONE, false, true},
        {"the none type", {L"button b up.png over.png down.png 10 20 1 none"}, true, L"up.png", BTN_TYPE_NONE,
         false, true},
        {"a script line as type", {L"button b up.png over.png down.png 10 20 1 bg x.png 1"}, true, L"up.png",
         BTN_TYPE_SCRIPT, false, true},
        {"a renewal that fails keeps the button as it was",
         {L"button b other.png over.png down.png 10 20 1 none", L"button b missing.png over.png down.png 10 20 1 save 3"},
         true, L"other.png", BTN_TYPE_NONE, false, true},
        {"the name of a picture", {L"cg b hero.png 0 0 1", L"button b up.png over.png down.png 10 20 1"}, false,
         L"(nothing)", BTN_TYPE_NONE, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the name b and one sets defaults with btnBasicRes, so each starts from a
        // fresh state; the game mode and isApplication are set again after that.
        Core::InitPreviewNovelState();
        gameMode();
        Core::CoreVars()->isApplication = false;
        Lines script(c.script.begin(), c.script.end());
        std::wstring text;
        for (const auto& line : script) {
            text += line + L"\n";
        }
        run(text);
        auto made = button(L"b");
        EXPECT_EQ(made != nullptr, c.made);
        EXPECT_EQ(shown(L"b"), c.image);
        if (made) {
            EXPECT_EQ(made->getButtonType(), c.type);
            EXPECT_EQ(made->ignoresTransparent(), c.ignoreTrans);
            EXPECT_EQ(made->isInCamera(), c.inCamera);
        }
    }
}

TEST_F(ButtonTest, AButtonsTopLeftCornerStandsAtItsPosition) {
    run(lines({L"button b up.png over.png down.png 100 50 1"}));
    // A 40 by 20 picture at 100, 50 covers x 100 to 139 and y 50 to 69. Its last pixel is
    // therefore 139, 69, while x 99 and y 70 already lie outside.
    expectPixels(drawnFrame(), {{"top-left", 100, 50, sf::Color::Red},
                                {"bottom-right", 139, 69, sf::Color::Red},
                                {"left of it", 99, 55, kBackdrop},
                                {"below it", 110, 70, kBackdrop}});
}

TEST_F(ButtonTest, HoverClickHoverLeave) {
    test::LogFile log;
    run(lines({L"btnBasicRes up.png over.png down.png over.wav click.wav",
               L"button b up.png over.png down.png 100 50 1 bg clicked.png 1",
               L"onBtnTouch b bg touched.png 1", L"onBtnNotTouch b bg left.png 1"}));
    struct Step {
        const char* what;
        int x, y, kind;
        bool handled;
        std::wstring image;
        Lines sounds;
        Lines ran;
    };
    // Each step starts from the state the one before it left, so their order matters. Moving
    // within a clicked button changes nothing: down.png stays and no sound repeats. Leaving runs
    // the onBtnNotTouch line once, on the change to untouched, and a second move outside finds no
    // change to react to.
    const std::vector<Step> steps = {
        {"hover", 110, 55, InputMgr::UI_MOVE, true, L"over.png", {L"sound qv_b_touchedSound over.wav"},
         {L"bg touched.png 1"}},
        {"click", 110, 55, InputMgr::UI_LEFT_PRESS, true, L"down.png", {L"sound qv_b_clickedSound click.wav"},
         {L"bg clicked.png 1"}},
        {"hover while clicked", 112, 56, InputMgr::UI_MOVE, true, L"down.png", {}, {}},
        {"leave", 10, 10, InputMgr::UI_MOVE, false, L"up.png", {}, {L"bg left.png 1"}},
        {"leave again", 12, 12, InputMgr::UI_MOVE, false, L"up.png", {}, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        sounds.clear();
        EXPECT_EQ(pointerEvent(step.x, step.y, step.kind), step.handled);
        EXPECT_EQ(shown(L"b"), step.image);
        // Checked before nextFrame, since a sound is sent during the pointer event itself, while
        // the bg lines wait for the line functions of the next frame.
        EXPECT_EQ(sounds, step.sounds);
        EXPECT_EQ(nextFrame(), step.ran);
    }
    const std::string text = log.contents();
    EXPECT_NE(text.find("NButton::TRIGGER_PARSE_EXEC (onTouch) \n"), std::string::npos);
    EXPECT_NE(text.find("NButton::TRIGGER_PARSE_EXEC (onClick) \n"), std::string::npos);
    EXPECT_NE(text.find("NButton::TRIGGER_PARSE_EXEC (onNotTouch) \n"), std::string::npos);
    EXPECT_NE(text.find("button click. name:b \n"), std::string::npos);
}

TEST_F(ButtonTest, NoSoundIsPlayedForAnEmptyOrNoneSound) {
    run(lines({L"btnBasicRes up.png over.png down.png none", L"button b up.png over.png down.png 100 50 1"}));
    pointerEvent(110, 55, InputMgr::UI_MOVE);
    pointerEvent(110, 55, InputMgr::UI_LEFT_PRESS);
    EXPECT_EQ(sounds, Lines{}) << "neither the \"none\" touched sound nor the missing clicked sound plays";
}

TEST_F(ButtonTest, OnlyALeftClickOnAButtonEndsTheWaitForASelection) {
    struct Case {
        const char* what;
        const wchar_t* command;
        int kind;
        bool released;
    };
    const std::vector<Case> cases = {
        {"button, left", L"button", InputMgr::UI_LEFT_PRESS, true},
        {"button, right", L"button", InputMgr::UI_RIGHT_PRESS, false},
        {"sysButton, left", L"sysButton", InputMgr::UI_LEFT_PRESS, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Core::InitPreviewNovelState();
        gameMode();
        Core::CoreVars()->isApplication = false;
        auto main = run(std::wstring(c.command) + L" b up.png over.png down.png 100 50 1\n");
        main->setParserStateDirect(ParserState::WAIT_BTNSEL);
        EXPECT_TRUE(pointerEvent(110, 55, c.kind)) << "the press is handled either way";
        nextFrame();
        // Both the button and the command count: a right press on a button and a left press on a
        // sysButton are handled, yet leave the wait in place.
        EXPECT_EQ(main->getParserState(), c.released ? ParserState::PARSE_CONT : ParserState::WAIT_BTNSEL);
    }
}

TEST_F(ButtonTest, TogglesShowThemselvesSelectedWhileTheSettingHasTheirNumber) {
    run(lines({L"button auto up.png over.png down.png 0 0 1 textProgress 1",
               L"button skip up.png over.png down.png 50 0 1 textSkipMode 2",
               L"button voice up.png over.png down.png 100 0 1 voicePlayType 1",
               L"button window up.png over.png down.png 150 0 1 screen 1"}));
    // The number at the end of a button line is compared with its setting: textProgress 1 and
    // screen 1 match and show down.png, while textSkipMode 2 against 1 and voicePlayType 1 against
    // 0 do not.
    sysVars().TextReadMethod = 1;
    sysVars().textSkipMethod = 1;
    sysVars().voicePlayType = 0;
    Core::CoreVars()->windowMode = 1;
    for (const auto* name : {L"auto", L"skip", L"voice", L"window"}) {
        button(name)->Update();
    }
    EXPECT_EQ(shown(L"auto"), L"down.png");
    EXPECT_EQ(shown(L"skip"), L"up.png");
    EXPECT_EQ(shown(L"voice"), L"up.png");
    EXPECT_EQ(shown(L"window"), L"down.png");
    sysVars().TextReadMethod = 0;
    button(L"auto")->Update();
    EXPECT_EQ(shown(L"auto"), L"up.png");
}

TEST_F(ButtonTest, OnlyButtonsOfTheActivePrefixReact) {
    run(lines({L"button menu_start up.png over.png down.png 0 0 1", L"button option1 up.png over.png down.png 100 0 1",
               L"btnsOnlyActive menu_"}));
    EXPECT_TRUE(pointerEvent(10, 5, InputMgr::UI_MOVE));
    EXPECT_FALSE(pointerEvent(110, 5, InputMgr::UI_MOVE));
    // The prefix menu_ fits menu_start and not option1, so a pointer over the latter is neither
    // handled nor noted in its state.
    EXPECT_EQ(button(L"option1")->getState(), BTN_UNTOUCHED);
    run(lines({L"btnsAllActive"}));
    EXPECT_TRUE(pointerEvent(110, 5, InputMgr::UI_MOVE));
    EXPECT_EQ(button(L"option1")->getState(), BTN_TOUCHED);
}

TEST_F(ButtonTest, ATransparentPixelOfAnIgnoreTransButtonIsNoHit) {
    sf::Image half;
    half.create(40, 20, sf::Color::Red);
    // Columns 0 to 19 become transparent and 20 to 39 stay red. With the button at x 100, the
    // pointer at 105 meets column 5 and at 130 column 30.
    for (unsigned x = 0; x < 20; ++x) {
        for (unsigned y = 0; y < 20; ++y) {
            half.setPixel(x, y, sf::Color::Transparent);
        }
    }
    ASSERT_TRUE(half.saveToFile(path("Images/half.png").string()));
    run(lines({L"button b half.png half.png half.png 100 50 1 ignoreTrans bg clicked.png 1"}));
    EXPECT_FALSE(pointerEvent(105, 55, InputMgr::UI_LEFT_PRESS)) << "the transparent half is not hit";
    // The empty frame shows that the press was not just reported as unhandled but started no
    // command either.
    EXPECT_EQ(nextFrame(), Lines{});
    EXPECT_TRUE(pointerEvent(130, 55, InputMgr::UI_LEFT_PRESS)) << "the opaque half";
    EXPECT_EQ(nextFrame(), Lines{L"bg clicked.png 1"});
}

TEST_F(ButtonTest, TheHitTestFollowsTheCameraAsTheButtonIsDrawn) {
    run(lines({L"cameraReset", L"button b up.png over.png down.png 100 50 1",
               L"button fixed up.png over.png down.png 200 150 1 nocam"}));
    // The camera offset is added to the drawn position: 100 + 50 = 150 and 50 + 30 = 80, so 155,
    // 85 lies five pixels inside b. The hit test has to add the same offset, or the player would
    // have to click beside the picture. The button fixed ignores it and is hit at 205, 155; moved
    // along, it would begin at 250, 180.
    Core::Entities()->pCamera->getCurActiveEntity()->move(50, 30);
    expectPixels(drawnFrame(), {{"drawn moved by the camera", 155, 85, sf::Color::Red}});
    EXPECT_TRUE(pointerEvent(155, 85, InputMgr::UI_MOVE));
    EXPECT_EQ(button(L"b")->getState(), BTN_TOUCHED);
    EXPECT_EQ(button(L"fixed")->getState(), BTN_UNTOUCHED);
    EXPECT_TRUE(pointerEvent(205, 155, InputMgr::UI_MOVE)) << "a button out of camera stays where it is";
    EXPECT_EQ(button(L"b")->getState(), BTN_UNTOUCHED);
}

TEST_F(ButtonTest, AQuotedLabelIsCentredOnTheButtonAndAnUnquotedOneIsNotAttached) {
    const std::filesystem::path font = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    if (!std::filesystem::exists(font)) {
        GTEST_SKIP() << "IPA Gothic is not installed";
    }
    std::filesystem::create_directories(path("Fonts"));
    std::filesystem::copy_file(font, path("Fonts/ipag.ttf"));
    Core::fontPool = std::make_unique<ResourcePool<Font>>();
    picture("wide.png", 200, 60, sf::Color::Red);
    run(lines({L"button b wide.png wide.png wide.png 50 100 1", L"btnText b ipag.ttf 20 \"Go\"",
               L"button plain up.png over.png down.png 0 0 1", L"btnText plain ipag.ttf 20 Go"}));
    auto label = button(L"b")->getCurActiveEntity()->label;
    ASSERT_NE(label, nullptr);
    // The letters are drawn in the button's colour (white) over its red picture: their box is centred.
    const sf::Image frame = drawnFrame();
    // The limits start inverted, so the first matching pixel sets all four. With no match, left
    // stays kWidth and right 0, and the assertion after the loop fails.
    unsigned left = kWidth, right = 0, top = kHeight, bottom = 0;
    for (unsigned y = 100; y < 160; ++y) {
        for (unsigned x = 50; x < 250; ++x) {
            const sf::Color pixel = frame.getPixel(x, y);
            // White has high green and blue and the red picture has neither, so these two channels
            // tell letters from button; the threshold drops the faint pixels at the edges of the
            // letters.
            if (pixel.g > 128 && pixel.b > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_LT(left, right) << "the label is drawn on the button";
    // The picture covers x 50 to 249 and y 100 to 159, so its middle is about 150, 130. The
    // tolerance leaves room for letters that do not fill their box evenly.
    EXPECT_NEAR((left + right) / 2.0, 150.0, 3.0);
    EXPECT_NEAR((top + bottom) / 2.0, 130.0, 4.0);
    EXPECT_EQ(button(L"plain")->getCurActiveEntity()->label, nullptr);
    Core::fontPool.reset();
}

// Shown beside a voiced line of the shown backlog, it reacts and replays (BacklogPartsTest); without one
// it is not there for the player.
TEST_F(ButtonTest, ABacklogVoiceButtonWithoutAVoicedLineOfTheShownBacklogIsNotThere) {
    run(lines({L"button replay up.png over.png down.png 100 50 1 backlogVoiceReplay 2"}));
    EXPECT_EQ(button(L"replay")->getButtonType(), BTN_TYPE_BACKLOG_VOICE_REPLAY);
    EXPECT_EQ(button(L"replay")->getBacklogLineIndex(), 2);
    // No text has been recorded, so index 2 has no voiced line in either state; showing the
    // backlog is not enough to have the button drawn or hit.
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "backlog shown" : "backlog hidden");
        sysVars().backlogShown.push(shown);
        EXPECT_FALSE(pointerEvent(110, 55, InputMgr::UI_MOVE));
        EXPECT_FALSE(pointerEvent(110, 55, InputMgr::UI_LEFT_PRESS));
        expectPixels(drawnFrame(), {{"not drawn", 110, 55, kBackdrop}});
    }
}

// ---- save and load buttons ----

class SaveSlotButtonTest : public ButtonTest {
protected:
    // A slot is a pair of files with the same number, the thumbnail and the xml. The thumbnail has
    // the size of the button images, so it covers the pixel that shownColour reads.
    void writeSlot(int slot, sf::Color colour) {
        std::filesystem::create_directories(path("SaveData"));
        sf::Image thumbnail;
        thumbnail.create(40, 20, colour);
        ASSERT_TRUE(thumbnail.saveToFile(path("SaveData/saveslot" + std::to_string(slot) + ".png").string()));
        writeFile("SaveData/saveslot" + std::to_string(slot) + ".xml", "<Info/>");
    }
    void removeSlot(int slot) {
        std::filesystem::remove(path("SaveData/saveslot" + std::to_string(slot) + ".png"));
        std::filesystem::remove(path("SaveData/saveslot" + std::to_string(slot) + ".xml"));
    }
    sf::Color shownColour() { return drawnFrame().getPixel(110, 55); }
};

// The slot on the page is current page * slots per page + slot, 2 * 10 + 3 = 23. Slot 3 exists in
// another colour, so a page left out of the sum would show as cyan. Slot 24 has no files, and its
// button keeps up.png.
TEST_F(SaveSlotButtonTest, ALoadButtonShowsTheThumbnailOfItsSlotOnThePageInEveryState) {
    writeSlot(23, sf::Color::Magenta);
    writeSlot(3, sf::Color::Cyan);
    run(lines({L"var qv_slotPageCur = 2", L"var qv_slotPageMax = 5", L"var qv_slotsPerPage = 10",
               L"button b up.png over.png down.png 100 50 1 load 3",
               L"button empty up.png over.png down.png 100 100 1 load 4"}));
    for (int kind : {InputMgr::UI_MOVE, InputMgr::UI_LEFT_PRESS}) {
        pointerEvent(110, 55, kind);
        button(L"b")->Update();
        EXPECT_EQ(shown(L"b"), L"saveslot23.png") << "kind " << kind;
        EXPECT_EQ(shownColour(), sf::Color::Magenta);
    }
    // The line runs with the number written in it, 3; the page is not folded into the command.
    EXPECT_EQ(nextFrame(), Lines{L"load 3"});
    EXPECT_EQ(shown(L"empty"), L"up.png") << "slot 24 does not exist";
}

TEST_F(SaveSlotButtonTest, ASlotIsReadOnceUntilItChanges) {
    writeSlot(3, sf::Color::Magenta);
    run(lines({L"button b up.png over.png down.png 100 50 1 save 3 160 120"}));
    EXPECT_EQ(shownColour(), sf::Color::Magenta);
    // The files go, yet the picture stays: the thumbnail is kept until saveSlotChanged names the
    // slot. Code that writes or deletes a slot has to make that call, and the next Update then
    // picks up the change, to up.png when the slot is gone and to the new thumbnail when it is
    // back.
    removeSlot(3);
    button(L"b")->Update();
    EXPECT_EQ(shownColour(), sf::Color::Magenta) << "updates open no file";
    CmdHandlers::saveSlotChanged(3);
    button(L"b")->Update();
    EXPECT_EQ(shown(L"b"), L"up.png");
    writeSlot(3, sf::Color::Cyan);
    CmdHandlers::saveSlotChanged(3);
    button(L"b")->Update();
    EXPECT_EQ(shownColour(), sf::Color::Cyan) << "a new save shows its new thumbnail";
}

TEST(SaveSlotIndexTest, PagesCountOnlyWhenAllThreeVariablesAreNumbers) {
    Core::InitPreviewNovelState();
    EXPECT_EQ(CmdHandlers::getSaveSlotIndex(L"3"), 3);
    // -1 marks text that is not a number.
    EXPECT_EQ(CmdHandlers::getSaveSlotIndex(L"x"), -1);
    VariableTable table;
    table[L"qv_slotPageCur"] = {3, 0, L"2"};
    table[L"qv_slotsPerPage"] = {3, 0, L"10"};
    // Two of the three variables are set, so the slot is returned as written, 3. With
    // qv_slotPageMax added below it becomes 2 * 10 + 3 = 23; the maximum itself does not enter the
    // sum.
    Core::SysVars()->variables.push(table);
    EXPECT_EQ(CmdHandlers::getSaveSlotIndex(L"3"), 3) << "no page count";
    table[L"qv_slotPageMax"] = {3, 0, L"5"};
    Core::SysVars()->variables.push(table);
    EXPECT_EQ(CmdHandlers::getSaveSlotIndex(L"3"), 23);
}

} // namespace
