/*
 * Loads and saves the global XML document and copies global variables into it. The document
 * belongs to the caller: load fills it, writeGlobalVariables updates its nodes and save writes the
 * whole of it to disk. The result of load decides whether a later save is allowed, so it must be
 * checked first. The folder is worked out from the system variables on each call, and an empty
 * path stands for their absence throughout.
 */
#include "98.Managers/VarParser/GlobalVarsFile.h"

#include <kestrin/platform/Platform.h>

#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/HeaderConstants.h"
#include "Utility/NHelper.h"

namespace kst {

namespace {

constexpr const wchar_t kGlobalFileName[] = L"global0.xml";
// Bounds the search for a free name; once every name is taken, the broken file stays where it is
// and load returns false.
constexpr int kMaxBrokenCopies = 100;

std::wstring saveDataFolder() {
    auto* sysVars = Core::SysVars();
    return sysVars ? sysVars->writeDirectory + FOLDER_SAVEDATA : std::wstring();
}

} // namespace

std::wstring GlobalVarsFile::path() {
    auto folder = saveDataFolder();
    return folder.empty() ? folder : folder + kGlobalFileName;
}

bool GlobalVarsFile::load(pugi::xml_document& document) {
    document.reset();
    const std::wstring file = path();
    if (file.empty()) {
        return false;
    }
    const std::string narrow = NHelper::ws2s(file);
    bool parsedOk = false;
    // Two results are told apart: the return value says whether the file could be loaded at all,
    // parsedOk whether its content was valid XML.
    if (!NHelper::loadXmlFile(document, file, true, &parsedOk)) {
        document.reset();
        // Missing is a fresh start; there but unreadable must not be replaced by what little we know.
        return !platform::isRegularFile(narrow);
    }
    if (parsedOk) {
        return true;
    }
    // Drops whatever was parsed before the error, so the caller starts from an empty document.
    document.reset();
    return moveBrokenFileAside(narrow);
}

// The player's read lines and global variables may still be recovered by hand from the broken copy.
bool GlobalVarsFile::moveBrokenFileAside(const std::string& path) {
    // The names tried are ".broken", then ".broken-2" up to ".broken-100". Names in use are
    // skipped, so earlier copies are kept.
    for (int copy = 1; copy <= kMaxBrokenCopies; ++copy) {
        std::string aside = path + ".broken" + (copy == 1 ? std::string() : "-" + std::to_string(copy));
        if (platform::isRegularFile(aside)) {
            continue;
        }
        // A failed move ends the search instead of trying the next name, and the false result
        // keeps the caller from saving over the file.
        if (!platform::replaceFile(path, aside)) {
            break;
        }
        LogMgr::GetInstance()->Print(
            L"WARNING. the global file %s could not be parsed; it was moved to %s and "
            L"a new one is started \n",
            NHelper::s2ws(path), NHelper::s2ws(aside));
        return true;
    }
    LogMgr::GetInstance()->Print(L"WARNING. the global file %s could not be parsed nor moved aside; it is "
                                 L"not written over \n",
                                 NHelper::s2ws(path));
    return false;
}

bool GlobalVarsFile::save(const pugi::xml_document& document) {
    const std::wstring folder = saveDataFolder();
    if (folder.empty()) {
        return false;
    }
    platform::createDirectory(NHelper::ws2s(folder)); // an existing folder is fine
    return NHelper::saveXmlFile(document, folder + kGlobalFileName, true);
}

// Updates the document in memory only; save must follow for the values to reach the disk.
void GlobalVarsFile::writeGlobalVariables(pugi::xml_document& document, const VariableTable& variables) {
    auto globals = NHelper::childOrNew(document, "GlobalVars");
    for (const auto& [name, record] : variables) {
        if (record.range != static_cast<std::uint8_t>(VarRange::GLOBALVAR) || name.size() < 2) {
            continue;
        }
        const std::string narrowName = NHelper::ws2s(name);
        // Looked up by its var_name, so writing the same variable again updates its node instead
        // of adding a second one.
        auto child = NHelper::childWithAttributeOrNew(globals, "var", "var_name", narrowName.c_str());
        NHelper::attributeOrNew(child, "type").set_value(static_cast<int>(record.type));
        NHelper::attributeOrNew(child, "literal").set_value(NHelper::ws2s(record.literal).c_str());
        NHelper::attributeOrNew(child, "range").set_value(static_cast<int>(record.range));
    }
}

} // namespace kst
