#include "Utility/NHelper.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <kestrin/platform/Platform.h>

#include "Utility/Utf8.h"

namespace kst {

const std::string& getEngineVersion() {
    static const std::string version = "7.1.0";
    return version;
}

const std::wstring& getEngineVersionW() {
    static const std::wstring version = NHelper::s2ws(getEngineVersion());
    return version;
}

namespace NHelper {

namespace {
std::wstring& baseDirectorySlot() {
    static std::wstring directory;
    return directory;
}
} // namespace

void setBaseDirectory(const std::wstring& directory) {
    baseDirectorySlot() = directory;
}
const std::wstring& baseDirectory() {
    return baseDirectorySlot();
}

std::wstring s2ws(const std::string& utf8) {
    return utf8::decode(utf8);
}
std::string ws2s(const std::wstring& wide) {
    return utf8::encode(wide);
}

bool readUtf8File(const std::wstring& path, std::wstring& text) {
    std::ifstream file(ws2s(path), std::ios::binary);
    if (!file) {
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    text = s2ws(bytes);
    return true;
}

void replaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    if (from.empty()) {
        return;
    }
    for (auto at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::wstring replaceAllCopy(std::wstring text, const std::wstring& from, const std::wstring& to) {
    replaceAll(text, from, to);
    return text;
}

bool parseDouble(const std::wstring& text, double& value) {
    std::string narrow = ws2s(text);
    if (narrow.empty()) {
        return false;
    }
    // strtod follows LC_NUMERIC; the engine never changes it from "C", and a host that does would
    // only shift the decimal point, which the check below then rejects.
    char* end = nullptr;
    errno = 0;
    double parsed = std::strtod(narrow.c_str(), &end);
    if (end != narrow.c_str() + narrow.size() || errno == ERANGE || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

void debugOutputA(const std::string& text) {
    if (platform::debuggerAttached()) {
        platform::debuggerOutput(text);
    }
}

void debugOutputW(const std::wstring& text) {
    debugOutputA(ws2s(text));
}

} // namespace NHelper
} // namespace kst
