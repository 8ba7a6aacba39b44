/*
 * Checks how the texture pool shares handles, picks the source of a file, reports failures and
 * lets entries go. The tests write small images into a game folder, as loose files, patch files or
 * archive entries, and load them through the fixture. An image's width tells which copy was read,
 * and the pool's log tells what happened on the way. The log is read by closing it, so that comes
 * after the last action whose messages a test wants to see.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <SFML/Graphics/Image.hpp>

#include "Core.h"
#include "NovelState.h"
#include "Resources/Font.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"
#include "support/EngineFixture.h"
#include "unit/GameFolder.h"

using namespace kst;
namespace fs = std::filesystem;

namespace {

const char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// PNG bytes of a plain image; its width tells the tests which file a texture was read from.
std::string pngBytes(unsigned width, sf::Color colour = sf::Color::Red) {
    test::TempFolder folder("kestrin-png");
    sf::Image image;
    // The height stays 1, so two images made here differ in width and colour alone.
    image.create(width, 1, colour);
    const auto file = folder / "image.png";
    // The image takes a round trip through a real file, and the folder object has to live until
    // the bytes are read back.
    image.saveToFile(file.string());
    return test::readBinaryFile(file);
}

// Holds a game folder and a fresh pool for each test. Game mode is on by default; a test about the
// editor switches it off before its first load.
class TexturePoolTest : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Core::CoreVars()->gameMode = true;
        // The log is opened before the pool exists, so nothing the pool writes is lost. Without a
        // log the text checks would mean nothing, hence the assertion.
        ASSERT_TRUE(game.openLog());
        pool = std::make_unique<ResourcePool<Texture>>();
    }
    void TearDown() override {
        // The pool goes before the engine state it was used with. A test may have reset it already
        // to read the destructor's messages; a second reset does nothing.
        pool.reset();
        EngineFixture::TearDown();
    }

    // Loads through the pool and checks on the way that the returned flag and the handle agree:
    // success with an empty handle, or failure with a filled one, fails the test that called it.
    std::shared_ptr<Texture> load(const std::wstring& path, bool reload = false,
                                  FailureReport report = FailureReport::Always) {
        std::shared_ptr<Texture> handle;
        const bool loaded = pool->getNewResource(handle, path, reload, report);
        EXPECT_EQ(loaded, handle != nullptr);
        return handle;
    }
    static unsigned widthOf(const std::shared_ptr<Texture>& texture) {
        // A failed load counts as width 0, which no test image has, so the comparison fails
        // instead of dereferencing null.
        return texture ? texture->getSize().x : 0;
    }
    std::string path(const std::string& resource) const { return NHelper::ws2s(game.base()) + resource; }

    test::GameFolder game;
    std::unique_ptr<ResourcePool<Texture>> pool;
};

TEST_F(TexturePoolTest, AHitInGameModeSharesTheTextureAndCountsEveryHolder) {
    game.looseFile("Images/a.png", pngBytes(2));
    auto shown = load(L"Images/a.png");
    auto again = load(L"Images/a.png");

    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(again, shown);
    EXPECT_EQ(pool->size(), 1u);
    EXPECT_EQ(shown->getFilename(), L"a.png");
    const std::string log = game.closeLog();
    // Three references at the second load: the pool's entry, the handle in shown and the one just
    // being filled. The first load, checked below, had two, as shown was then the only handle
    // outside the pool.
    EXPECT_NE(log.find("[ResourcePool::getExistingResource] filename:" + path("Images/a.png") +
                       ", refs:3, pool_size:1 \n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[ResourcePool::getNewResource] filename:a.png, filepath:" + path("Images/a.png") +
                       " refs:2, pool_size:1, line(m:0,c:0) \n"),
              std::string::npos)
        << log;
}

TEST_F(TexturePoolTest, TheEditorReadsAgainAFileThatOnlyThePoolStillHolds) {
    Core::CoreVars()->gameMode = false;
    game.looseFile("Images/a.png", pngBytes(2));
    auto shown = load(L"Images/a.png");
    EXPECT_EQ(load(L"Images/a.png"), shown) << "an entry somebody shows is shared";

    // From here on only the pool holds the texture. Width 3 can then come only from the changed
    // file, and a pool size of 1 shows that the new texture replaced the old entry instead of
    // joining it.
    shown.reset();
    game.looseFile("Images/a.png", pngBytes(3)); // changed on disk while the editor runs
    EXPECT_EQ(widthOf(load(L"Images/a.png")), 3u);
    EXPECT_EQ(pool->size(), 1u);
    EXPECT_EQ(test::countOf(game.closeLog(),
                            "WARNING. (ResourcePool::getExistingResource) filename:" + path("Images/a.png") +
                                ", refs:0. RELEASING. WILL RELOAD. \n"),
              1u);
}

// One source of files and the complete log text, line breaks included, that the pool must write
// when it settles on that source.
struct LoadMethodCase {
    const char* name;
    bool packaged;
    const char* expectedLine;
};

// GoogleTest finds this by argument type and prints the name in a failure instead of the raw bytes
// of the struct.
void PrintTo(const LoadMethodCase& loadCase, std::ostream* out) {
    *out << loadCase.name;
}

class TexturePoolLoadMethodTest : public TexturePoolTest,
                                  public ::testing::WithParamInterface<LoadMethodCase> {};

TEST_P(TexturePoolLoadMethodTest, TheFirstSuccessSetsTheLoadMethodOnce) {
    if (GetParam().packaged) {
        ASSERT_TRUE(game.archive("Data/data003.qvdat",
                                 {{"Images/a.png", pngBytes(2)}, {"Images/b.png", pngBytes(3)}}));
    } else {
        game.looseFile("Images/a.png", pngBytes(2));
        game.looseFile("Images/b.png", pngBytes(3));
    }
    // Two different files are loaded so that a pool which announced its method at every success
    // would be caught: the line must still appear once.
    auto a = load(L"Images/a.png");
    auto b = load(L"Images/b.png");

    EXPECT_EQ(widthOf(a), 2u);
    EXPECT_EQ(widthOf(b), 3u);
    EXPECT_EQ(pool->loadMethod(), GetParam().packaged ? LOAD_FROM_STREAM : LOAD_FROM_FILE);
    // An archive texture keeps the stream it was read from for its lifetime.
    EXPECT_EQ(a->getStream() != nullptr, GetParam().packaged);
    const std::string log = game.closeLog();
    EXPECT_EQ(test::countOf(log, "LOAD METHOD SET"), 1u) << log;
    EXPECT_EQ(test::countOf(log, GetParam().expectedLine), 1u) << log;
}

// The lambda turns the case name into the last part of the test's name, so the names must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Sources, TexturePoolLoadMethodTest,
    ::testing::Values(LoadMethodCase{"LooseFiles", false,
                                     "\n[ResourcePool::getNewResource] LOAD METHOD SET: LOAD_FROM_FILE \n\n"},
                      LoadMethodCase{
                          "Archives", true,
                          "\n[ResourcePool::getNewResource] LOAD METHOD SET: LOAD_FROM_STREAM \n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TexturePoolTest, AfterAnArchiveLooseFilesAreReadOnlyOnAReloadWhileTheFontPoolDecidesOnItsOwn) {
    ASSERT_TRUE(
        game.archive("Data/data003.qvdat", {{"Images/a.png", pngBytes(2)}, {"Images/b.png", pngBytes(2)}}));
    ASSERT_NE(load(L"Images/a.png"), nullptr);
    // Written only after the first load has settled the pool on archives. Its width of 5 against
    // the archive's 2 shows which copy a load returns.
    game.looseFile("Images/b.png", pngBytes(5));

    EXPECT_EQ(widthOf(load(L"Images/b.png")), 2u) << "the archive's copy";
    EXPECT_EQ(widthOf(load(L"Images/b.png", true)), 5u) << "a reload looks at loose files again";
    EXPECT_EQ(widthOf(load(L"Images/b.png")), 5u) << "the reload replaced the entry";
    EXPECT_EQ(pool->size(), 2u);
    // The loose file read by the reload has not changed the method that the first success set.
    EXPECT_EQ(pool->loadMethod(), LOAD_FROM_STREAM);

    std::filesystem::create_directories(game.root() / "Fonts");
    std::filesystem::copy_file(kFontFile, game.root() / "Fonts" / "sans.ttf");
    // A second pool in the same process starts undecided and settles on loose files, which shows
    // that the method belongs to the pool object and is not shared between pools.
    ResourcePool<Font> fonts;
    std::shared_ptr<Font> font;
    ASSERT_TRUE(fonts.getNewResource(font, L"Fonts/sans.ttf", false));
    EXPECT_EQ(font->getFilename(), L"sans.ttf");
    EXPECT_EQ(font->getStream(), nullptr);
    EXPECT_EQ(fonts.loadMethod(), LOAD_FROM_FILE);
    EXPECT_EQ(pool->loadMethod(), LOAD_FROM_STREAM);
}

// The widths give the order away. For a.png the patch copy (4) wins over the loose one (2). For
// b.png the patch copy cannot be decoded, so the loose one (3) is used. For c.png the loose copy
// is the bad one and the archive (6) supplies the image.
TEST_F(TexturePoolTest, ThePatchFileComesFirstAndOneThatDoesNotDecodeFallsThrough) {
    game.looseFile("Patch/Images/a.png", pngBytes(4));
    game.looseFile("Images/a.png", pngBytes(2));
    game.looseFile("Patch/Images/b.png", "not an image");
    game.looseFile("Images/b.png", pngBytes(3));
    ASSERT_TRUE(game.archive("Data/data003.qvdat", {{"Images/c.png", pngBytes(6)}}));
    game.looseFile("Images/c.png", "not an image either");

    EXPECT_EQ(widthOf(load(L"Images/a.png")), 4u);
    EXPECT_EQ(widthOf(load(L"Images/b.png")), 3u);
    EXPECT_EQ(widthOf(load(L"Images/c.png")), 6u) << "then the archive";
}

TEST_F(TexturePoolTest, AMissingImageFailsWithAnEmptyHandleAndNothingStored) {
    // The two names fail at different steps: missing.png is found nowhere, so no stream opens,
    // while broken.png opens from the archive and then fails to decode. Each step has its own log
    // line.
    ASSERT_TRUE(game.archive("Data/data003.qvdat", {{"Images/broken.png", "not an image"}}));
    EXPECT_EQ(load(L"Images/missing.png"), nullptr);
    EXPECT_EQ(load(L"Images/broken.png"), nullptr);
    EXPECT_EQ(pool->size(), 0u);
    // Only a success settles the method, so two failures leave it open for the next file.
    EXPECT_EQ(pool->loadMethod(), LOAD_UNDECIDED);
    const std::string log = game.closeLog();
    EXPECT_EQ(test::countOf(log, "\n[ResourcePool::getNewResource] ERROR: open stream FAILED. filepath:" +
                                     path("Images/missing.png") + " \n\n"),
              1u)
        << log;
    EXPECT_EQ(test::countOf(log, "\n[ResourcePool::getNewResource] ERROR: loadFromStream FAILED. filepath:" +
                                     path("Images/broken.png") + " \n\n"),
              1u)
        << log;
}

// The three expected lines are one for the first five frames, one for the five frames after the
// file has come and gone, and one for the last load, which uses the default report. The successful
// load in between is what makes the second absence a new occurrence.
TEST_F(TexturePoolTest, TheDrawPathReportsAMissingImageOncePerOccurrence) {
    for (int frame = 0; frame < 5; ++frame) {
        load(L"Images/mask.png", false, FailureReport::OncePerOccurrence);
    }
    game.looseFile("Images/mask.png", pngBytes(2));
    ASSERT_NE(load(L"Images/mask.png", false, FailureReport::OncePerOccurrence), nullptr);
    // The handle from the line above is already gone, so the pool drops its entry. Otherwise the
    // next loads would be served from memory and never notice that the file is removed.
    pool->releaseUnusedResources();
    fs::remove(game.root() / "Images" / "mask.png");
    for (int frame = 0; frame < 5; ++frame) {
        load(L"Images/mask.png", false, FailureReport::OncePerOccurrence);
    }
    load(L"Images/mask.png"); // a script command reports every failure

    EXPECT_EQ(
        test::countOf(game.closeLog(), "ERROR: open stream FAILED. filepath:" + path("Images/mask.png")), 3u);
}

TEST_F(TexturePoolTest, ReleasingUnusedResourcesKeepsWhatAnEntityStillShows) {
    game.looseFile("Images/shown.png", pngBytes(2));
    game.looseFile("Images/unused.png", pngBytes(2));
    auto shown = load(L"Images/shown.png");
    // The returned handle is dropped at once, which leaves the pool as the only holder.
    load(L"Images/unused.png");
    ASSERT_EQ(pool->size(), 2u);

    pool->releaseUnusedResources();
    EXPECT_EQ(pool->size(), 1u);
    EXPECT_EQ(load(L"Images/shown.png"), shown);

    // Unlike the call before, this one empties the pool even though shown is still in use. The
    // warning's use_count of 2 is the pool's entry plus shown, whose texture lives on in the test.
    pool->releaseAllResources();
    EXPECT_EQ(pool->size(), 0u);
    // Destroyed here so that its messages reach the log before it is closed. That is why the
    // release lines are expected twice: once from the explicit call and once from the destructor.
    pool.reset();
    const std::string log = game.closeLog();
    EXPECT_NE(log.find("[releaseAllResources] WARNING. name:shown.png use_count:2 \n"), std::string::npos)
        << log;
    EXPECT_EQ(test::countOf(log, "[releaseAllResources] COMPLETE \n\n"), 2u);
    EXPECT_EQ(test::countOf(log, "[ResourcePool::printPool] pool empty \n"), 2u);
    EXPECT_EQ(test::countOf(log, "[~ResourcePool] DESTRUCTION COMPLETE\n"), 1u);
}

TEST_F(TexturePoolTest, SmoothingFollowsTheDefaultImageQuality) {
    game.looseFile("Images/a.png", pngBytes(2));
    game.looseFile("Images/b.png", pngBytes(2));
    EXPECT_TRUE(load(L"Images/a.png")->isSmooth()) << "quality 1 without a system state";

    Core::InitNovelState(true);
    // The quality is read when a texture is loaded, so it has to be pushed before b.png;
    // setSmoothAll then changes a texture that is already loaded.
    Core::SysVars()->imageDefaultQuality.push(0);
    auto b = load(L"Images/b.png");
    EXPECT_FALSE(b->isSmooth());
    pool->setSmoothAll(true);
    EXPECT_TRUE(b->isSmooth());
}

struct KeyCase {
    const wchar_t* base;
    const wchar_t* path;
    const wchar_t* key;
};

// Only the first folder is cut off, so deeper folders stay in the key, a backslash separates like
// a slash, and a bare file name is its own key. The base directory must not leak into the key.
// Files of the same name in two different first folders therefore share a key.
TEST(ResourcePoolKeyTest, TheKeyIsThePathBehindItsFolder) {
    const KeyCase cases[] = {
        {L"", L"Images/a.png", L"a.png"},
        {L"../", L"Images/a.png", L"a.png"},
        {L"../", L"Images\\a.png", L"a.png"},
        {L"", L"Images/sub/a.png", L"sub/a.png"},
        {L"../", L"Images/sub/a.png", L"sub/a.png"},
        {L"/games/one/", L"Fonts/sans.ttf", L"sans.ttf"},
        {L"", L"a.png", L"a.png"},
    };
    for (const auto& c : cases) {
        NHelper::setBaseDirectory(c.base);
        EXPECT_EQ(ResourcePool<Texture>::fileKey(c.path), c.key)
            << NHelper::ws2s(c.base) << NHelper::ws2s(c.path);
    }
    // The base directory outlives the test, so it is set back. The loop uses expectations that do
    // not return early, so this line is reached even after a mismatch.
    NHelper::setBaseDirectory(L"");
}

} // namespace
