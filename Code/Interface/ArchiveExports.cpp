// The exports for the external packing tool: the archive password and the in-place scramble.
#include "Interface/EngineExports.h"

#include <string>

#include "Resources/NStream.h"

using namespace kst;

KST_EXPORT const wchar_t* getKey() {
    static const std::wstring key = NHelper::s2ws(NStream::getArchiveKey());
    return key.c_str();
}

KST_EXPORT int fillKey(wchar_t* buffer) {
    if (!buffer) {
        return 0;
    }
    const std::wstring key = NHelper::s2ws(NStream::getArchiveKey());
    key.copy(buffer, key.size());
    buffer[key.size()] = L'\0';
    buffer[key.size() + 1] = L'\0';
    return static_cast<int>(key.size()) + 1;
}

KST_EXPORT bool compressQVDAT(const wchar_t* path) {
    return path != nullptr && NStream::compressQVDAT(path);
}
