// XML files on top of pugixml (char build: the files are UTF-8, the engine's paths wide), and the
// settings file, which every reader loads anew and which must never be lost to a bad write.
#include "Utility/NHelper.h"

#include <cstdio>
#include <sstream>

#include <kestrin/platform/Platform.h>

#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "Resources/HeaderConstants.h"

namespace kst::NHelper {

namespace {

enum class XmlOutcome { Loaded, Missing, Unreadable, Malformed };

struct XmlLoad {
    XmlOutcome outcome;
    pugi::xml_parse_result result;
};

XmlLoad loadXml(pugi::xml_document& document, const std::wstring& path) {
    std::string narrow = ws2s(path);
    // pugixml opens a folder as a file of absurd size ("Config/" when no file is named): only regular
    // files are XML files.
    if (!platform::isRegularFile(narrow)) {
        pugi::xml_parse_result missing;
        missing.status = pugi::status_file_not_found;
        return {XmlOutcome::Missing, missing};
    }
    auto result = document.load_file(narrow.c_str());
    if (result) {
        return {XmlOutcome::Loaded, result};
    }
    switch (result.status) {
    case pugi::status_file_not_found:
        // pugixml cannot tell a missing file from one it may not open.
        return {platform::isRegularFile(narrow) ? XmlOutcome::Unreadable : XmlOutcome::Missing, result};
    case pugi::status_io_error:
    case pugi::status_out_of_memory:
        return {XmlOutcome::Unreadable, result};
    default:
        return {XmlOutcome::Malformed, result};
    }
}

// The text quotes a path: only the engine's own words decide whether it is an error line.
void report(const std::wstring& text, bool quiet) {
    LogMgr::GetInstance()->Write(text, false);
    if (!quiet) {
        SystemMessage(ws2s(text));
    }
}

void reportUnopened(XmlOutcome outcome, const std::wstring& path, bool quiet) {
    if (outcome == XmlOutcome::Missing) {
        report(L"Xml file (" + path + L") not found.\n", quiet);
    } else {
        report(L"Xml file (" + path + L") could not be read.\n", quiet);
    }
}

std::wstring parseErrorLine(const wchar_t* severity, const std::wstring& path,
                            const pugi::xml_parse_result& result) {
    return formatWide(L"%s. Xml file (%s) could not be parsed: %s at offset %i \n", severity, path,
                      s2ws(result.description()), static_cast<int>(result.offset));
}

std::string serialized(const pugi::xml_document& document) {
    std::ostringstream text;
    document.save(text, "\t", pugi::format_default, pugi::encoding_utf8);
    return text.str();
}

// Whether the file already holds what the document would write, compared as the writer would write
// both, so that a hand-written file's own spacing does not count as a change.
bool fileHolds(const std::wstring& path, const pugi::xml_document& document) {
    pugi::xml_document current;
    return current.load_file(ws2s(path).c_str()) && serialized(current) == serialized(document);
}

bool parsesBack(const std::string& path) {
    pugi::xml_document check;
    return static_cast<bool>(check.load_file(path.c_str()));
}

// The settings path found first, and whether its latest load parsed. A document that did not load is
// never saved over the file: it holds at most a part of the player's settings.
struct SettingsFile {
    std::wstring path;
    bool loadedWell = false;
};

SettingsFile& settingsFile() {
    static SettingsFile file;
    return file;
}

// A broken settings file stops the game from starting: the player must learn which file and where.
// In game mode the log shows an error line in a box of its own already.
void reportBrokenSettings(const std::wstring& path, const pugi::xml_parse_result& result) {
    std::wstring line = parseErrorLine(L"ERROR", path, result);
    LogMgr::GetInstance()->Write(line, true);
    if (!Core::isGameMode()) {
        SystemMessage(ws2s(line));
    }
}

// Loads one candidate settings path; Missing lets the caller try the next one.
XmlOutcome loadSettingsFrom(pugi::xml_document& document, const std::wstring& path, bool quiet) {
    auto load = loadXml(document, path);
    if (load.outcome == XmlOutcome::Malformed) {
        reportBrokenSettings(path, load.result);
    } else if (load.outcome != XmlOutcome::Loaded) {
        reportUnopened(load.outcome, path, quiet);
    }
    return load.outcome;
}

} // namespace

bool loadXmlFile(pugi::xml_document& document, const std::wstring& path, bool quiet, bool* parsedOk) {
    auto load = loadXml(document, path);
    if (parsedOk) {
        *parsedOk = load.outcome == XmlOutcome::Loaded;
    }
    switch (load.outcome) {
    case XmlOutcome::Loaded:
        return true;
    case XmlOutcome::Malformed:
        LogMgr::GetInstance()->Write(parseErrorLine(L"WARNING", path, load.result), false);
        return true;
    default:
        reportUnopened(load.outcome, path, quiet);
        return false;
    }
}

bool writeCheckedXmlFile(const pugi::xml_document& document, const std::string& path) {
    return document.save_file(path.c_str(), "\t", pugi::format_default, pugi::encoding_utf8) &&
           parsesBack(path);
}

bool saveXmlFile(const pugi::xml_document& document, const std::wstring& path, bool quiet) {
    // Written beside the old file and renamed over it, so that a failed write leaves the old file whole.
    // A symbolic link is followed: the file it names is replaced and the link stays.
    std::string target = platform::writeTargetOf(ws2s(path));
    std::string temporary = target + ".tmp";
    bool saved = writeCheckedXmlFile(document, temporary) && platform::replaceFile(temporary, target);
    if (!saved) {
        std::remove(temporary.c_str());
        report(L"Xml file (" + path + L") could not be saved.\n", quiet);
    }
    return saved;
}

bool loadSettingsXml(pugi::xml_document& document) {
    auto& file = settingsFile();
    if (!file.path.empty()) {
        file.loadedWell = loadSettingsFrom(document, file.path, false) == XmlOutcome::Loaded;
        return file.loadedWell;
    }
    const std::wstring candidates[] = {baseDirectory() + FOLDER_CONFIG + L"settings.xml",
                                       baseDirectory() + L"settings.xml"};
    for (const auto& candidate : candidates) {
        bool quiet = &candidate == &candidates[0];
        auto outcome = loadSettingsFrom(document, candidate, quiet);
        if (outcome == XmlOutcome::Missing) {
            continue;
        }
        // A file that is there but unusable is not passed over for another one.
        if (outcome != XmlOutcome::Loaded) {
            return false;
        }
        file.path = candidate;
        file.loadedWell = true;
        LogMgr::GetInstance()->Print(L"file:%s exists. fine. \n", candidate);
        return true;
    }
    return false;
}

bool saveSettingsXml(const pugi::xml_document& document) {
    const auto& file = settingsFile();
    if (file.path.empty()) {
        LogMgr::GetInstance()->Print(L"WARNING. No settings file was loaded; the settings are not saved. \n");
        return false;
    }
    if (!file.loadedWell) {
        LogMgr::GetInstance()->Print(L"WARNING. Xml file (%s) did not load; it is not written over. \n",
                                     file.path);
        return false;
    }
    // The settings are written back at every start; a file that holds them already is left as it is, so
    // that a game in a read-only folder starts without an error box and the file keeps its date.
    if (fileHolds(file.path, document)) {
        return true;
    }
    return saveXmlFile(document, file.path, false);
}

std::wstring settingsPath() {
    return settingsFile().path;
}

pugi::xml_node childOrNew(pugi::xml_node node, const char* name) {
    auto child = node.child(name);
    return child ? child : node.append_child(name);
}

pugi::xml_attribute attributeOrNew(pugi::xml_node node, const char* name) {
    auto attribute = node.attribute(name);
    return attribute ? attribute : node.append_attribute(name);
}

pugi::xml_node childWithAttributeOrNew(pugi::xml_node node, const char* childName, const char* attributeName,
                                       const char* value) {
    auto child = node.find_child_by_attribute(childName, attributeName, value);
    if (child) {
        return child;
    }
    child = node.append_child(childName);
    child.append_attribute(attributeName) = value;
    return child;
}

} // namespace kst::NHelper
