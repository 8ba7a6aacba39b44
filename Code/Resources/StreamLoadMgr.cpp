#include "Resources/StreamLoadMgr.h"

#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "Utility/Singleton.h"

namespace kst {

namespace {
constexpr const wchar_t kPreloadTag[] = L"=CONCUR PRELOAD=";

// The patch archive first, then the folder's archive.
std::shared_ptr<NStream> openFromArchives(const std::wstring& path, const std::wstring& tag) {
    auto stream = std::make_shared<NStream>();
    if (stream->open(path, tag, true) || stream->open(path, tag, false)) {
        return stream;
    }
    return nullptr;
}
} // namespace

CStreamLoadMgr* CStreamLoadMgr::GetInstance() {
    return Singleton<CStreamLoadMgr>::get();
}

bool CStreamLoadMgr::HasInstance() {
    return Singleton<CStreamLoadMgr>::exists();
}

CStreamLoadMgr::CStreamLoadMgr() : ConcurrentFuncQueue(Task{}) {}

CStreamLoadMgr::~CStreamLoadMgr() {
    // The worker may be inside a preload that writes the cache: end it before the cache goes.
    clearAndStop();
}

std::wstring CStreamLoadMgr::withoutBaseDirectory(const std::wstring& path) {
    return NStream::toResourcePath(path);
}

bool CStreamLoadMgr::isCached(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(m_cacheLock);
    return m_streams.count(path) != 0;
}

void CStreamLoadMgr::preload(const std::wstring& path) {
    if (!m_enabled || !NStream::isPackaged()) {
        return;
    }
    std::wstring resourcePath = withoutBaseDirectory(path);
    // The editor reloads a cached path, since its files may have been packed anew meanwhile.
    bool editing = Core::SysVars() != nullptr && !Core::isGameMode();
    if (!editing && isCached(resourcePath)) {
        return;
    }
    push([this, resourcePath] { NHelper::concurrentStreamLoader(this, resourcePath); });
}

void NHelper::concurrentStreamLoader(CStreamLoadMgr* loader, const std::wstring& path) {
    auto stream = openFromArchives(path, kPreloadTag);
    if (!stream) {
        LogMgr::GetInstance()->Print(
            L"\n[NHelper::concurrentStreamLoader] ERROR: open stream FAILED. filepath:%s \n\n", path);
        return;
    }
    loader->cacheOpenedStream(path, std::move(stream));
}

void CStreamLoadMgr::cacheOpenedStream(const std::wstring& path, std::shared_ptr<NStream> stream) {
    std::lock_guard<std::mutex> lock(m_cacheLock);
    m_streams.emplace(path, std::move(stream)); // a path cached meanwhile keeps its stream
}

std::shared_ptr<NStream> CStreamLoadMgr::findStream(const std::wstring& path) {
    std::wstring resourcePath = withoutBaseDirectory(path);
    std::lock_guard<std::mutex> lock(m_cacheLock);
    auto found = m_streams.find(resourcePath);
    if (found == m_streams.end()) {
        return nullptr;
    }
    // A reader of its own over the cached bytes: two users never share a read position.
    return std::make_shared<NStream>(*found->second);
}

std::shared_ptr<NStream> CStreamLoadMgr::getStream(const std::wstring& path) {
    if (auto cached = findStream(path)) {
        return cached;
    }
    return openFromArchives(path, L"");
}

void CStreamLoadMgr::content() {
    std::lock_guard<std::mutex> lock(m_cacheLock);
    auto* log = LogMgr::GetInstance();
    if (m_streams.empty()) {
        log->Print(L"[NStream::content] empty \n");
        return;
    }
    for (const auto& [path, stream] : m_streams) {
        log->Print(L"[NStream::content] name:\"%s\" use_count:%i \n", path,
                   static_cast<int>(stream->shareCount()));
    }
}

void CStreamLoadMgr::releaseUnusedStreams() {
    std::lock_guard<std::mutex> lock(m_cacheLock);
    for (auto it = m_streams.begin(); it != m_streams.end();) {
        it = it->second->shareCount() <= 1 ? m_streams.erase(it) : std::next(it);
    }
}

} // namespace kst
