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
    ++liveQueueCount();
    m_worker = std::thread([this] { workerLoop(); });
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
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.emplace_back([packaged] { (*packaged)(); });
    return future;
}

void ConcurrentFuncQueue::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.clear();
}

void ConcurrentFuncQueue::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopQueued) {
            return;
        }
        m_stopQueued = true;
        m_pending.emplace_back([this] { m_stopFlag = true; });
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void ConcurrentFuncQueue::clearAndStop() {
    clear();
    stop();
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

void ConcurrentFuncQueue::workerLoop() {
    while (!m_stopFlag) {
        if (takeNext(m_current)) {
            m_current();
        } else if (m_idle) {
            m_idle();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace kst::CoreUtility
