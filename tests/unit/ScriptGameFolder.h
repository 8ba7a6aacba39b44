#pragma once
// Scripts run through the real parser and the real command handlers, in a game folder of their own: a
// settings file, a command file with the keywords the tests need, script files, and the save data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>

#include <pugixml.hpp>

#include "98.Managers/CommandMgr/CommandMgr.h"
#include "ScriptTestSupport.h"
#include "support/TempFolder.h"

namespace kst::test {

// What a command file may rename for a test: English command word -> word, keyword name -> word.
struct Localisation {
    std::map<std::string, std::string> commands;
    std::map<std::string, std::string> options{{"else", "else"}};
    std::map<std::string, std::string> types; // keyword name ("all", "cg" ...) -> word
};

// One variable as the global file keeps it.
struct StoredVar {
    int type;
    std::string literal;
    bool operator==(const StoredVar& other) const { return type == other.type && literal == other.literal; }
};

inline void PrintTo(const StoredVar& var, std::ostream* out) {
    *out << "{type " << var.type << ", " << var.literal << "}";
}

// Every `var` child of GlobalVars; the range of each must be the global range.
inline std::map<std::string, StoredVar> globalVars(const pugi::xml_document& document) {
    std::map<std::string, StoredVar> vars;
    for (auto child : document.child("GlobalVars").children("var")) {
        EXPECT_EQ(child.attribute("range").as_int(), 2) << child.attribute("var_name").value();
        vars[child.attribute("var_name").value()] = {child.attribute("type").as_int(),
                                                     child.attribute("literal").value()};
    }
    return vars;
}

class ScriptGameTest : public ScriptTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_folder / "Config");
        std::filesystem::create_directories(m_folder / "Scripts");
        NHelper::setBaseDirectory(base());
        writeCommandFile(localisation());
        writeFile("Config/settings.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Marrowind>\n<Settings "
                                         "lang=\"eng\" CommandFile=\"commands.xml\" />\n<GameSettings />\n"
                                         "</Marrowind>\n");
        ScriptTest::SetUp();
        // The registry built by the base fixture records calls; the real handlers come with a new one.
        CCommandMgr::CloseInstance();
        CCommandMgr::GetInstance();
        sysVars().writeDirectory = base();
        gameMode();
    }
    void TearDown() override {
        ScriptTest::TearDown();
        CCommandMgr::CloseInstance();
        NHelper::setBaseDirectory(L"");
    }

    // A test that needs other words overrides this.
    virtual Localisation localisation() const { return {}; }

    std::wstring base() const { return m_folder.path().wstring() + L"/"; }
    std::filesystem::path path(const std::string& relative) const { return m_folder / relative; }
    void writeFile(const std::string& relative, const std::string& content) const {
        std::filesystem::create_directories(path(relative).parent_path());
        std::ofstream(path(relative), std::ios::binary) << content;
    }
    void writeScript(const std::string& name, const std::wstring& text) const {
        writeFile("Scripts/" + name, NHelper::ws2s(text));
    }

    // Reads the text on a main parser to its end (or until it stops).
    std::shared_ptr<Parser> run(const std::wstring& text) {
        auto main = mainParser(text);
        main->ReadScript(-1);
        return main;
    }

    static const VarRecord* variable(const std::wstring& name) {
        const auto& table = sysVars().variables.getCurrent();
        auto found = table.find(name);
        return found == table.end() ? nullptr : &found->second;
    }
    static std::wstring literalOf(const std::wstring& name) {
        const auto* record = variable(name);
        return record ? record->literal : L"(none)";
    }

    pugi::xml_document globalFile() const {
        pugi::xml_document document;
        document.load_file(path("SaveData/global0.xml").c_str());
        return document;
    }

private:
    void writeCommandFile(const Localisation& words) const {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ScriptStrings>\n<Commands>\n";
        for (const auto& [english, word] : words.commands) {
            xml += "<command cmd=\"" + english + "\"><word lang=\"eng\" name=\"" + word + "\"/></command>\n";
        }
        xml += "</Commands>\n<Keywords>\n<Types>\n";
        for (const auto& [name, word] : words.types) {
            xml += "<type name=\"" + name + "\" custom=\"" + word + "\"/>\n";
        }
        xml += "</Types>\n<CmdOptions>\n";
        for (const auto& [name, word] : words.options) {
            xml += "<option name=\"" + name + "\" custom=\"" + word + "\"/>\n";
        }
        xml += "</CmdOptions>\n<Types>\n";
        for (const auto& [name, word] : words.types) {
            xml += "<type name=\"" + name + "\" custom=\"" + word + "\"/>\n";
        }
        xml += "</Types>\n</Keywords>\n</ScriptStrings>\n";
        writeFile("Config/commands.xml", xml);
    }

    TempFolder m_folder{"kestrin-script-game"};
};

} // namespace kst::test
