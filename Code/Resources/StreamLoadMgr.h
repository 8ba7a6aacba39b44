#pragma once
// Opens archive streams in the background and keeps them until the main thread takes them.
namespace kst {

template <class T> class Singleton;

class CStreamLoadMgr {
public:
    static CStreamLoadMgr* GetInstance();
    static bool HasInstance();
    // Drops the pending loads and joins the worker.
    void clearAndStop() {}

private:
    friend class Singleton<CStreamLoadMgr>;
    CStreamLoadMgr() = default;
};

} // namespace kst
