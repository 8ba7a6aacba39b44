#pragma once
// One worker thread that runs queued tasks in order, one per turn. Without an idle function an idle
// worker sleeps until a task or a stop is pushed; with one it runs it about once a millisecond.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace kst::CoreUtility {

class ConcurrentFuncQueue {
public:
    using Task = std::function<void()>;

    explicit ConcurrentFuncQueue(Task idle = {});
    virtual ~ConcurrentFuncQueue();
    ConcurrentFuncQueue(const ConcurrentFuncQueue&) = delete;
    ConcurrentFuncQueue& operator=(const ConcurrentFuncQueue&) = delete;

    // Safe from any thread. The future is ready once the task has run; an exception thrown by the task
    // is stored in it and never ends the worker. A task pushed after stop() never runs: its future
    // reports a broken promise at once.
    std::future<void> push(Task task);
    // Drops every pending task; a running one finishes.
    void clear();
    // Runs the pending tasks, then ends and joins the worker. Tasks pushed afterwards never run.
    void stop();
    void clearAndStop();

    // Number of queues alive in the process.
    static int liveQueues();

private:
    void workerLoop();
    bool takeNext(Task& into);
    void waitForWork();
    Task stopTask();
    void joinWorker();

    std::mutex m_mutex;
    std::condition_variable m_pushed; // guarded by m_mutex: a task or the stop was queued
    std::deque<Task> m_pending;
    bool m_stopFlag = false;   // written and read by the worker only (see stop())
    bool m_stopQueued = false; // guarded by m_mutex
    Task m_current;
    Task m_idle;
    std::mutex m_joinMutex;     // two threads stopping at once must not join the same thread twice
    std::thread::id m_workerId; // set once at construction: readable while another thread joins
    std::thread m_worker;       // last: starts after every other member is ready
};

} // namespace kst::CoreUtility
