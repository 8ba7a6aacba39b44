// Text layout and text-box drawing, under the current DISPLAY (llvmpipe under xvfb-run).
//
// BM_TextLayout pushes 1,000, 10,000 and 30,000 letters of Japanese text into a fresh box (IPA Gothic, 24
// px), horizontally (1,200 px lines, no height limit) and vertically (800 px columns, no width limit);
// "ns_per_letter" stays flat when the layout grows linearly with the text. Every letter is its own
// small allocation, so once the letters outgrow the caches (between 1,000 and 10,000) the figure steps up
// by the memory traffic (page faults, cache misses), not by any term of the algorithm.
//
// BM_TextboxFrame draws one frame of a full 300-letter box with shadow in game mode: NTextbox::Draw (the
// state copy, the batches of the shadow and letter passes) plus the driver's work up to glFinish.
// "draw_calls" counts the batches drawn (one per glyph page and pass).
//
// BM_PageFrame is one drawn frame of a dialogue page at 1280 x 720 (argument 2: a full-window
// background, a character and three lines of shadowed text; 1: without the text; 0: the background
// alone), timed as the CPU time of the whole process (the GL driver's threads included) per frame.
// Goal, printed beside the page's figure as "x_background": the page at most 1.2 x the background alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/OpenGL.hpp>

#include "80.Obj/Text/NTextbox.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/Font.h"

namespace {

constexpr double kPageGoal = 1.2;

const char* const kJapaneseFont = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

class TextScene {
public:
    static TextScene& instance() {
        static TextScene scene;
        return scene;
    }
    bool usable() const { return kst::Core::pRenderWindow != nullptr && m_font != nullptr; }

    std::shared_ptr<kst::NTextbox> box(int width, int height, bool vertical) const {
        auto textbox = std::make_shared<kst::NTextbox>(kst::NType::TEXTBOX, L"msg", width, height, 0);
        kst::sTextbox& state = *textbox->getCurActiveSText();
        state.setFont(m_font);
        state.getFace().setCharacterSize(24);
        state.setVertical(vertical);
        state.setPosition(20.f, 20.f);
        return textbox;
    }

    // Kana and kanji with a little punctuation, as dialogue has it.
    static std::wstring text(int letters) {
        const std::wstring sample = L"今日は良い天気ですね、散歩に行きましょう。「はい」と彼女は答えた。";
        std::wstring result;
        while (static_cast<int>(result.size()) < letters) {
            result += sample;
        }
        result.resize(static_cast<std::size_t>(letters));
        return result;
    }

private:
    TextScene() {
        auto* vars = kst::Core::CoreVars();
        vars->gameMode = true;
        vars->isApplication = true;
        kst::Core::pRenderWindow = std::make_unique<sf::RenderWindow>(sf::VideoMode(1280, 720), "text bench");
        kst::Core::pRenderWindow->setVerticalSyncEnabled(false);
        kst::Core::InitPreviewNovelState();
        kst::ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L"");
        auto font = std::make_shared<kst::Font>();
        if (std::filesystem::exists(kJapaneseFont) && font->loadFromFile(kJapaneseFont)) {
            m_font = std::move(font);
        }
    }

    std::shared_ptr<kst::Font> m_font;
};

void BM_TextLayout(benchmark::State& bench) {
    TextScene& scene = TextScene::instance();
    if (!scene.usable()) {
        bench.SkipWithError("no display or no IPA Gothic font");
        return;
    }
    const int letters = static_cast<int>(bench.range(0));
    const bool vertical = bench.range(1) != 0;
    const std::wstring text = TextScene::text(letters);
    // Glyphs are rasterised once per font; the first push pays for that, the timed ones do not.
    scene.box(vertical ? 0 : 1200, vertical ? 800 : 0, vertical)->PushNewText(text, false);
    for (auto _ : bench) {
        bench.PauseTiming();
        auto textbox = scene.box(vertical ? 0 : 1200, vertical ? 800 : 0, vertical);
        bench.ResumeTiming();
        textbox->PushNewText(text, false);
        benchmark::DoNotOptimize(textbox->getCurActiveSText()->getLines().size());
    }
    bench.SetLabel(vertical ? "vertical" : "horizontal");
    bench.counters["ns_per_letter"] =
        benchmark::Counter(static_cast<double>(letters) * static_cast<double>(bench.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TextLayout)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({30000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({30000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_TextboxFrame(benchmark::State& bench) {
    TextScene& scene = TextScene::instance();
    if (!scene.usable()) {
        bench.SkipWithError("no display or no IPA Gothic font");
        return;
    }
    auto textbox = scene.box(1200, 0, false);
    textbox->getCurActiveSText()->setShadow(1, sf::Color::Black);
    textbox->PushNewText(TextScene::text(300), false);
    auto& window = *kst::Core::pRenderWindow;
    const int drawCalls =
        kst::NTextbox::drawLetters(window, sf::RenderStates(), *textbox->getCurActiveSText(), -1);
    for (auto _ : bench) {
        window.clear();
        textbox->Draw(0);
        glFinish();
    }
    window.display();
    bench.counters["draw_calls"] = drawCalls;
}
BENCHMARK(BM_TextboxFrame)->Unit(benchmark::kMicrosecond);

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void BM_PageFrame(benchmark::State& bench) {
    TextScene& scene = TextScene::instance();
    if (!scene.usable()) {
        bench.SkipWithError("no display or no IPA Gothic font");
        return;
    }
    const int parts = static_cast<int>(bench.range(0));
    auto& window = *kst::Core::pRenderWindow;
    sf::Image sky;
    sky.create(1280, 720, sf::Color(90, 140, 220));
    sf::Texture skyTexture;
    skyTexture.loadFromImage(sky);
    const sf::Sprite background(skyTexture);
    sf::Image figure;
    figure.create(400, 600, sf::Color(200, 120, 90));
    sf::Texture figureTexture;
    figureTexture.loadFromImage(figure);
    sf::Sprite character(figureTexture);
    character.setPosition(440.f, 120.f);
    auto textbox = scene.box(1000, 0, false);
    textbox->getCurActiveSText()->setShadow(1, sf::Color::Black);
    textbox->getCurActiveSText()->setPosition(140.f, 520.f);
    textbox->PushNewText(TextScene::text(90), false);
    double cpuSeconds = 0.0;
    for (auto _ : bench) {
        const double start = processCpuSeconds();
        window.clear();
        window.draw(background);
        if (parts >= 1) {
            window.draw(character);
        }
        if (parts >= 2) {
            textbox->Draw(0);
        }
        window.display();
        glFinish();
        const double frame = processCpuSeconds() - start;
        cpuSeconds += frame;
        bench.SetIterationTime(frame);
    }
    // The background alone runs first; the other pages are set against it.
    static double backgroundFrame = 0.0;
    const double perFrame = cpuSeconds / static_cast<double>(std::max<std::int64_t>(1, bench.iterations()));
    if (parts == 0) {
        backgroundFrame = perFrame;
    } else if (backgroundFrame > 0.0) {
        bench.counters["x_background"] = perFrame / backgroundFrame;
        bench.counters["goal_x_background_at_most"] = kPageGoal;
    }
    const char* const labels[] = {"background only", "background and character", "the page: with its text"};
    bench.SetLabel(labels[parts]);
}
BENCHMARK(BM_PageFrame)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
