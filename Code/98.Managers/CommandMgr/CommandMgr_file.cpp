#include "98.Managers/CommandMgr/CommandMgr.h"

#include <pugixml.hpp>

namespace kst {

void CCommandMgr::loadLocalisation() {}
void CCommandMgr::readDisplayStrings(const pugi::xml_node&) {}
void CCommandMgr::readCommandWords(const pugi::xml_node&, const std::string&) {}
void CCommandMgr::readKeywords(const pugi::xml_node&) {}
void CCommandMgr::fillTypeKeywords() {}

} // namespace kst
