#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the end of
// the test. Header-only so that the benchmarks can use it as well.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kst::test {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "kestrin") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~TempFolder() {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

} // namespace kst::test
