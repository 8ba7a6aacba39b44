#pragma once
// Which lines of a script the player has already read: runs of lines kept as ranges from first to last
// line, and their place in the `ReadTracker` element of the global file. Ranges are only ever added or
// extended, never merged, so two of them may touch.
#include <map>
#include <string>

#include <pugixml.hpp>

namespace kst {

class ReadLineTracker {
public:
    using Ranges = std::map<int, int>; // first line -> last line, both read

    // The range that holds a line or lies before it, and whether the line lies outside it.
    struct Position {
        bool found = false;
        int start = 0;
        int end = 0;
        bool outside = true;
    };

    ReadLineTracker() = delete;

    static Position locate(const Ranges& ranges, int line);
    // Records the line as read: the line right after the located range extends it, any other line
    // outside it starts a range of its own.
    static void record(Ranges& ranges, int line, const Position& position);

    // Replaces the `Script` child of `ReadTracker` for this script by one with the given ranges.
    static void writeScript(pugi::xml_node tracker, const std::wstring& scriptName, const Ranges& ranges);
    // The ranges of the script's `Script` child; false when there is none.
    static bool readScript(pugi::xml_node tracker, const std::wstring& scriptName, Ranges& ranges);
};

} // namespace kst
