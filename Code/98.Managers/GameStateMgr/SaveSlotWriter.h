#pragma once
// The state file of a save slot built from the running game: five top-level elements without a root,
// `Info`, `Parsers`, `Entities`, `SysEntities` and `SysVars`, each attribute in its fixed order and form.
// The loader reads the file element by element in that order, so nothing here may be reordered.
#include <pugixml.hpp>

namespace kst {

class NEntity;

namespace SaveSlotWriter {

// Appends the five elements to the document. Entities that a slot cannot describe are logged and left
// with their common attributes (or out, for a picture or text without a state); the save goes on.
void buildStateDocument(pugi::xml_document& document);

// The parts of the document, in the order buildStateDocument appends them.
void appendInfo(pugi::xml_node document);
void appendParsers(pugi::xml_node document);
void appendEntities(pugi::xml_node document);
void appendSysEntities(pugi::xml_node document);
void appendSysVars(pugi::xml_node document);

} // namespace SaveSlotWriter

// Appends a `tweens-looping` child with one `tween` per looping tween of the entity's history to the node
// (an `entity` element or `Camera`); nothing when the entity has none.
void addTweenRelInfo(pugi::xml_node node, NEntity* entity);

} // namespace kst
