#include "Utility/BackgroundWork.h"

#include "Utility/ConcurrentFuncQueue.h"
#include "Utility/Singleton.h"

namespace kst {

BackgroundWork* BackgroundWork::GetInstance() {
    return Singleton<BackgroundWork>::get();
}

BackgroundWork::BackgroundWork() = default;

BackgroundWork::~BackgroundWork() {
    finish();
}

void BackgroundWork::push(Task task) {
    if (!m_queue) {
        m_queue = std::make_unique<CoreUtility::ConcurrentFuncQueue>();
    }
    m_queue->push(std::move(task));
}

void BackgroundWork::waitUntilDone() {
    if (m_queue) {
        // The queue runs in order: the marker's turn comes after everything pushed before it.
        m_queue->push([] {}).wait();
    }
}

void BackgroundWork::finish() {
    if (m_queue) {
        m_queue->stop();
        m_queue.reset();
    }
}

} // namespace kst
