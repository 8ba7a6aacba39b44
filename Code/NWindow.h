#pragma once
// The window's side of the game: requests from the window (its close button), automatic and skipping
// text reading, and the game's settings file.
#include <chrono>
#include <deque>

namespace kst {

template <class T> class Singleton;

class NWindow {
public:
    static NWindow* GetInstance();

    enum WindowRequest { REQUEST_CLOSE = 1 };

    void PushWindowRequest(int request);
    void ProcessWindowRequests();
    void ApplyTextreadMethod();

    // Fills the newest game state from the settings file and the global variables file.
    bool loadNovelSettings();

private:
    friend class Singleton<NWindow>;
    NWindow() = default;

    void applyAutomaticReading();
    void applySkipReading();

    std::deque<int> m_windowRequests;
    std::chrono::steady_clock::time_point m_autoWaitStart;
    bool m_autoWaitRestart = true;
};

} // namespace kst
