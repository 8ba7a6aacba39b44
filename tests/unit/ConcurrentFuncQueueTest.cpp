/*
 * Checks a queue whose worker thread runs pushed functions in order and reports each through a
 * future. The tests cover how the worker sleeps and wakes, what stopping and clearing do to
 * waiting tasks, and how exceptions are kept from ending the worker. Where the outcome depends on
 * a task still being under way, a blocking task holds the worker so that later pushes are sure to
 * be waiting. Stopping waits for the worker, so results can be read straight after it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Utility/ConcurrentFuncQueue.h"

using kst::CoreUtility::ConcurrentFuncQueue;
using namespace std::chrono_literals;

namespace {

// Holds the worker inside one task until the test lets it go.
class BlockingTask {
public:
    // Returns only once the worker is inside the task, so whatever is pushed next has to wait
    // behind it. The task uses this object, which must outlive it, and the promises allow one push
    // and one release per object.
    std::future<void> pushInto(ConcurrentFuncQueue& queue) {
        auto future = queue.push([this] {
            m_started.set_value();
            m_release.get_future().wait();
            m_finished = true;
        });
        m_started.get_future().wait();
        return future;
    }
    void release() { m_release.set_value(); }
    // Releases from another thread, for a test whose own thread is about to block until the task
    // ends.
    void releaseLater(std::chrono::milliseconds delay) {
        m_releaser = std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            release();
        });
    }
    bool finished() const { return m_finished; }
    ~BlockingTask() {
        // Destroying a thread that is still joinable would terminate the process.
        if (m_releaser.joinable()) {
            m_releaser.join();
        }
    }

private:
    std::promise<void> m_started;
    std::promise<void> m_release;
    // Written by the worker and read by the test thread, hence atomic.
    std::atomic<bool> m_finished{false};
    std::thread m_releaser;
};

// Times any thread of this process gave up the processor of its own accord: a thread that polls adds
// one per poll, a thread asleep on a condition none.
long long voluntarySwitchesOfAllThreads() {
    long long total = 0;
    // Linux lists every thread of the process here, each with its own status file.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            // The name has to stand at the start of the line, or the nonvoluntary counter, which
            // contains it, would be added too.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                total += std::stoll(line.substr(line.find(':') + 1));
            }
        }
    }
    return total;
}

TEST(ConcurrentFuncQueueTest, AnIdleWorkerSleepsUntilAPushWakesIt) {
    ConcurrentFuncQueue queue;
    // Waiting for a first task makes sure the worker is up before the count starts.
    queue.push([] {}).get();
    std::this_thread::sleep_for(20ms); // the worker has gone to sleep
    const long long before = voluntarySwitchesOfAllThreads();
    std::this_thread::sleep_for(300ms); // a worker polling every millisecond would switch ~300 times
    // The limit of 30 leaves room for stray wakeups yet lies far below the 300 or so of a polling
    // worker.
    EXPECT_LT(voluntarySwitchesOfAllThreads() - before, 30);

    bool ran = false;
    auto woken = queue.push([&] { ran = true; });
    // A bounded wait turns a missed wakeup into a failed assertion here.
    ASSERT_EQ(woken.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(ran);
}

TEST(ConcurrentFuncQueueTest, StopRunsEveryPendingTaskInOrderAndNoLaterOne) {
    ConcurrentFuncQueue queue;
    std::vector<int> ran;
    for (int task = 0; task < 50; ++task) {
        queue.push([&ran, task] { ran.push_back(task); });
    }
    queue.stop();

    std::vector<int> expected;
    for (int task = 0; task < 50; ++task) {
        expected.push_back(task);
    }
    // The vector needs no lock, since stop returns only after the worker has run the tasks.
    EXPECT_EQ(ran, expected);

    bool lateRan = false;
    auto late = queue.push([&] { lateRan = true; });
    // A task pushed after the stop never runs, and its future throws instead of blocking for ever.
    EXPECT_THROW(late.get(), std::future_error);
    EXPECT_FALSE(lateRan);
}

TEST(ConcurrentFuncQueueTest, ClearAndStopDropsPendingTasksAndLetsTheRunningOneFinish) {
    ConcurrentFuncQueue queue;
    BlockingTask running;
    auto runningFuture = running.pushInto(queue);
    std::atomic<int> pendingRan{0};
    for (int task = 0; task < 10; ++task) {
        queue.push([&] { ++pendingRan; });
    }
    // The delay keeps the worker busy while clearAndStop empties the queue, so none of the ten
    // tasks can slip through first.
    running.releaseLater(100ms);
    queue.clearAndStop();

    EXPECT_TRUE(running.finished());
    EXPECT_EQ(runningFuture.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(pendingRan, 0);
}

TEST(ConcurrentFuncQueueTest, SecondStopReturnsAtOnceAndTheDestructorAfterIt) {
    // Held by pointer so that the test decides when the destructor runs.
    auto queue = std::make_unique<ConcurrentFuncQueue>();
    int ran = 0;
    queue->push([&] { ++ran; });
    queue->stop();
    queue->stop();
    queue.reset();
    EXPECT_EQ(ran, 1);
}

TEST(ConcurrentFuncQueueTest, ThrowingTaskStoresItsExceptionAndTheWorkerGoesOn) {
    ConcurrentFuncQueue queue;
    auto throwing = queue.push([] { throw std::runtime_error("task failed"); });
    bool nextRan = false;
    auto next = queue.push([&] { nextRan = true; });

    // The exception arrives at the caller through the future, and the next task shows that the
    // worker outlived it.
    EXPECT_THROW(throwing.get(), std::runtime_error);
    next.get();
    EXPECT_TRUE(nextRan);
}

TEST(ConcurrentFuncQueueTest, IdleFunctionRunsWhileNothingIsPendingAndMayThrow) {
    // Declared before the queue so that it outlives the worker, which counts on it until the queue
    // is destroyed.
    std::atomic<int> idleTurns{0};
    ConcurrentFuncQueue queue([&] {
        ++idleTurns;
        throw std::runtime_error("idle failed");
    });
    // Reaching three turns proves that a throwing idle function is called again.
    while (idleTurns < 3) {
        std::this_thread::sleep_for(1ms);
    }
    auto task = queue.push([] {});
    EXPECT_EQ(task.wait_for(10s), std::future_status::ready);
}

TEST(ConcurrentFuncQueueTest, TaskMayStopItsOwnQueue) {
    auto queue = std::make_unique<ConcurrentFuncQueue>();
    auto stopping = queue->push([&] { queue->stop(); });
    // A worker cannot join itself, so stop must skip that wait on its own thread; an error from it
    // would surface in this future.
    EXPECT_NO_THROW(stopping.get());
    queue.reset(); // joins the worker that stopped itself
}

TEST(ConcurrentFuncQueueTest, ClearWhileAnotherThreadStopsDoesNotLoseTheStop) {
    ConcurrentFuncQueue queue;
    BlockingTask running;
    running.pushInto(queue);
    queue.push([] {});
    // Stop blocks until the held worker is done, so it needs a thread of its own.
    std::thread stopper([&] { queue.stop(); });
    std::this_thread::sleep_for(50ms); // the stopper has queued its stop and waits for the worker
    queue.clear();
    // Only after the clear, otherwise the worker could reach the stop before there was anything to
    // lose.
    running.release();
    stopper.join(); // never returns if the clear dropped the stop
    EXPECT_TRUE(running.finished());
}

} // namespace
