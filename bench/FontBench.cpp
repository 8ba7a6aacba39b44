// First use of 2,000 distinct kanji at 32 px, as a long Japanese script meets them: the time to
// rasterise and upload every glyph into the atlas, and the page memory the atlas ends up holding.
// The rasterising share is measured on its own with FreeType alone; the rest is packing and upload.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <SFML/Graphics/Texture.hpp>
#include <SFML/OpenGL.hpp>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include "80.Obj/Text/FontBase.h"

using namespace kst;

namespace {

constexpr unsigned kSize = 32;
constexpr std::size_t kKanji = 2000;
using Clock = std::chrono::steady_clock;

std::string japaneseFontPath() {
    for (const char* path : {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                             "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"}) {
        if (std::filesystem::exists(path)) {
            return path;
        }
    }
    return {};
}

// The first kanji of the unified block that the face has a glyph for.
std::vector<std::uint32_t> kanjiIn(FT_Face face) {
    std::vector<std::uint32_t> kanji;
    for (std::uint32_t c = 0x4E00; c <= 0x9FFF && kanji.size() < kKanji; ++c) {
        if (FT_Get_Char_Index(face, c) != 0) {
            kanji.push_back(c);
        }
    }
    return kanji;
}

// Loading and rendering as the font does, without the atlas.
double rasteriseOnlyMs(FT_Face face, const std::vector<std::uint32_t>& kanji) {
    FT_Set_Pixel_Sizes(face, 0, kSize);
    const auto start = Clock::now();
    for (std::uint32_t c : kanji) {
        if (FT_Load_Char(face, c, FT_LOAD_TARGET_NORMAL | FT_LOAD_FORCE_AUTOHINT) != 0) {
            continue;
        }
        FT_Glyph glyph = nullptr;
        if (FT_Get_Glyph(face->glyph, &glyph) == 0) {
            FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, true);
            FT_Done_Glyph(glyph);
        }
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_FontFirstUseOf2000Kanji(benchmark::State& state) {
    const std::string path = japaneseFontPath();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (path.empty() || FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        state.SkipWithError("no IPA Gothic font installed");
        return;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    const std::vector<std::uint32_t> kanji = kanjiIn(face);

    double firstUseMs = 0;
    double rasteriseMs = 0;
    double pageBytes = 0;
    unsigned pageSide = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FontBase font;
        if (!font.loadFromFile(path)) {
            state.SkipWithError("the font did not load");
            break;
        }
        state.ResumeTiming();

        const auto start = Clock::now();
        for (std::uint32_t c : kanji) {
            benchmark::DoNotOptimize(font.getGlyph(c, kSize, false).advance);
        }
        glFinish(); // uploads count only once the driver has done them
        firstUseMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

        state.PauseTiming();
        const sf::Vector2u side = font.getTexture(kSize).getSize();
        pageSide = side.x;
        pageBytes = 4.0 * side.x * side.y;
        rasteriseMs = rasteriseOnlyMs(face, kanji);
        state.ResumeTiming();
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    state.counters["kanji"] = static_cast<double>(kanji.size());
    state.counters["first_use_ms"] = firstUseMs;
    state.counters["rasterise_ms"] = rasteriseMs;
    state.counters["pack_upload_ms"] = firstUseMs - rasteriseMs;
    state.counters["us_per_glyph"] = 1000.0 * firstUseMs / static_cast<double>(kanji.size());
    state.counters["page_side_px"] = pageSide;
    state.counters["page_MiB"] = pageBytes / (1024.0 * 1024.0);
}

} // namespace

BENCHMARK(BM_FontFirstUseOf2000Kanji)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
