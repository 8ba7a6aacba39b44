#pragma once
// Attribute values in the forms of the save slot: integers in decimal, reals as "%g" and lists of reals as
// "%f" in the "C" locale whatever the process locale, booleans as "true" or "false", texts as UTF-8.
#include <string>
#include <vector>

#include <pugixml.hpp>

#include <SFML/Graphics/Color.hpp>

#include "Utility/NHelper.h"

namespace kst::SaveSlotAttributes {

inline void putText(pugi::xml_node node, const char* name, const std::wstring& value) {
    node.append_attribute(name).set_value(NHelper::ws2s(value).c_str());
}
inline void putInt(pugi::xml_node node, const char* name, long long value) {
    node.append_attribute(name).set_value(std::to_string(value).c_str());
}
inline void putUnsigned(pugi::xml_node node, const char* name, unsigned long long value) {
    node.append_attribute(name).set_value(std::to_string(value).c_str());
}
inline void putReal(pugi::xml_node node, const char* name, double value) {
    putText(node, name, NHelper::formatGeneral(value));
}
inline void putBool(pugi::xml_node node, const char* name, bool value) {
    node.append_attribute(name).set_value(value ? "true" : "false");
}
// "r", "g", "b", "a" unless the caller names them.
inline void putColour(pugi::xml_node node, const sf::Color& colour, const char* r = "r", const char* g = "g",
                      const char* b = "b", const char* a = "a") {
    putInt(node, r, colour.r);
    putInt(node, g, colour.g);
    putInt(node, b, colour.b);
    if (a) {
        putInt(node, a, colour.a);
    }
}

template <class Number> std::wstring fixedList(const std::vector<Number>& values) {
    std::wstring joined;
    for (const auto value : values) {
        if (!joined.empty()) {
            joined += L' ';
        }
        joined += NHelper::formatFixed(static_cast<double>(value));
    }
    return joined;
}

} // namespace kst::SaveSlotAttributes
