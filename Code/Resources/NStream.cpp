#include "Resources/NStream.h"

#include "Utility/NHelper.h"

namespace kst {

bool NStream::ReadTxtFile(const std::wstring& path, std::wstring& text) {
    return NHelper::readUtf8File(path, text);
}

} // namespace kst
