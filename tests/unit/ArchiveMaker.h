#pragma once
// Game archives made at test time: files packed with 7zz under the build's archive key, with traditional
// PKWARE encryption and a chosen compression method. Free of GoogleTest so the benchmarks use it too.
// The key is never printed: a failing pack reports only its exit status.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace kst::test {

enum class ZipMethod { Copy, Deflate, BZip2, LZMA };

struct ZipMethodInfo {
    ZipMethod method;
    const char* name;        // 7zz's -mm value
    std::uint16_t zipNumber; // the method number in the ZIP headers
};

inline const std::vector<ZipMethodInfo>& allZipMethods() {
    static const std::vector<ZipMethodInfo> methods = {
        {ZipMethod::Copy, "Copy", 0},
        {ZipMethod::Deflate, "Deflate", 8},
        {ZipMethod::BZip2, "BZip2", 12},
        {ZipMethod::LZMA, "LZMA", 14},
    };
    return methods;
}

inline const ZipMethodInfo& infoOf(ZipMethod method) {
    for (const auto& info : allZipMethods()) {
        if (info.method == method) {
            return info;
        }
    }
    return allZipMethods().front();
}

inline std::string readBinaryFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline void writeBinaryFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The key the engine was built with, from the file that configure writes.
inline std::string archiveKey() {
    std::string key = readBinaryFile(KESTRIN_ARCHIVE_KEY_FILE);
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) {
        key.pop_back();
    }
    return key;
}

// Text-like bytes that every method really compresses (7zz stores data that does not shrink).
inline std::string compressibleBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> words;
    for (int i = 0; i < 4000; ++i) {
        std::string word;
        int length = 2 + static_cast<int>(random() % 8);
        for (int j = 0; j < length; ++j) {
            word += static_cast<char>('a' + random() % 26);
        }
        words.push_back(word);
    }
    std::string bytes;
    bytes.reserve(size + 16);
    while (bytes.size() < size) {
        bytes += words[random() % words.size()];
        bytes += (random() % 13 == 0) ? '\n' : ' ';
        if (random() % 97 == 0) {
            bytes += std::to_string(random());
        }
    }
    bytes.resize(size);
    return bytes;
}

// Packs `files` (paths relative to `root`, which become the entry names) into a new `archive`.
inline bool packArchive(const std::filesystem::path& archive, const std::filesystem::path& root,
                        const std::vector<std::string>& files, ZipMethod method, const std::string& key) {
    std::filesystem::create_directories(archive.parent_path());
    std::filesystem::remove(archive);
    std::vector<std::string> arguments = {"7zz",
                                          "a",
                                          "-tzip",
                                          "-p" + key,
                                          "-mem=ZipCrypto",
                                          std::string("-mm=") + infoOf(method).name,
                                          "-bd",
                                          "-y",
                                          "--",
                                          std::filesystem::absolute(archive).string()};
    arguments.insert(arguments.end(), files.begin(), files.end());
    pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        if (chdir(root.c_str()) != 0) {
            _exit(126);
        }
        // 7zz echoes nothing of the password, but its chatter has no place in a test's output.
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) {
            _exit(126);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::exists(archive);
}

// Writes the files under `root` (entry name → content) and packs them.
inline bool makeArchive(const std::filesystem::path& archive, const std::filesystem::path& root,
                        const std::vector<std::pair<std::string, std::string>>& entries, ZipMethod method,
                        const std::string& key) {
    std::vector<std::string> names;
    for (const auto& [name, content] : entries) {
        writeBinaryFile(root / name, content);
        names.push_back(name);
    }
    return packArchive(archive, root, names, method, key);
}

} // namespace kst::test
