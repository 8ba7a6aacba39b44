#pragma once
// Free helpers used all over the engine: XML files, tokens of script lines, text conversions, time,
// random numbers, colours, images and thin wrappers of platform services.
#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include <pugixml.hpp>

namespace sf {
class Image;
}

namespace kst {

using TokenList = std::vector<std::wstring>;

namespace NHelper {

// ---- XML (files are UTF-8; pugixml's char build) ----
// Only a missing (or unreadable) file fails: logged, and shown unless quiet. A file that exists but does
// not parse counts as loaded with whatever part was read; it is logged with the offset of the error, and
// `parsedOk` tells the caller.
bool loadXmlFile(pugi::xml_document& document, const std::wstring& path, bool quiet,
                 bool* parsedOk = nullptr);
// Writes through a temporary file in the same folder, checks it, and renames it over the old file.
bool saveXmlFile(const pugi::xml_document& document, const std::wstring& path, bool quiet);
// Writes the document as saveXmlFile does (tabs, UTF-8, declaration) straight to the UTF-8 path and reads
// it back; for a caller that replaces files itself. Logs nothing.
bool writeCheckedXmlFile(const pugi::xml_document& document, const std::string& path);
// The settings file: remembered path, else "Config/settings.xml" (quiet), else "settings.xml".
// A file that exists but is not well-formed fails here and is never written over.
bool loadSettingsXml(pugi::xml_document& document);
// Refuses (false) unless the latest load of the settings file succeeded.
bool saveSettingsXml(const pugi::xml_document& document);
// The settings path found by loadSettingsXml; empty before the first success.
std::wstring settingsPath();
pugi::xml_node childOrNew(pugi::xml_node node, const char* name);
pugi::xml_attribute attributeOrNew(pugi::xml_node node, const char* name);
pugi::xml_node childWithAttributeOrNew(pugi::xml_node node, const char* childName, const char* attributeName,
                                       const char* value);

// ---- files and text ----
bool readUtf8File(const std::wstring& path, std::wstring& text);
std::wstring s2ws(const std::string& utf8);
std::string ws2s(const std::wstring& wide);
std::wstring widen(const std::string& bytes);
bool startsWith(const std::wstring& text, const std::wstring& prefix);
void replaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to);
std::wstring replaceAllCopy(std::wstring text, const std::wstring& from, const std::wstring& to);
// Trims the space character only: tabs and other blanks stay.
std::wstring trimSpaces(const std::wstring& text);
// The fixed blank set of token splitting (never the locale's): ASCII blanks, tab, CR, LF, VT, FF,
// U+00A0, U+3000 and the other Unicode space separators.
bool isBlank(wchar_t c);
std::wstring formatCurrentTime(const std::wstring& format);

// ---- tokens ----
TokenList splitTokens(const std::wstring& line, bool keepQuoted);
std::wstring joinTokens(const TokenList& tokens);
std::wstring unquote(const std::wstring& token);
bool areNumbers(const TokenList& tokens);
bool areNumbers(const std::wstring& token);
// The number test of areNumbers without its warning, for a token that may or may not be a number.
bool isNumber(const std::wstring& token);
int findFirstNumber(const TokenList& tokens);
std::tuple<int, int, int> parseColour(const TokenList& tokens);

// ---- numbers ("C" locale, never throwing) ----
// Parses the whole text as a decimal number; false for text or out-of-range values.
bool parseDouble(const std::wstring& text, double& value);
// Integer value of a number token, truncated and saturated to the int range; false for text.
bool parseInt(const std::wstring& text, int& value);
// "%f" / "%g" in the "C" locale.
std::wstring formatFixed(double value);
std::wstring formatGeneral(double value);

// ---- time, random, images ----
int randomInt(int min, int max);
void CalcTimePassed(std::chrono::steady_clock::time_point start, const std::wstring& label);
void resizeImageNearest(const sf::Image& source, sf::Image& destination);

// ---- base directory ----
// "../" when the current directory lies inside "Dlls", else empty: every resource and settings path
// starts with it.
void setBaseDirectory(const std::wstring& directory);
const std::wstring& baseDirectory();

// ---- platform wrappers ----
bool fileExistsExactCase(const std::wstring& path);
void debugOutputA(const std::string& text);
void debugOutputW(const std::wstring& text);
void SystemMessage(const std::string& text);
void EngineErrorBox(const std::string& text);
std::wstring modulePath();

} // namespace NHelper

using NHelper::CalcTimePassed;

// "7.1.0"
const std::string& getEngineVersion();
const std::wstring& getEngineVersionW();

} // namespace kst
