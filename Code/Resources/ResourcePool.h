#pragma once
// Resources shared by file key: each file is decoded once per pool, and an entry stays while anybody
// shows it. A pool remembers whether the game ships this kind of resource as loose files or in the
// archives, decided by its first successful load.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "Resources/LoadMethod.h"
#include "Resources/NStream.h"
#include "Utility/TextFormat.h"

namespace kst {

// The engine services a pool needs, kept out of this header.
namespace ResourcePoolSupport {
void activateRenderContext();
void flushGl();
void writeLog(const std::wstring& line);
void writeLog(const std::wstring& line, bool errorLine);
// File and resource names are quoted in the line: only the format decides whether it is an error line.
template <class... Args> void logFormatted(const wchar_t* format, const Args&... args) {
    writeLog(formatWide(format, args...),
             std::wstring_view(format).find(L"ERROR") != std::wstring_view::npos);
}
bool isGameMode();
bool smoothByDefault();
std::wstring normalizedBaseDirectory();
bool looseFileExists(const std::wstring& path);
std::shared_ptr<NStream> archiveStream(const std::wstring& path);
int mainParserLine();
int currentParserLine();
} // namespace ResourcePoolSupport

// How a failed load is reported. The draw path asks for the same missing file every frame, and each
// "ERROR" line is a modal box in game mode: it reports a failure once, until the file loads again.
enum class FailureReport { Always, OncePerOccurrence };

template <class T> class ResourcePool {
public:
    ResourcePool() = default;
    ~ResourcePool() {
        releaseAllResources();
        ResourcePoolSupport::writeLog(L"[~ResourcePool] DESTRUCTION COMPLETE\n");
    }
    ResourcePool(const ResourcePool&) = delete;
    ResourcePool& operator=(const ResourcePool&) = delete;

    // Fills the handle with the pooled resource of the path ("Images/" + name), loading it when needed;
    // `reload` reads the file again and replaces the entry. False leaves the handle empty.
    bool getNewResource(std::shared_ptr<T>& handle, const std::wstring& path, bool reload,
                        FailureReport report = FailureReport::Always);
    bool getExistingResource(std::shared_ptr<T>& handle, const std::wstring& fileName,
                             const std::wstring& key);

    void setLoadMethod(LoadMethod method);
    LoadMethod loadMethod() const { return m_loadMethod; }
    // The failure exit of a load.
    bool releaseResource(std::shared_ptr<T>& handle);

    std::size_t size() const { return m_entries.size(); }
    void printPool() const;
    // Drops the entries that only the pool still holds.
    void releaseUnusedResources();
    void releaseAllResources();
    void setSmoothAll(bool smooth);
    void Update() {}

    // The pool key of a resource path: the text behind its folder, so "Images/sub/a.png" is "sub/a.png".
    static std::wstring fileKey(const std::wstring& path);

private:
    static std::wstring keyOfFullPath(const std::wstring& fullPath, std::size_t baseLength);
    bool loadFromLooseFiles(T& resource, const std::wstring& patchPath, const std::wstring& filePath);
    bool loadFromArchive(std::shared_ptr<T>& handle, const std::wstring& filePath, FailureReport report);
    void reportFailure(const wchar_t* format, const std::wstring& filePath, FailureReport report);
    void logNewResource(const std::wstring& key, const std::wstring& filePath, long useCount) const;

    std::unordered_map<std::wstring, std::shared_ptr<T>> m_entries;
    LoadMethod m_loadMethod = LOAD_UNDECIDED;
    std::unordered_set<std::wstring> m_reportedFailures; // paths whose failure is still going on
};

template <class T>
bool ResourcePool<T>::getNewResource(std::shared_ptr<T>& handle, const std::wstring& path, bool reload,
                                     FailureReport report) {
    const auto start = std::chrono::steady_clock::now();
    ResourcePoolSupport::activateRenderContext();
    const std::wstring base = ResourcePoolSupport::normalizedBaseDirectory();
    const std::wstring filePath = NHelper::normalizeSlashes(base + path);
    const std::wstring key = keyOfFullPath(filePath, base.size());

    if (!reload && getExistingResource(handle, filePath, key)) {
        if (ResourcePoolSupport::isGameMode()) {
            CalcTimePassed(start, L"");
        }
        return true;
    }

    handle = std::make_shared<T>();
    const std::wstring patchPath = NHelper::normalizeSlashes(base + L"Patch/" + path);
    const bool streamOnly = m_loadMethod == LOAD_FROM_STREAM && !reload;
    if (!streamOnly && loadFromLooseFiles(*handle, patchPath, filePath)) {
        setLoadMethod(LOAD_FROM_FILE);
    } else if (loadFromArchive(handle, filePath, report)) {
        setLoadMethod(LOAD_FROM_STREAM);
    } else {
        return releaseResource(handle);
    }

    handle->setFilename(key);
    handle->setSmooth(ResourcePoolSupport::smoothByDefault());
    ResourcePoolSupport::flushGl();
    m_entries[key] = handle;
    m_reportedFailures.erase(filePath);
    logNewResource(key, filePath, handle.use_count());
    CalcTimePassed(start, L"");
    return true;
}

template <class T>
bool ResourcePool<T>::getExistingResource(std::shared_ptr<T>& handle, const std::wstring& fileName,
                                          const std::wstring& key) {
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        return false;
    }
    if (ResourcePoolSupport::isGameMode()) {
        handle = found->second;
        ResourcePoolSupport::logFormatted(
            L"[ResourcePool::getExistingResource] filename:%s, refs:%i, pool_size:%i \n", fileName,
            static_cast<int>(handle.use_count()), static_cast<int>(m_entries.size()));
        return true;
    }
    // In the editor a file may have changed on disk: one that nobody shows any more is read again.
    if (found->second.use_count() > 1) {
        handle = found->second;
        return true;
    }
    ResourcePoolSupport::logFormatted(
        L"WARNING. (ResourcePool::getExistingResource) filename:%s, refs:0. RELEASING. WILL RELOAD. \n",
        fileName);
    handle.reset();
    m_entries.erase(found);
    return false;
}

template <class T>
bool ResourcePool<T>::loadFromLooseFiles(T& resource, const std::wstring& patchPath,
                                         const std::wstring& filePath) {
    for (const std::wstring* candidate : {&patchPath, &filePath}) {
        if (ResourcePoolSupport::looseFileExists(*candidate) &&
            resource.loadFromFile(NHelper::ws2s(*candidate))) {
            return true;
        }
    }
    return false;
}

template <class T>
bool ResourcePool<T>::loadFromArchive(std::shared_ptr<T>& handle, const std::wstring& filePath,
                                      FailureReport report) {
    auto stream = ResourcePoolSupport::archiveStream(filePath);
    if (!stream) {
        reportFailure(L"\n[ResourcePool::getNewResource] ERROR: open stream FAILED. filepath:%s \n\n",
                      filePath, report);
        return false;
    }
    if (!handle->loadFromStream(std::move(stream))) {
        reportFailure(L"\n[ResourcePool::getNewResource] ERROR: loadFromStream FAILED. filepath:%s \n\n",
                      filePath, report);
        return false;
    }
    return true;
}

template <class T>
void ResourcePool<T>::reportFailure(const wchar_t* format, const std::wstring& filePath,
                                    FailureReport report) {
    if (report == FailureReport::OncePerOccurrence && !m_reportedFailures.insert(filePath).second) {
        return;
    }
    ResourcePoolSupport::logFormatted(format, filePath);
}

template <class T>
void ResourcePool<T>::logNewResource(const std::wstring& key, const std::wstring& filePath,
                                     long useCount) const {
    ResourcePoolSupport::logFormatted(
        L"[ResourcePool::getNewResource] filename:%s, filepath:%s refs:%i, pool_size:%i, line(m:%i,c:%i) \n",
        key, filePath, static_cast<int>(useCount), static_cast<int>(m_entries.size()),
        ResourcePoolSupport::mainParserLine(), ResourcePoolSupport::currentParserLine());
}

template <class T> void ResourcePool<T>::setLoadMethod(LoadMethod method) {
    if (m_loadMethod != LOAD_UNDECIDED) {
        return;
    }
    if (method == LOAD_FROM_FILE) {
        ResourcePoolSupport::writeLog(
            L"\n[ResourcePool::getNewResource] LOAD METHOD SET: LOAD_FROM_FILE \n\n");
    } else if (method == LOAD_FROM_STREAM) {
        ResourcePoolSupport::writeLog(
            L"\n[ResourcePool::getNewResource] LOAD METHOD SET: LOAD_FROM_STREAM \n\n");
    }
    m_loadMethod = method;
}

template <class T> bool ResourcePool<T>::releaseResource(std::shared_ptr<T>& handle) {
    handle.reset();
    ResourcePoolSupport::flushGl();
    return false;
}

template <class T> void ResourcePool<T>::printPool() const {
    if (m_entries.empty()) {
        ResourcePoolSupport::writeLog(L"[ResourcePool::printPool] pool empty \n");
        return;
    }
    for (const auto& [key, resource] : m_entries) {
        ResourcePoolSupport::logFormatted(
            L"[ResourcePool::printPool] pool contents. name:\"%s\" use_count:%i \n", key,
            static_cast<int>(resource.use_count()));
    }
}

template <class T> void ResourcePool<T>::releaseUnusedResources() {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        it = it->second.use_count() <= 1 ? m_entries.erase(it) : std::next(it);
    }
}

template <class T> void ResourcePool<T>::releaseAllResources() {
    ResourcePoolSupport::activateRenderContext();
    for (const auto& [key, resource] : m_entries) {
        if (resource.use_count() > 1) {
            ResourcePoolSupport::logFormatted(L"[releaseAllResources] WARNING. name:%s use_count:%i \n", key,
                                              static_cast<int>(resource.use_count()));
        }
    }
    m_entries.clear();
    printPool();
    ResourcePoolSupport::writeLog(L"[releaseAllResources] COMPLETE \n\n");
}

template <class T> void ResourcePool<T>::setSmoothAll(bool smooth) {
    for (auto& [key, resource] : m_entries) {
        resource->setSmooth(smooth);
    }
}

template <class T> std::wstring ResourcePool<T>::fileKey(const std::wstring& path) {
    const std::wstring base = ResourcePoolSupport::normalizedBaseDirectory();
    return keyOfFullPath(NHelper::normalizeSlashes(base + path), base.size());
}

template <class T>
std::wstring ResourcePool<T>::keyOfFullPath(const std::wstring& fullPath, std::size_t baseLength) {
    const auto folderEnd = fullPath.find(L'/', baseLength);
    return folderEnd == std::wstring::npos ? fullPath : fullPath.substr(folderEnd + 1);
}

} // namespace kst
