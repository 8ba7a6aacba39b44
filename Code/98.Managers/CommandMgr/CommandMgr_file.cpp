/*
 * Localises the command registry from two XML files. The settings file names the language and the
 * command file; the command file then supplies display strings, localised command words and
 * keywords. Texts from its sections go into one string table, kept apart by key prefixes, and the
 * type keywords are finally copied from there into the table by kind. The commands must already be
 * registered, because localised words are attached to existing ones.
 */
#include <utility>

#include <pugixml.hpp>

#include "98.Managers/CommandMgr/CommandMgr.h"
#include "Resources/HeaderConstants.h"
#include "Utility/NHelper.h"

namespace kst {

namespace {

constexpr char kDefaultLanguage[] = "jap";

// The kinds that scripts can name by a type keyword, and the key of that keyword.
const std::vector<std::pair<const wchar_t*, NType>>& typeKeywordKeys() {
    // These keys carry the prefix that readKeywords adds: a child named "bg" under Types is stored
    // as "Types_bg" and found here for BACKGROUND.
    static const std::vector<std::pair<const wchar_t*, NType>> keys = {
        {L"Types_all", NType::ALL},
        {L"Types_cg", NType::CHARACTER},
        {L"Types_bg", NType::BACKGROUND},
        {L"Types_textbox", NType::TEXTBOX},
        {L"Types_button", NType::BUTTON},
        {L"Types_sfx", NType::SOUND_EFFECT},
        {L"Types_voice", NType::SOUND_VOICE},
        {L"Types_sysButton", NType::SYS_BUTTON},
        {L"Types_camera", NType::SYS_CAMERA},
        {L"Types_backlog", NType::SYS_BACKLOG},
        {L"Types_bgm", NType::SYS_BACKGROUND_MUSIC},
    };
    return keys;
}

std::wstring wideAttribute(const pugi::xml_node& node, const char* name) {
    return NHelper::s2ws(node.attribute(name).value());
}

// "name custom" pairs of one element's children; a name already present keeps its first text.
void readNamedTexts(const pugi::xml_node& parent, const std::wstring& keyPrefix,
                    std::unordered_map<std::wstring, std::wstring>& strings) {
    for (const auto& child : parent.children()) {
        // Comments and stray text between the elements are nodes too and are passed over, as is an
        // element without a name, which would have no key.
        if (child.type() != pugi::node_element || !child.attribute("name")) {
            continue;
        }
        strings.emplace(keyPrefix + wideAttribute(child, "name"), wideAttribute(child, "custom"));
    }
}

std::wstring beforeFirstSpace(const std::wstring& text) {
    // "bg 0" gives "bg". Without a space, find returns npos and substr keeps the whole text.
    return text.substr(0, text.find(L' '));
}

// The `lang` setting; an empty one becomes "jap", also in the settings file.
std::string readLanguage(pugi::xml_document& settings) {
    // pugixml returns a null node for a missing child, so the chain needs no check until its end.
    auto settingsNode = settings.child("Marrowind").child("Settings");
    if (!settingsNode) {
        return kDefaultLanguage;
    }
    auto language = NHelper::attributeOrNew(settingsNode, "lang");
    // value() gives an empty text for an attribute without a value, never null, so its first
    // character can be read.
    if (language.value()[0] == '\0') {
        language.set_value(kDefaultLanguage);
        NHelper::saveSettingsXml(settings);
    }
    return language.value();
}

} // namespace

void CCommandMgr::loadLocalisation() {
    pugi::xml_document settings;
    if (!NHelper::loadSettingsXml(settings)) {
        return; // English words only, no strings and no type keywords
    }
    const std::string language = readLanguage(settings);
    // The text belongs to the settings document, which has to stay alive until the path below is
    // built.
    const auto commandFile = settings.child("Marrowind").child("Settings").attribute("CommandFile").value();

    // A missing or broken command file reads as an empty document.
    pugi::xml_document commands;
    NHelper::loadXmlFile(commands, NHelper::baseDirectory() + FOLDER_CONFIG + NHelper::s2ws(commandFile),
                         true);
    // If the root is missing, the readers below find no children and add nothing.
    const auto root = commands.child("ScriptStrings");
    readDisplayStrings(root);
    readCommandWords(root, language);
    readKeywords(root);
    // Must come after readKeywords, which stores the texts copied here.
    fillTypeKeywords();
}

void CCommandMgr::readDisplayStrings(const pugi::xml_node& root) {
    readNamedTexts(root.child("DisplayStrings"), L"", m_strings);
}

void CCommandMgr::readCommandWords(const pugi::xml_node& root, const std::string& language) {
    for (const auto& entry : root.child("Commands").children()) {
        if (entry.type() != pugi::node_element) {
            continue;
        }
        auto command = getCommand(wideAttribute(entry, "cmd"));
        if (!command) {
            continue;
        }
        for (const auto& localised : entry.children()) {
            // The language code must match exactly, including case. A command without an entry for
            // the language gets no update here.
            if (localised.type() == pugi::node_element && language == localised.attribute("lang").value()) {
                command->UpdateCommandToken(beforeFirstSpace(wideAttribute(localised, "name")));
            }
        }
    }
}

void CCommandMgr::readKeywords(const pugi::xml_node& root) {
    const auto keywords = root.child("Keywords");
    readNamedTexts(keywords.child("Types"), L"Types_", m_strings);
    readNamedTexts(keywords.child("CmdOptions"), L"CmdOptions_", m_strings);
}

void CCommandMgr::fillTypeKeywords() {
    for (const auto& [key, type] : typeKeywordKeys()) {
        // The subscript adds an empty text for a missing key, so a kind without a keyword gets an
        // empty entry, which findTypeByKeyword skips.
        m_types[type] = m_strings[key];
    }
}

} // namespace kst
