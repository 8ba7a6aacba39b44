#include <kestrin/platform/Platform.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace kst::platform {

namespace {

std::optional<std::string> nonEmptyEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

bool statPath(const std::string& path, struct stat& info) {
    return ::stat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return statPath(path, info) && S_ISDIR(info.st_mode);
}

} // namespace

std::optional<std::string> userDataFolder() {
    // A relative XDG_DATA_HOME is invalid by the XDG base-directory rules and would put user data
    // beneath whatever the current directory happens to be, so it falls back like an unset one.
    if (auto dataHome = nonEmptyEnvironment("XDG_DATA_HOME"); dataHome && dataHome->front() == '/') {
        return dataHome;
    }
    if (auto home = nonEmptyEnvironment("HOME")) {
        return *home + "/.local/share";
    }
    return std::nullopt;
}

bool createDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) {
        return true;
    }
    // A file of that name is not the folder the caller wants to write into.
    return errno == EEXIST && isDirectory(path);
}

bool fileExistsExactCase(const std::string& path) {
    // Linux names are case-sensitive, so a plain stat already requires the exact case.
    struct stat info {};
    return statPath(path, info);
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return statPath(path, info) && S_ISREG(info.st_mode);
}

std::string currentDirectory() {
    std::string buffer(256, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    return buffer;
}

bool setCurrentDirectory(const std::string& path) {
    return ::chdir(path.c_str()) == 0;
}

std::string modulePath() {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        // readlink does not say whether it truncated: a full buffer may have been cut short.
        if (static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool replaceFile(const std::string& from, const std::string& to) {
    // A file the user made private (or read-only) stays so after the engine wrote it.
    struct stat old {};
    if (statPath(to, old)) {
        ::chmod(from.c_str(), old.st_mode & 07777);
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string writeTargetOf(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

} // namespace kst::platform
