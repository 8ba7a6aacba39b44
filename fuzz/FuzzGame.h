#pragma once
// The small headless game folder that the fuzz targets read from: the sample's settings and command
// file, a sub-script, a global file and an empty data folder, written once per process into a
// temporary folder that is removed at exit. Nothing here opens a window.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Utility/NHelper.h"
#include "support/TempFolder.h"

namespace kst::fuzz {

class FuzzGame {
public:
    static FuzzGame& instance() {
        static FuzzGame game;
        return game;
    }

    std::wstring base() const { return m_folder.path().wstring() + L"/"; }
    std::filesystem::path path(const std::string& relative) const { return m_folder / relative; }

    void writeFile(const std::string& relative, const std::uint8_t* data, std::size_t size) const {
        std::filesystem::create_directories(path(relative).parent_path());
        std::ofstream file(path(relative), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    void writeFile(const std::string& relative, const std::string& text) const {
        writeFile(relative, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }

    // The files as the fixture first wrote them.
    static std::string settingsFile() { return sampleFile("Config/settings.xml"); }
    static std::string commandFile() { return sampleFile("Config/commands.xml"); }
    static std::string globalFile() {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalVars>\n"
               "<var var_name=\"seen\" type=\"1\" literal=\"3\" range=\"3\"/>\n</GlobalVars>\n"
               "<ReadTracker>\n<Script name=\"main.txt\"><start-end start=\"0\" end=\"4\"/></Script>\n"
               "</ReadTracker>\n";
    }
    void restoreStartFiles() const {
        writeFile("Config/settings.xml", settingsFile());
        writeFile("Config/commands.xml", commandFile());
        writeFile("SaveData/global0.xml", globalFile());
    }

private:
    FuzzGame() {
        // Message boxes answer at once; a settings file that asks for the per-user data folder gets
        // one inside the fixture instead of the account's own.
        setenv("KESTRIN_DIALOGS", "no", 0);
        setenv("XDG_DATA_HOME", (m_folder / "userdata").c_str(), 1);
        std::filesystem::create_directories(m_folder / "Data");
        restoreStartFiles();
        writeFile("Scripts/sub.txt", "bookmark call _one _two\nvar subValue = _one\n\"A line from the "
                                     "sub-script.\n~\nwait 10\nscript_fin\n");
        writeFile("Scripts/other.txt", "bookmark start\nvar other = 1\njump main.txt\n");
        NHelper::setBaseDirectory(base());
    }

    static std::string sampleFile(const std::string& relative) {
        std::ifstream file(std::string(KESTRIN_SOURCE_DIR) + "/sample/" + relative, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    test::TempFolder m_folder{"kestrin-fuzz"};
};

inline std::string bytesOf(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace kst::fuzz
