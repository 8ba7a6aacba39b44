#include "Utility/ConcurrentFuncQueue.h"

#include <atomic>
#include <chrono>
#include <string>

#include <kestrin/platform/Platform.h>

namespace kst::CoreUtility {

namespace {
std::atomic<int>& liveQueueCount() {
    static std::atomic<int> count{0};
    return count;
}
} // namespace

ConcurrentFuncQueue::ConcurrentFuncQueue(Task idle) : m_idle(std::move(idle)) {
    m_worker = std::thread([this] { workerLoop(); });
    m_workerId = m_worker.get_id();
    // Counted only once the thread exists: a constructor that throws has no destructor to count down.
    ++liveQueueCount();
}

ConcurrentFuncQueue::~ConcurrentFuncQueue() {
    clearAndStop();
    int remaining = --liveQueueCount();
    platform::debuggerOutput("\n~concurrentFuncQueue) rem threads:" + std::to_string(remaining) + "\n");
}

int ConcurrentFuncQueue::liveQueues() {
    return liveQueueCount();
}

std::future<void> ConcurrentFuncQueue::push(Task task) {
    auto packaged = std::make_shared<std::packaged_task<void()>>(std::move(task));
    auto future = packaged->get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Behind a queued stop the task could never run; keeping it would only hold its captures alive.
        if (m_stopQueued) {
            return future;
        }
        m_pending.emplace_back([packaged] { (*packaged)(); });
    }
    m_pushed.notify_one();
    return future;
}

void ConcurrentFuncQueue::clear() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.clear();
        // A stop already queued must survive, or the thread joining the worker would wait forever.
        if (!m_stopQueued) {
            return;
        }
        m_pending.push_back(stopTask());
    }
    m_pushed.notify_one();
}

void ConcurrentFuncQueue::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stopQueued) {
            m_stopQueued = true;
            m_pending.push_back(stopTask());
        }
    }
    m_pushed.notify_one();
    joinWorker();
}

void ConcurrentFuncQueue::clearAndStop() {
    clear();
    stop();
}

ConcurrentFuncQueue::Task ConcurrentFuncQueue::stopTask() {
    return [this] {
        m_stopFlag = true;
    };
}

void ConcurrentFuncQueue::joinWorker() {
    // A task that stops its own queue cannot wait for itself; the stop task ends the loop after it, and
    // the next stop from another thread (at the latest the destructor's) joins.
    if (std::this_thread::get_id() == m_workerId) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_joinMutex);
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

bool ConcurrentFuncQueue::takeNext(Task& into) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pending.empty()) {
        return false;
    }
    into = std::move(m_pending.front());
    m_pending.pop_front();
    return true;
}

// An idle worker without an idle function has nothing to do until a push: it sleeps on the condition
// instead of waking every millisecond to look. An idle function is polled, but a push still wakes it.
void ConcurrentFuncQueue::waitForWork() {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto workQueued = [this] { return !m_pending.empty(); };
    if (m_idle) {
        m_pushed.wait_for(lock, std::chrono::milliseconds(1), workQueued);
    } else {
        m_pushed.wait(lock, workQueued);
    }
}

void ConcurrentFuncQueue::workerLoop() {
    while (!m_stopFlag) {
        if (takeNext(m_current)) {
            m_current();
            continue;
        }
        if (m_idle) {
            // The idle function has no future to carry an exception; it must not end the worker.
            try {
                m_idle();
            } catch (...) {
            }
        }
        waitForWork();
    }
}

} // namespace kst::CoreUtility
