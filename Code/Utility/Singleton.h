#pragma once
// The slot of a process singleton: created on first use by GetInstance, destroyed by CloseInstance.
// A class with a private constructor befriends Singleton<itself>.
#include <memory>

namespace kst {

template <class T> class Singleton {
public:
    static T* get() {
        auto& instance = slot();
        if (!instance) {
            instance.reset(new T());
        }
        return instance.get();
    }
    static void close() { slot().reset(); }
    static bool exists() { return slot() != nullptr; }

private:
    static std::unique_ptr<T>& slot() {
        static std::unique_ptr<T> instance;
        return instance;
    }
};

} // namespace kst
