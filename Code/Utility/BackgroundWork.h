#pragma once
// Slow work that a command starts and nobody waits for: encoding a screenshot, starting the desktop's
// opener. It runs in order on one worker thread, so that the frame that asked for it goes on at once and
// two pieces of work never race for one file. The worker exists only once there is work: a game that
// never takes a screenshot pays nothing for it. Main thread only.
#include <functional>
#include <memory>

namespace kst {

template <class T> class Singleton;

namespace CoreUtility {
class ConcurrentFuncQueue;
}

class BackgroundWork {
public:
    using Task = std::function<void()>;

    static BackgroundWork* GetInstance();

    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // The task must own what it reads: the caller's objects may be gone when it runs.
    void push(Task task);
    // Returns once everything pushed before has run.
    void waitUntilDone();
    // Runs what is pending and ends the worker; a later push starts a new one. The engine's close calls
    // it before the log closes, so that a screenshot taken just before quitting is still written.
    void finish();

private:
    friend class Singleton<BackgroundWork>;
    BackgroundWork();

    std::unique_ptr<CoreUtility::ConcurrentFuncQueue> m_queue;
};

} // namespace kst
