#pragma once
// Resources shared by file name and released when nobody uses them any more.
#include <map>
#include <memory>
#include <string>

namespace kst {

template <class T> class ResourcePool {
public:
    std::shared_ptr<T> getExistingResource(const std::wstring& key) const {
        auto found = m_resources.find(key);
        return found == m_resources.end() ? nullptr : found->second;
    }
    void add(const std::wstring& key, std::shared_ptr<T> resource) { m_resources[key] = std::move(resource); }
    // Drops the entries that only the pool still holds.
    void releaseUnused() {
        for (auto it = m_resources.begin(); it != m_resources.end();) {
            it = it->second.use_count() <= 1 ? m_resources.erase(it) : std::next(it);
        }
    }
    void setSmoothAll(bool smooth) {
        for (auto& [key, resource] : m_resources) {
            resource->setSmooth(smooth);
        }
    }
    std::size_t size() const { return m_resources.size(); }

private:
    std::map<std::wstring, std::shared_ptr<T>> m_resources;
};

} // namespace kst
