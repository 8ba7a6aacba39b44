#pragma once
// The global file, "SaveData/global0.xml" under the write directory: the global variables of every game
// (`GlobalVars`) and the lines of each script that the player has read (`ReadTracker`). Both are read
// and written as parts of the one document. A file that is there but cannot be used is never written
// over: a broken one is moved aside, one that cannot be opened is left alone.
#include <string>

#include <pugixml.hpp>

#include "98.Managers/VarParser/VarRecord.h"

namespace kst {

class GlobalVarsFile {
public:
    GlobalVarsFile() = delete;

    // Empty while there is no game state to take the write directory from.
    static std::wstring path();

    // Quietly: a missing file gives an empty document. A file that does not parse is moved aside with a
    // warning and an empty document is returned. False only when the file exists but cannot be read
    // (or there is no game state): the caller must not save then.
    static bool load(pugi::xml_document& document);
    // Through a temporary file renamed over the old one; creates "SaveData/" when it is missing.
    static bool save(const pugi::xml_document& document);

    // Sets the `var` child of `GlobalVars` of every global variable whose name has at least two
    // characters; children of variables that no longer exist stay.
    static void writeGlobalVariables(pugi::xml_document& document, const VariableTable& variables);

private:
    static bool moveBrokenFileAside(const std::string& path);
};

} // namespace kst
