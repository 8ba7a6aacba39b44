/*
 * Finds a line among the ranges already read, adds it to them, and moves the ranges between the
 * map and XML. Recording trusts the position that locate returned for the same line and the same
 * unchanged map; it does not search again. Storing and loading both find a script's entry by its
 * name attribute.
 */
#include "Script/ReadLineTracker.h"

#include <iterator>

#include "Utility/NHelper.h"

namespace kst {

namespace {

// A number the player's hand may have broken reads as 0, never as an exception.
int intAttribute(const pugi::xml_node& node, const char* name) {
    int value = 0;
    if (!NHelper::parseInt(NHelper::s2ws(node.attribute(name).value()), value)) {
        value = 0;
    }
    return value;
}

} // namespace

ReadLineTracker::Position ReadLineTracker::locate(const Ranges& ranges, int line) {
    Position position;
    if (ranges.empty()) {
        return position;
    }
    auto candidate = ranges.lower_bound(line);
    if ((candidate == ranges.end() || candidate->first > line) && candidate != ranges.begin()) {
        candidate = std::prev(candidate);
    }
    if (candidate == ranges.end()) {
        return position;
    }
    position.found = true;
    position.start = candidate->first;
    position.end = candidate->second;
    position.outside = line < position.start || line > position.end;
    return position;
}

void ReadLineTracker::record(Ranges& ranges, int line, const Position& position) {
    if (position.found && line == position.end + 1) {
        ranges[position.start] = line;
    } else if (position.outside) {
        ranges.emplace(line, line);
    }
}

void ReadLineTracker::writeScript(pugi::xml_node tracker, const std::wstring& scriptName,
                                  const Ranges& ranges) {
    const std::string name = NHelper::ws2s(scriptName);
    // The old entry goes first: the lookup takes the first match, so a leftover would hide the
    // appended one.
    if (auto old = tracker.find_child_by_attribute("Script", "name", name.c_str())) {
        tracker.remove_child(old);
    }
    auto script = tracker.append_child("Script");
    script.append_attribute("name") = name.c_str();
    for (const auto& [start, end] : ranges) {
        auto range = script.append_child("start-end");
        range.append_attribute("start") = start;
        range.append_attribute("end") = end;
    }
}

bool ReadLineTracker::readScript(pugi::xml_node tracker, const std::wstring& scriptName, Ranges& ranges) {
    const std::string name = NHelper::ws2s(scriptName);
    auto script = tracker.find_child_by_attribute("Script", "name", name.c_str());
    if (!script) {
        return false;
    }
    for (auto range : script.children()) {
        if (range.type() == pugi::node_element) {
            // emplace keeps what is there, so of two ranges with the same start the first one
            // stays.
            ranges.emplace(intAttribute(range, "start"), intAttribute(range, "end"));
        }
    }
    return true;
}

} // namespace kst
