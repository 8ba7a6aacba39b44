// The game's settings file and the global variables, read into a new game state.
#include <filesystem>
#include <string>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>

#include <kestrin/platform/Platform.h>

#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "NWindow.h"
#include "NovelState.h"
#include "Resources/HeaderConstants.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"

namespace kst {

namespace {

constexpr const char* kRealSettings[] = {"qv_sysMasterVolume", "qv_sysBgmVolume", "qv_sysSfxVolume",
                                         "qv_sysVoiceVolume",  "qv_sysTextSpeed", "qv_sysAutoSpeed",
                                         "qv_sysAutoWait"};

enum WriteDirectoryType { WRITE_TO_BASE_DIRECTORY = 0, WRITE_TO_USER_DATA_FOLDER = 1 };

void warnNotANumber(const pugi::xml_attribute& attribute) {
    LogMgr::GetInstance()->Print(L"WARNING. settings attribute %s is not a number: %s \n",
                                 NHelper::s2ws(attribute.name()), NHelper::s2ws(attribute.value()));
}

// A missing or empty attribute reads as 0 without a word; a text that is no number is logged.
double readReal(const pugi::xml_attribute& attribute) {
    double value = 0;
    std::wstring text = NHelper::s2ws(attribute.value());
    if (!text.empty() && !NHelper::parseDouble(text, value)) {
        warnNotANumber(attribute);
        value = 0;
    }
    return value;
}

int readInt(const pugi::xml_attribute& attribute) {
    int value = 0;
    std::wstring text = NHelper::s2ws(attribute.value());
    if (!text.empty() && !NHelper::parseInt(text, value)) {
        warnNotANumber(attribute);
        value = 0;
    }
    return value;
}

void storeVariable(VariableTable& variables, const std::wstring& name, VarType type, VarRange range,
                   std::wstring literal) {
    VarRecord& record = variables[name];
    record.type = static_cast<std::uint8_t>(type);
    record.range = static_cast<std::uint8_t>(range);
    record.literal = std::move(literal);
}

void readRealSettings(pugi::xml_node gameSettings, VariableTable& variables) {
    for (const char* name : kRealSettings) {
        double value = readReal(gameSettings.attribute(name));
        storeVariable(variables, NHelper::s2ws(name), VarType::NUMBER, VarRange::SETTING,
                      NHelper::formatFixed(value));
    }
}

// The project folder defaults to the title, and a title may well hold a "/" ("Fate/stay night") or be
// "..": such a name would put the save data outside the data folder, or in some other game's. Each
// character that could change the folder becomes "_", so the name stays one folder inside it.
std::string projectFolderName(const std::string& setting) {
    std::string name = setting;
    for (char& c : name) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
            c = '_';
        }
    }
    if (name == "." || name == "..") {
        name.assign(name.size(), '_');
    }
    if (name != setting) {
        LogMgr::GetInstance()->Print(
            L"WARNING. sysProjectFolder (%s) is not a plain folder name; the save data "
            L"goes to the folder %s \n",
            NHelper::s2ws(setting), NHelper::s2ws(name));
    }
    return name;
}

// Creates the folder and every missing folder above it; the per-user data folder itself need not
// exist yet on a fresh account.
bool createFolderChain(const std::string& path) {
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        platform::createDirectory(path.substr(0, slash));
    }
    return platform::createDirectory(path);
}

// The game folder's own name: "/games/Tale/" or, started from "Dlls", the folder above it.
std::string gameFolderName() {
    std::filesystem::path folder =
        std::filesystem::path(platform::currentDirectory()) / NHelper::ws2s(NHelper::baseDirectory());
    folder = folder.lexically_normal();
    if (!folder.has_filename()) {
        folder = folder.parent_path();
    }
    return folder.filename().string();
}

// Without a name of its own every such game would keep its saves in the data folder itself, mixed with
// every other game's: the game folder's name keeps them apart.
std::string nonEmptyProjectFolder(const std::string& projectFolder) {
    if (!projectFolder.empty()) {
        return projectFolder;
    }
    std::string name = gameFolderName();
    LogMgr::GetInstance()->Print(L"WARNING. sysProjectFolder and NovelTitle are empty; the save data goes to "
                                 L"the folder %s, named after the game folder \n",
                                 NHelper::s2ws(name));
    return name;
}

void useUserDataFolder(SysVars& sysVars, const std::string& projectFolder) {
    auto dataFolder = platform::userDataFolder();
    if (!dataFolder || dataFolder->empty()) {
        NHelper::SystemMessage("[NWindow::loadNovelSettings] WRITE-ABLE SAFE DIRECTORY NOT FOUND \n");
        return;
    }
    std::string base = *dataFolder;
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    std::string folder = base + "/" + projectFolderName(nonEmptyProjectFolder(projectFolder));
    if (!createFolderChain(folder + "/SaveData")) {
        LogMgr::GetInstance()->Print(L"WARNING. the save data folder %s could not be created \n",
                                     NHelper::s2ws(folder + "/SaveData"));
    }
    sysVars.writeDirectory = NHelper::s2ws(folder + "/");
}

// Through the texture pool, so that a packaged game's icon comes from its archive like any image.
void setWindowIcon(const std::wstring& icon) {
    std::shared_ptr<Texture> texture;
    if (!Core::texturePool || !Core::texturePool->getNewResource(texture, RES_IMAGES.first + icon, false)) {
        LogMgr::GetInstance()->Print(L"ERROR. icon does not exist:%s \n", icon);
        return;
    }
    if (Core::pRenderWindow) {
        sf::Image image = texture->copyToImage();
        auto size = image.getSize();
        Core::pRenderWindow->setIcon(size.x, size.y, image.getPixelsPtr());
    }
}

void readGlobalVariables(const std::wstring& writeDirectory, VariableTable& variables) {
    std::wstring path = writeDirectory + L"SaveData/global0.xml";
    pugi::xml_document document;
    bool parsedOk = false;
    if (!NHelper::loadXmlFile(document, path, true, &parsedOk)) {
        LogMgr::GetInstance()->Print(L"(Core::Init) %s not found. This is fine. \n", path);
        return;
    }
    // A broken file's values may be cut anywhere; none of them is trusted.
    if (!parsedOk) {
        return;
    }
    for (auto child : document.child("GlobalVars").children()) {
        std::wstring name = NHelper::s2ws(child.attribute("var_name").value());
        if (child.type() != pugi::node_element || name.empty()) {
            continue;
        }
        VarRecord& record = variables[name];
        record.type = static_cast<std::uint8_t>(child.attribute("type").as_int());
        record.literal = NHelper::s2ws(child.attribute("literal").value());
        record.range = static_cast<std::uint8_t>(child.attribute("range").as_int());
    }
}

} // namespace

bool NWindow::loadNovelSettings() {
    pugi::xml_document document;
    if (!NHelper::loadSettingsXml(document)) {
        return false;
    }
    auto* sysVars = Core::SysVars();
    KST_CHECK(sysVars != nullptr);
    if (!sysVars) {
        return false;
    }
    // The state's first table: these variables stay whatever line the editor later shows.
    VariableTable& variables = sysVars->variables.getCurrent(true);

    auto root = NHelper::childOrNew(document, "Marrowind");
    auto settings = NHelper::childOrNew(root, "Settings");
    auto gameSettings = NHelper::childOrNew(root, "GameSettings");

    sysVars->msgboxScript = NHelper::s2ws(settings.attribute("MsgboxScript").value());
    readRealSettings(gameSettings, variables);
    sysVars->textSkipMethod = readInt(gameSettings.attribute("qv_sysTextSkipMethod"));
    sysVars->voicePlayType = readInt(gameSettings.attribute("qv_sysVoicePlayType"));

    // Only ever switched on here: a test play that reads the file again keeps a shown frame rate.
    if (NHelper::attributeOrNew(settings, "displayFPS").as_bool()) {
        Core::CoreVars()->showFps = true;
    }

    auto projectAttribute = NHelper::attributeOrNew(settings, "sysProjectFolder");
    std::string projectFolder = projectAttribute.value();
    if (projectFolder.empty()) {
        projectFolder = NHelper::attributeOrNew(settings, "NovelTitle").value();
    }
    projectAttribute.set_value(projectFolder.c_str());
    sysVars->projectFolder = NHelper::s2ws(projectFolder);

    auto memoryAttribute = NHelper::attributeOrNew(settings, "sysMemoryManagementType");
    sysVars->memoryManagementType = readInt(memoryAttribute);
    memoryAttribute.set_value(sysVars->memoryManagementType);

    auto writeTypeAttribute = NHelper::attributeOrNew(settings, "writeDirectoryType");
    int writeDirectoryType = readInt(writeTypeAttribute);
    writeTypeAttribute.set_value(writeDirectoryType);
    if (writeDirectoryType == WRITE_TO_BASE_DIRECTORY) {
        sysVars->writeDirectory = NHelper::baseDirectory();
    } else if (writeDirectoryType == WRITE_TO_USER_DATA_FOLDER) {
        useUserDataFolder(*sysVars, projectAttribute.value());
    }

    NHelper::saveSettingsXml(document);

    std::wstring icon = NHelper::s2ws(NHelper::attributeOrNew(settings, "Icon").value());
    if (!icon.empty()) {
        setWindowIcon(icon);
    }

    readGlobalVariables(sysVars->writeDirectory, variables);
    return true;
}

} // namespace kst
