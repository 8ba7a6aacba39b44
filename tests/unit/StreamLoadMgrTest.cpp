/*
 * Checks how archive entries get from preload() on a worker thread into the stream cache, and what
 * findStream() and getStream() then return on the calling thread. The loader is one instance for
 * the whole process, so both fixtures end by clearing and stopping it. Results are observed by
 * polling the cache, by letting stop() finish the queue, or by counting lines in the log once it
 * is closed. A second fixture adds engine state for the cases where the game mode or the engine
 * thread changes the outcome.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "Core.h"
#include "Resources/StreamLoadMgr.h"
#include "support/EngineFixture.h"
#include "unit/GameFolder.h"

using namespace kst;
namespace fs = std::filesystem;

namespace {

const std::string kImage = test::compressibleBytes(120000, 7);
const std::string kOther = test::compressibleBytes(9000, 8);

// Reads from the stream's current position and cuts the string to the count read, so a short read
// shows up as unequal content instead of as trailing zero bytes.
std::string readAll(NStream& stream) {
    std::string bytes(static_cast<std::size_t>(stream.getSize()), '\0');
    bytes.resize(static_cast<std::size_t>(stream.read(bytes.data(), stream.getSize())));
    return bytes;
}

// Nobody in the engine waits for a preload; a test does, with a bound.
std::shared_ptr<NStream> waitForCached(const std::wstring& path) {
    // Polls once a millisecond for at most 20 seconds. A timeout gives null, so callers assert on
    // the result before using it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto stream = CStreamLoadMgr::GetInstance()->findStream(path)) {
            return stream;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return nullptr;
}

// Holds the loader's worker inside a task of its own until released, so that what is queued behind
// it is still pending.
class WorkerGate {
public:
    // Returns only once the worker is inside the task. The task uses this object's promise, so the
    // gate must outlive it; the shared future keeps the lambda copyable.
    explicit WorkerGate(CStreamLoadMgr* loader) {
        loader->push([opened = m_open.get_future().share(), this] {
            m_entered.set_value();
            opened.wait();
        });
        // Without this wait the gate's own task could still be pending when a test calls clear(),
        // and would be dropped with the rest.
        m_entered.get_future().wait();
    }
    // May be called once: setting a promise a second time throws std::future_error.
    void release() { m_open.set_value(); }

private:
    std::promise<void> m_open;
    std::promise<void> m_entered;
};

class StreamLoadMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            game.archive("Data/data003.qvdat", {{"Images/a.png", kImage}, {"Images/b.png", "plain b"}}));
        // Images/b.png is in both archives with different text, so its content tells which archive
        // was read.
        ASSERT_TRUE(game.archive("Patch.qvdat", {{"Images/b.png", "patched b"}}));
        ASSERT_TRUE(game.openLog());
        loader = CStreamLoadMgr::GetInstance();
    }
    // Runs before the game folder member is destroyed, and keeps streams cached by one test from
    // being found by the next.
    void TearDown() override { loader->clearAndStop(); }

    test::GameFolder game;
    CStreamLoadMgr* loader = nullptr;
};

TEST_F(StreamLoadMgrTest, APreloadedStreamIsTakenFromTheCacheWithoutReadingTheArchive) {
    // Preloaded by full path but looked up relative to the game folder: both must lead to the same
    // cache entry, as must the backslash spelling below.
    loader->preload(game.base() + L"Images/a.png");
    auto cached = waitForCached(L"Images/a.png");
    ASSERT_NE(cached, nullptr);
    fs::remove(game.root() / "Data" / "data003.qvdat"); // a read of the archive now would fail

    auto first = loader->getStream(L"Images\\a.png");
    auto second = loader->getStream(L"Images/a.png");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing 120000 bytes into the report.
    EXPECT_TRUE(readAll(*first) == kImage);
    EXPECT_EQ(second->tell(), 0) << "each user of a cached stream reads with a position of its own";
    EXPECT_TRUE(readAll(*second) == kImage);

    // Writes the cache's contents to the log. The use_count of 4 is the cache's own share plus
    // `cached`, `first` and `second`.
    loader->content();
    std::string log = game.closeLog();
    // The single open is the preload's; neither getStream() call added one.
    EXPECT_EQ(test::countOf(log, "[NStream::open] filename:Images/a.png"), 1u) << log;
    EXPECT_NE(log.find("[NStream::open] filename:Images/a.png duration:"), std::string::npos);
    EXPECT_NE(log.find("ms =CONCUR PRELOAD=\n"), std::string::npos);
    EXPECT_NE(log.find("[NStream::content] name:\"Images/a.png\" use_count:4 \n"), std::string::npos) << log;
}

TEST_F(StreamLoadMgrTest, WithoutAPreloadGetStreamReadsAtOnceThePatchArchiveFirst) {
    auto patched = loader->getStream(L"Images/b.png");
    auto plain = loader->getStream(L"Images/a.png");
    ASSERT_NE(patched, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(readAll(*patched), "patched b");
    EXPECT_TRUE(readAll(*plain) == kImage);
    // An entry found in no archive gives null.
    EXPECT_EQ(loader->getStream(L"Images/none.png"), nullptr);
    EXPECT_EQ(loader->findStream(L"Images/a.png"), nullptr) << "a synchronous read is not cached";
}

TEST_F(StreamLoadMgrTest, AGameOfLooseFilesPreloadsNothing) {
    // Without data003.qvdat a preload caches nothing, even for a path that another archive holds.
    fs::remove(game.root() / "Data" / "data003.qvdat");
    ASSERT_TRUE(game.archive("Data/data002.qvdat", {{"Fonts/a.ttf", "font"}}));
    loader->preload(L"Fonts/a.ttf");
    loader->stop(); // runs whatever was queued
    EXPECT_EQ(loader->findStream(L"Fonts/a.ttf"), nullptr);
    // The entry can be read, so the null above comes from the skipped preload and not from a
    // missing file.
    EXPECT_NE(loader->getStream(L"Fonts/a.ttf"), nullptr);
}

TEST_F(StreamLoadMgrTest, APathAlreadyCachedIsNotLoadedAgainInGameMode) {
    loader->preload(L"Images/a.png");
    // The first load must have finished, or the second preload would not meet a cached path.
    ASSERT_NE(waitForCached(L"Images/a.png"), nullptr);
    loader->preload(L"Images/a.png");
    // Lets the queue run out, so that a second open would be in the log before it is closed.
    loader->stop();
    std::string log = game.closeLog();
    EXPECT_EQ(test::countOf(log, "[NStream::open] filename:Images/a.png"), 1u) << log;
}

TEST_F(StreamLoadMgrTest, ReleasingUnusedStreamsKeepsThoseInUse) {
    loader->preload(L"Images/a.png");
    loader->preload(L"Images/b.png");
    // The streams returned here die with their statements, which leaves b.png with no user but the
    // cache.
    ASSERT_NE(waitForCached(L"Images/a.png"), nullptr);
    ASSERT_NE(waitForCached(L"Images/b.png"), nullptr);
    auto inUse = loader->getStream(L"Images/a.png");
    loader->releaseUnusedStreams();
    EXPECT_NE(loader->findStream(L"Images/a.png"), nullptr);
    EXPECT_EQ(loader->findStream(L"Images/b.png"), nullptr);
    EXPECT_TRUE(readAll(*inUse) == kImage);
    // With the last outside user gone, the same call now drops a.png as well.
    inUse.reset();
    loader->releaseUnusedStreams();
    EXPECT_EQ(loader->findStream(L"Images/a.png"), nullptr);
}

TEST_F(StreamLoadMgrTest, StoppingDropsPendingPreloadsAndTheMainThreadStillReads) {
    // With the worker held, both preloads are certain to be pending when clear() runs; a free
    // worker might already have cached them.
    WorkerGate gate(loader);
    loader->preload(L"Images/a.png");
    loader->preload(L"Images/b.png");
    loader->clear(); // what clearAndStop does first, while the worker is busy
    // Must come before stop(), which lets the worker finish and would otherwise wait on a closed
    // gate.
    gate.release();
    loader->stop();
    loader->preload(L"Images/b.png"); // queued, never run
    EXPECT_EQ(loader->findStream(L"Images/a.png"), nullptr);
    EXPECT_EQ(loader->findStream(L"Images/b.png"), nullptr);
    auto stream = loader->getStream(L"Images/a.png");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(readAll(*stream) == kImage);
}

// Engine state for the cases that depend on the game mode and the engine thread.
class StreamLoadMgrEngineTest : public test::EngineFixture {
protected:
    void SetUp() override {
        test::EngineFixture::SetUp();
        ASSERT_TRUE(game.archive("Data/data003.qvdat", {{"Images/a.png", kOther}}));
        ASSERT_TRUE(game.openLog());
        loader = CStreamLoadMgr::GetInstance();
    }
    void TearDown() override {
        // The loader stops first, so no queued load runs after the engine state is torn down.
        loader->clearAndStop();
        test::EngineFixture::TearDown();
    }
    test::GameFolder game;
    CStreamLoadMgr* loader = nullptr;
};

TEST_F(StreamLoadMgrEngineTest, TheEditorLoadsACachedPathAgainAndKeepsTheFirstStream) {
    Core::InitNovelState(false);
    // Outside game mode a cached path is read again, hence two opens in the log where game mode
    // has one.
    Core::CoreVars()->gameMode = false;
    loader->preload(L"Images/a.png");
    auto first = waitForCached(L"Images/a.png");
    ASSERT_NE(first, nullptr);
    loader->preload(L"Images/a.png");
    loader->stop();
    std::string log = game.closeLog();
    EXPECT_EQ(test::countOf(log, "[NStream::open] filename:Images/a.png"), 2u) << log;
    EXPECT_EQ(loader->findStream(L"Images/a.png")->shareCount(), first->shareCount() + 1)
        << "the second load was dropped: the cache still shares the first one's bytes";
}

TEST_F(StreamLoadMgrEngineTest, AFailedPreloadIsLoggedOnTheWorkerWithoutAnErrorBox) {
    Core::InitNovelState(true);
    Core::CoreVars()->gameMode = true;
    // Makes the test's thread the engine thread, so the loader's worker is a different one.
    Core::setEngineThread();
    ::testing::internal::CaptureStderr();
    // Two kinds of failure: no archive exists for Config/, while the Images archive exists but
    // lacks the entry. Both end in the same concurrentStreamLoader line.
    loader->preload(L"Config/settings.xml");
    loader->preload(L"Images/none.png");
    // Both loads must be over before the capture ends, or a late box would be missed.
    loader->stop();
    std::string boxes = ::testing::internal::GetCapturedStderr();
    std::string log = game.closeLog();
    EXPECT_EQ(boxes.find("[Kestrin]"), std::string::npos) << boxes;
    EXPECT_NE(log.find("\nERROR! NO SUCH QVDAT EXISTS! name:'Config/' (patch:false)\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("\n[NHelper::concurrentStreamLoader] ERROR: open stream FAILED. "
                       "filepath:Config/settings.xml \n\n"),
              std::string::npos);
    EXPECT_NE(
        log.find(
            "\n[NHelper::concurrentStreamLoader] ERROR: open stream FAILED. filepath:Images/none.png \n\n"),
        std::string::npos);
    EXPECT_EQ(loader->findStream(L"Images/none.png"), nullptr);

    // The same failure on the engine thread does raise the box: the capture above would have seen one.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(loader->getStream(L"Config/settings.xml"), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("[Kestrin]"), std::string::npos);
}

} // namespace
