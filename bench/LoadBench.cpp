// Loading a typical save slot: 20 pictures, 3 text boxes of 100 letters, 200 datavars and music, from a
// slot file of this benchmark's own. The whole load counts: reading and checking the file, removing the
// running scene, making every entity by its command (the pictures decoded again, since the load empties
// the pools), the letters, the sub-script step and the two engine updates.
//
// "load_ms" is the wall time of one load (goal: under one frame, 14 ms) with 64 x 64 pictures; the
// 1280 x 720 variant shows what decoding larger pictures adds. "load_cpu_ms" is the main thread's CPU
// time of it: the rest is waiting, mostly for the old music's streaming thread to stop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>

#include "80.Obj/Entity/NCamera.h"
#include "80.Obj/Sprite/NSprite.h"
#include "80.Obj/Text/NBacklog.h"
#include "98.Managers/GameStateMgr/GameStateMgr.h"
#include "98.Managers/ObjMgr/ObjMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "BenchGame.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/Font.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "../tests/support/ToneFile.h"

namespace {

// The slot text and the "entities" counter are both built from these counts, so changing one
// changes the measured load and the reported total together.
constexpr int kPictures = 20;
constexpr int kTextboxes = 3;
constexpr int kLettersPerBox = 100;
constexpr int kVariables = 200;

// Ends with a space, so the next attribute can be appended directly. The music entity in slotFile
// spells out a shorter set of its own.
const std::string kEntityCommon = R"(incamera="true" shader-frag="" shader-frag-vars="" centerOrigin="true" )"
                                  R"(rotation="0" scale.x="1" scale.y="1" r="255" g="255" b="255" a="255" )";

// Each index gives a distinct name and a shifted position: i = 19 is "cg19" at (570, 380), still
// inside the 640 x 480 window.
std::string picture(int i, const std::string& image) {
    return "<entity nType=\"2\" name=\"cg" + std::to_string(i) + "\" " + kEntityCommon + "xPos=\"" +
           std::to_string(i * 30) + "\" yPos=\"" + std::to_string(i * 20) + "\" imageFileName=\"" + image +
           "\" invertedVer=\"false\" invertedHor=\"false\" parent=\"\" />";
}

// Lays the letters out in rows of 25, 12 apart across and 24 down. With 100 letters that makes
// four rows; the last letter, i = 99, sits at x = 10 + 24 * 12 = 298 and y = 20 + 3 * 24 = 92,
// within the 320 x 120 box.
std::string textbox(int box) {
    std::string letters;
    std::string text;
    for (int i = 0; i < kLettersPerBox; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        text += c;
        const std::string x = std::to_string(10 + (i % 25) * 12);
        const std::string y = std::to_string(20 + (i / 25) * 24);
        if (i % 25 == 0) {
            // Letter 0 opens the first line; letters 25, 50 and 75 close one and open the next.
            // The last line is closed in the return statement, so the markup balances only with at
            // least one letter.
            letters += (i ? "</line><line>" : "<line>");
        }
        // The std::string makes + append the character; adding a char to a bare literal would move
        // the pointer instead.
        letters += std::string("<letter char=\"") + c + R"(" fontFilename="sans.ttf" base_xPos=")" + x +
                   "\" base_yPos=\"" + y + "\" xPos=\"" + x + "\" yPos=\"" + y +
                   R"(" fontSize="20" textStyle="0" r="255" g="255" b="255" a="255" />)";
    }
    // The text attribute holds the same letters, in the same order, as the letter elements inside.
    return "<entity nType=\"4\" name=\"box" + std::to_string(box) + "\" " + kEntityCommon +
           R"(xPos="10" yPos="20" width="320" height="120" fontName="sans.ttf" fontSize="20" textSpeed="0" )"
           R"(textStyle="0" textShadow="1" textShadow:r="0" textShadow:g="0" textShadow:b="0" )"
           R"(textVertical="false" textLineSize="24" textAlignment="0" text=")" +
           text + "\"><text>" + letters + "</line></text><ruby /></entity>";
}

// Pictures go on layer 0, text boxes and music on layer 1. The names used here must match what
// LoadScene writes: main.txt, sans.ttf, song.wav and the image passed in.
std::string slotFile(const std::string& image) {
    std::string entities = "<layer number=\"0\">";
    for (int i = 0; i < kPictures; ++i) {
        entities += picture(i, image);
    }
    entities += "</layer><layer number=\"1\">";
    for (int i = 0; i < kTextboxes; ++i) {
        entities += textbox(i);
    }
    entities += R"(<entity nType="16" name="__bgm" incamera="true" shader-frag="" shader-frag-vars="" )"
                R"(playFilename="song.wav" repeat="false" volume="60" /></layer>)";
    std::string variables;
    for (int i = 0; i < kVariables; ++i) {
        variables += "<var var_name=\"v" + std::to_string(i) + "\" type=\"3\" literal=\"" + std::to_string(i) +
                     "\" range=\"1\" />";
    }
    // The sections stand side by side with no common root element. curUseTextareaName refers to
    // box0, so at least one text box has to be generated.
    return "<?xml version=\"1.0\"?>\n<Info saveDate=\"26-12-26-18:00:00\" />\n<Parsers><parser "
           "scriptname=\"main.txt\" readlineno=\"1\" script_type=\"1\" parser_state=\"2\" "
           "parsing_scenario=\"false\" /></Parsers>\n<Entities>" +
           entities +
           "</Entities>\n<SysEntities><Backlog useTextbox=\"\" m_backlog_line_record=\"true\" /><Camera "
           "centerOrigin=\"true\" xPos=\"320\" yPos=\"240\" rotation=\"0\" scale.x=\"1\" scale.y=\"1\" "
           "/></SysEntities>\n<SysVars><Settings clear.r=\"0\" clear.g=\"0\" clear.b=\"0\" clear.a=\"255\" "
           "imageDefaultQuality=\"1\" /><EntityRelated curUseTextareaName=\"box0\" textAutoWait=\"0\" "
           "textAutoNewline=\"false\" /><Animations /><Macros /><InputTriggers><KeyTriggers /><MouseTriggers "
           "/></InputTriggers><Variables>" +
           variables + "</Variables></SysVars>\n";
}

// Counts the calling thread alone, so only the difference of two readings from the same thread
// means anything. A reading of 2 s and 500,000 ns gives 2000.5.
double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The window, pools and files are set up once and shared by both slots, since the engine state
// they fill is global.
class LoadScene {
public:
    static LoadScene& instance() {
        // Built on the first call, so nothing is set up until the benchmark actually runs.
        static LoadScene scene;
        return scene;
    }
    bool usable() const { return m_usable; }

private:
    // Returns early without a display or the font, leaving m_usable false; the benchmark then
    // skips before it touches any engine state.
    LoadScene() {
        const std::filesystem::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        if (std::getenv("DISPLAY") == nullptr || !std::filesystem::exists(font)) {
            return;
        }
        const auto& root = m_game.root();
        kst::Core::pRenderWindow = std::make_unique<sf::RenderWindow>(sf::VideoMode(640, 480), "load bench");
        // Has to come before SysVars() is dereferenced below, as it creates the state that call
        // returns.
        kst::Core::InitPreviewNovelState();
        auto* vars = kst::Core::CoreVars();
        vars->gameMode = true;
        vars->isApplication = true;
        kst::Core::SysVars()->writeDirectory = root.wstring() + L"/";
        kst::Core::texturePool = std::make_unique<kst::ResourcePool<kst::Texture>>();
        kst::Core::fontPool = std::make_unique<kst::ResourcePool<kst::Font>>();
        auto* entities = kst::Core::Entities();
        entities->pBacklog = std::make_shared<kst::NBacklog>();
        entities->pCamera = std::make_shared<kst::NCamera>();
        entities->mouseCursor =
            std::make_shared<kst::NSprite>(kst::NType::SYS_MOUSE_CURSOR, L"__sysMouseCursor", -1);
        // The parser carries the script name that the slot's parser entry records.
        kst::ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L"");

        std::filesystem::create_directories(root / "Fonts");
        // Without skip_existing, copy_file would throw if the target were already there.
        std::filesystem::copy_file(font, root / "Fonts" / "sans.ttf", std::filesystem::copy_options::skip_existing);
        writeFile(root / "Scripts" / "main.txt", "bg sky sky.png 0\n\"a line\n");
        kst::test::writeTone(root / "BGM" / "song.wav", 2.0);
        // Inside the class this name finds the static member that writes a PNG, not the free
        // function that returns an entity's markup.
        picture(root / "Images" / "small.png", 64, 64);
        picture(root / "Images" / "large.png", 1280, 720);
        writeFile(root / "SaveData" / "saveslot1.xml", slotFile("small.png"));
        writeFile(root / "SaveData" / "saveslot2.xml", slotFile("large.png"));
        m_usable = true;
    }

    static void writeFile(const std::filesystem::path& path, const std::string& content) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static void picture(const std::filesystem::path& path, unsigned width, unsigned height) {
        std::filesystem::create_directories(path.parent_path());
        sf::Image image;
        image.create(width, height, sf::Color(90, 140, 200));
        // The modulo keeps the row inside the image when it is wider than tall: at 1280 x 720, x =
        // 721 lands on row 1.
        for (unsigned x = 0; x < width; x += 7) {
            image.setPixel(x, x % height, sf::Color(250, 20, 20)); // not one flat colour: PNG must decode
        }
        image.saveToFile(path.string());
    }

    kst::bench::BenchGame m_game;
    bool m_usable = false;
};

void BM_LoadSaveSlot(benchmark::State& state) {
    LoadScene& scene = LoadScene::instance();
    if (!scene.usable()) {
        state.SkipWithError("needs a DISPLAY (run under xvfb-run) and DejaVu Sans");
        return;
    }
    // The argument must be 1 or 2, the slots LoadScene writes; the extension is left off.
    const std::wstring stem = L"SaveData/saveslot" + std::to_wstring(state.range(0));
    // It also leaves this slot's own scene running, so every timed load removes the same scene it
    // then rebuilds, even when the other slot ran before.
    kst::GameStateMgr::loadSaveData(stem); // the first load also warms the file cache
    double total = 0.0;
    // Read after the warm-up load, which therefore stays out of the average.
    const double cpuStart = threadMilliseconds();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        kst::GameStateMgr::loadSaveData(stem);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["load_ms"] = total / iterations;
    state.counters["load_cpu_ms"] = (threadMilliseconds() - cpuStart) / iterations;
    state.counters["goal_ms"] = 14.0;
    // 20 pictures, 3 text boxes and the music make 24; the backlog and camera are not counted.
    state.counters["entities"] = static_cast<double>(kPictures + kTextboxes + 1);
}

} // namespace

// Argument: the slot, 1 with 64 x 64 pictures, 2 with 1280 x 720 pictures.
BENCHMARK(BM_LoadSaveSlot)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
