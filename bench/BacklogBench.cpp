// The backlog at 10,000 lines (IPA Gothic, 24 px, a box of ten lines), in game mode under the current
// DISPLAY (llvmpipe under xvfb-run). Both figures must fit a 60 Hz frame: goal_ms is 16.7.
//
// BM_BacklogDragToBottom: the scrollbar dragged from the top of the log to its bottom in one move, the
// worst step a drag can ask for; the window is laid out once, however far it jumps.
// BM_BacklogNewEntry: one new two-line entry appended to the 10,000-line log (its last line laid out
// again with the entry, the line index extended).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <SFML/Graphics/RenderWindow.hpp>

#include "80.Obj/Text/NBacklog.h"
#include "80.Obj/Text/NTextbox.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/Font.h"

namespace {

const char* const kJapaneseFont = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr int kLogLines = 10000;
constexpr double kFrameGoalMs = 1000.0 / 60.0;

class BacklogScene {
public:
    static BacklogScene& instance() {
        static BacklogScene scene;
        return scene;
    }
    bool usable() const { return m_backlog != nullptr; }
    kst::NBacklog& backlog() { return *m_backlog; }

    // Each entry is an empty line and a line of dialogue.
    static std::wstring entryText(int number) {
        return L"今日は良い天気ですね、散歩に行きましょう。" + std::to_wstring(number);
    }

private:
    BacklogScene() {
        auto* vars = kst::Core::CoreVars();
        vars->gameMode = true;
        vars->isApplication = true;
        kst::Core::pRenderWindow =
            std::make_unique<sf::RenderWindow>(sf::VideoMode(1280, 720), "backlog bench");
        kst::Core::InitPreviewNovelState();
        kst::ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L"");
        auto font = std::make_shared<kst::Font>();
        if (!std::filesystem::exists(kJapaneseFont) || !font->loadFromFile(kJapaneseFont)) {
            return;
        }
        auto box =
            std::make_shared<kst::NTextbox>(kst::NType::SYS_BACKLOG_TEXTBOX, L"_*backlog_log", 1200, 360, 0);
        kst::sTextbox& state = *box->getCurActiveSText();
        state.setFont(font);
        state.getFace().setCharacterSize(24);
        m_box = box;
        m_backlog = std::make_shared<kst::NBacklog>();
        m_backlog->setTextbox(box);
        for (int number = 0; m_backlog->getLineCount() < kLogLines; ++number) {
            m_backlog->pushNewLine(entryText(number), true);
        }
        m_backlog->setMaxNoLinesToDisplay(L"", L"");
        m_backlog->scroll(L"up", false);
    }

    std::shared_ptr<kst::NTextbox> m_box;
    std::shared_ptr<kst::NBacklog> m_backlog;
};

void setGoalLabel(benchmark::State& bench) {
    bench.SetLabel("goal: within a 60 Hz frame (goal_ms 16.7)");
    bench.counters["goal_ms"] = kFrameGoalMs;
}

void BM_BacklogDragToBottom(benchmark::State& bench) {
    BacklogScene& scene = BacklogScene::instance();
    if (!scene.usable()) {
        bench.SkipWithError("no IPA Gothic font");
        return;
    }
    kst::NBacklog& backlog = scene.backlog();
    for (auto _ : bench) {
        bench.PauseTiming();
        backlog.setScrollRatio(0.f, L"up");
        bench.ResumeTiming();
        backlog.setScrollRatio(1.f, L"down");
        benchmark::DoNotOptimize(backlog.getScrollLine());
    }
    bench.counters["lines"] = backlog.getLineCount();
    setGoalLabel(bench);
}
BENCHMARK(BM_BacklogDragToBottom)->Unit(benchmark::kMillisecond);

void BM_BacklogNewEntry(benchmark::State& bench) {
    BacklogScene& scene = BacklogScene::instance();
    if (!scene.usable()) {
        bench.SkipWithError("no IPA Gothic font");
        return;
    }
    kst::NBacklog& backlog = scene.backlog();
    const std::wstring entry = BacklogScene::entryText(0);
    for (auto _ : bench) {
        backlog.pushNewLine(entry, true);
    }
    bench.counters["lines"] = backlog.getLineCount();
    setGoalLabel(bench);
}
// A fixed count keeps the log near its 10,000 lines (2,000 more at the end).
BENCHMARK(BM_BacklogNewEntry)->Iterations(1000)->Unit(benchmark::kMillisecond);

} // namespace
