#pragma once
// Reads archive entries ahead of time on a worker thread and keeps them until a loader needs them.
// Nobody waits for a preload: a resource needed before its preload has finished is read on the spot.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Resources/NStream.h"
#include "Utility/ConcurrentFuncQueue.h"

namespace kst {

template <class T> class Singleton;

class CStreamLoadMgr : public CoreUtility::ConcurrentFuncQueue {
public:
    static CStreamLoadMgr* GetInstance();
    static bool HasInstance();

    ~CStreamLoadMgr() override;

    // Queues a background read of the entry, in a packaged game only.
    void preload(const std::wstring& path);
    // The cached stream, or null. The result reads from the cached bytes with a position of its own.
    std::shared_ptr<NStream> findStream(const std::wstring& path);
    // The cached stream, else the entry read now from the patch archive, else from the folder's archive
    // (not cached); null when neither has it.
    std::shared_ptr<NStream> getStream(const std::wstring& path);
    // Logs the cached streams with the number of streams that share each one's bytes.
    void content();
    // Drops the cached streams that nobody but the cache reads.
    void releaseUnusedStreams();

    // The worker's half of a preload: opens the entry and caches it unless the path is cached already.
    void cacheOpenedStream(const std::wstring& path, std::shared_ptr<NStream> stream);

private:
    friend class Singleton<CStreamLoadMgr>;
    CStreamLoadMgr();

    bool isCached(const std::wstring& path);
    static std::wstring withoutBaseDirectory(const std::wstring& path);

    std::unordered_map<std::wstring, std::shared_ptr<NStream>> m_streams;
    std::mutex m_cacheLock; // guards m_streams on both threads
    bool m_enabled = true;
};

namespace NHelper {
// The body of a preload task, run on the loader's worker thread.
void concurrentStreamLoader(CStreamLoadMgr* loader, const std::wstring& path);
} // namespace NHelper

} // namespace kst
