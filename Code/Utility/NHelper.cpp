/*
 * Converts, splits and tests script text, parses and formats numbers, and wraps some platform
 * services. Text is wide inside the engine and UTF-8 at its edges, so paths and messages pass
 * through ws2s and s2ws. Script lines are cut by splitTokens; the token tests, unquote,
 * parseColour and the number parsers then work on the pieces. Failure is told by the return value,
 * such as false, -1 or an empty string, and a number parser that fails leaves the caller's
 * variable as it was. The base directory, the version strings and the last script line warned
 * about are kept between calls.
 */
#include "Utility/NHelper.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>

#include <kestrin/platform/Platform.h>

#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "Interface/DLL.h"
#include "Utility/Utf8.h"

namespace kst {

const std::string& getEngineVersion() {
    static const std::string version = "7.1.0";
    return version;
}

const std::wstring& getEngineVersionW() {
    // Converted once, on the first call; the reference stays valid until the program ends.
    static const std::wstring version = NHelper::s2ws(getEngineVersion());
    return version;
}

namespace NHelper {

namespace {
std::wstring& baseDirectorySlot() {
    // A local static is built on first use, so the directory can be set or read even while other
    // globals are still being constructed. It is empty until setBaseDirectory is called.
    static std::wstring directory;
    return directory;
}
} // namespace

void setBaseDirectory(const std::wstring& directory) {
    baseDirectorySlot() = directory;
}
const std::wstring& baseDirectory() {
    return baseDirectorySlot();
}

// ---- files and text --------------------------------------------------------------------------------

std::wstring s2ws(const std::string& utf8) {
    return utf8::decode(utf8);
}
std::string ws2s(const std::wstring& wide) {
    return utf8::encode(wide);
}

std::wstring widen(const std::string& bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    for (char byte : bytes) {
        // Each byte becomes the character of the same value, with no UTF-8 decoding: 0xE9 gives
        // U+00E9. The cast through unsigned char keeps bytes above 127 from turning negative
        // first.
        text += static_cast<wchar_t>(static_cast<unsigned char>(byte));
    }
    return text;
}

// A folder opens like a file here, and the first read of it throws: only regular files are read, and a
// read that fails later (an unreadable disk block) is a failed read too.
bool readUtf8File(const std::wstring& path, std::wstring& text) {
    const std::string narrow = ws2s(path);
    if (!platform::isRegularFile(narrow)) {
        return false;
    }
    std::ifstream file(narrow, std::ios::binary);
    if (!file) {
        return false;
    }
    try {
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (file.bad()) {
            return false;
        }
        // The caller's text is replaced only here, after the whole file was read, so a failure
        // leaves it as it was.
        text = s2ws(bytes);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool startsWith(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

void replaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    if (from.empty()) {
        return;
    }
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again: a to aa turns aba into aabaa and ends.
    for (auto at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::wstring replaceAllCopy(std::wstring text, const std::wstring& from, const std::wstring& to) {
    replaceAll(text, from, to);
    return text;
}

std::wstring trimSpaces(const std::wstring& text) {
    auto first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

bool isBlank(wchar_t c) {
    switch (c) {
    case L' ':
    case L'\t':
    case L'\n':
    case L'\v':
    case L'\f':
    case L'\r':
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

std::wstring formatCurrentTime(const std::wstring& format) {
    std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    char buffer[80];
    // strftime returns 0 when the result and its end mark do not fit the 80 bytes, and the buffer
    // must not be read then. An over-long format therefore gives an empty string.
    if (local == nullptr || std::strftime(buffer, sizeof buffer, ws2s(format).c_str(), local) == 0) {
        return {};
    }
    return s2ws(buffer);
}

// ---- tokens ----------------------------------------------------------------------------------------

namespace {

TokenList splitAtBlanks(const std::wstring& line) {
    TokenList tokens;
    std::wstring token;
    for (wchar_t c : line) {
        if (!isBlank(c)) {
            token += c;
        } else if (!token.empty()) {
            tokens.push_back(std::move(token));
            // A moved-from string has no promised content, so it is emptied before the next token
            // is built.
            token.clear();
        }
    }
    if (!token.empty()) {
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// A double-quoted run is one token with its quotes; an escaped quote (\") neither opens nor closes one.
TokenList splitKeepingQuoted(const std::wstring& line) {
    TokenList tokens;
    std::wstring token;
    bool inQuotes = false;
    wchar_t previous = 0;
    for (wchar_t c : line) {
        if (isBlank(c) && !inQuotes) {
            if (!token.empty()) {
                tokens.push_back(std::move(token));
                token.clear();
            }
        } else if (c == L'"' && previous != L'\\') {
            token += c;
            // Only a closing quote ends the token; an opening one continues it. So x="a b"c gives
            // x="a b" and then c, while a quote left open keeps the rest of the line, blanks
            // included, in one token.
            if (inQuotes) {
                tokens.push_back(std::move(token));
                token.clear();
            }
            inQuotes = !inQuotes;
        } else {
            token += c;
        }
        previous = c;
    }
    if (!token.empty()) {
        tokens.push_back(std::move(token));
    }
    return tokens;
}

bool isDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// An optional sign, digits, and optionally a point followed by more digits ("7." passes, ".5" does not).
bool isNumberToken(const std::wstring& token) {
    std::size_t at = 0;
    if (at < token.size() && (token[at] == L'+' || token[at] == L'-')) {
        ++at;
    }
    std::size_t digitsStart = at;
    while (at < token.size() && isDigit(token[at])) {
        ++at;
    }
    // At least one digit must come before the point, so an empty token and a lone sign fail as
    // well.
    if (at == digitsStart) {
        return false;
    }
    if (at < token.size() && token[at] == L'.') {
        ++at;
        while (at < token.size() && isDigit(token[at])) {
            ++at;
        }
    }
    // Anything left over, as in 12px or 1e3, fails the token, although parseDouble on its own
    // would take 1e3.
    return at == token.size();
}

// A script line that keeps failing a number test would otherwise flood the log every frame.
void warnNotANumberOncePerLine() {
    // Only the latest warned line is remembered: one failing line warns once, but two that take
    // turns warn each time.
    static int lastWarnedLine = -1;
    int line = Core::getMainParserLine();
    if (line == lastWarnedLine) {
        return;
    }
    lastWarnedLine = line;
    LogMgr::GetInstance()->Print(L"WARNING. TOKEN NOT A NUMBER \n");
}

int hexDigitValue(wchar_t c) {
    if (isDigit(c)) {
        return c - L'0';
    }
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    return -1;
}

// The leading hexadecimal digits of the text; 0 when it starts with none.
long leadingHexValue(const std::wstring& digits) {
    long value = 0;
    for (wchar_t c : digits) {
        int digit = hexDigitValue(c);
        if (digit < 0) {
            break;
        }
        // Each further digit moves the value up one hexadecimal place: 1F gives 1 * 16 + 15 = 31.
        // parseColour passes six characters, so the value stays within 0xFFFFFF.
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

TokenList splitTokens(const std::wstring& line, bool keepQuoted) {
    return keepQuoted ? splitKeepingQuoted(line) : splitAtBlanks(line);
}

std::wstring joinTokens(const TokenList& tokens) {
    std::wstring joined;
    for (const auto& token : tokens) {
        if (!joined.empty()) {
            joined += L' ';
        }
        joined += token;
    }
    return joined;
}

std::wstring unquote(const std::wstring& token) {
    if (token.size() < 2 || token.front() != L'"' || token.back() != L'"') {
        return token;
    }
    std::wstring text;
    // Starts behind the opening quote and copies up to and including the closing one, which is
    // dropped afterwards. An escaped quote loses its backslash, so "a \"b\"" becomes a "b"; other
    // backslashes stay.
    for (std::size_t at = 1; at < token.size(); ++at) {
        if (token[at] == L'\\' && at + 1 < token.size() && token[at + 1] == L'"') {
            text += L'"';
            ++at;
        } else {
            text += token[at];
        }
    }
    text.pop_back(); // the closing quote
    return text;
}

bool isNumber(const std::wstring& token) {
    return isNumberToken(token);
}

bool areNumbers(const std::wstring& token) {
    // An empty token fails without a warning.
    if (token.empty()) {
        return false;
    }
    if (!isNumberToken(token)) {
        warnNotANumberOncePerLine();
        return false;
    }
    return true;
}

bool areNumbers(const TokenList& tokens) {
    // An empty list passes, so a caller that needs numbers must check the count itself, as
    // parseColour does. The test stops at the first token that fails.
    return std::all_of(tokens.begin(), tokens.end(),
                       [](const std::wstring& token) { return areNumbers(token); });
}

int findFirstNumber(const TokenList& tokens) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // Words in front of the number go through the warning test too, so a search can log a line
        // even when it succeeds.
        if (areNumbers(tokens[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::tuple<int, int, int> parseColour(const TokenList& tokens) {
    if (!tokens.empty() && tokens[0].size() == 7 && tokens[0][0] == L'#') {
        long v = leadingHexValue(tokens[0].substr(1));
        // #FF8000 is 16744448: divided by 65536 it gives 255, then 65408 % 256 = 128, and the last
        // byte is 0.
        return {static_cast<int>(v / 65536), static_cast<int>((v / 256) % 256), static_cast<int>(v % 256)};
    }
    // The test for # comes before areNumbers, so a colour code of the wrong length gives black
    // without a warning. Decimal parts are returned as parsed, not limited to 0 to 255.
    if (tokens.size() == 3 && !tokens[0].empty() && tokens[0][0] != L'#' && areNumbers(tokens)) {
        int r = 0, g = 0, b = 0;
        parseInt(tokens[0], r);
        parseInt(tokens[1], g);
        parseInt(tokens[2], b);
        return {r, g, b};
    }
    return {0, 0, 0};
}

// ---- numbers ---------------------------------------------------------------------------------------

bool parseDouble(const std::wstring& text, double& value) {
    // from_chars is the "C" locale's number syntax whatever the process locale is, takes no leading
    // blanks and no hexadecimal; it takes no "+" either, so one is stripped here.
    std::string narrow = ws2s(text);
    const char* first = narrow.data();
    const char* last = first + narrow.size();
    if (first != last && *first == '+') {
        ++first;
        // Without this test +-5 would pass, since from_chars accepts the minus that is left after
        // the plus is stripped.
        if (first == last || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.')) {
            return false;
        }
    }
    double parsed = 0;
    auto [end, error] = std::from_chars(first, last, parsed, std::chars_format::general);
    // The whole text must be used up, so 12px fails. from_chars also reads inf and nan, which the
    // isfinite test turns away.
    if (error != std::errc() || end != last || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

bool parseInt(const std::wstring& text, int& value) {
    double parsed = 0;
    if (!parseDouble(text, parsed)) {
        return false;
    }
    parsed = std::trunc(parsed);
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    // Clamped before the cast, because converting a double outside the int range is undefined. So
    // 3000000000 gives 2147483647, and -2.7, truncated above, gives -2.
    value = static_cast<int>(std::clamp(parsed, lowest, highest));
    return true;
}

namespace {
std::wstring formatWith(double value, std::chars_format format, int precision) {
    // Large enough for every double in fixed notation with six decimals.
    char buffer[400];
    // to_chars writes no end mark; the string is built from the range up to the returned end. With
    // precision 6, 0.5 gives 0.500000 in fixed and 0.5 in general format.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    if (error != std::errc()) {
        return {};
    }
    return widen(std::string(buffer, end));
}
} // namespace

std::wstring formatFixed(double value) {
    return formatWith(value, std::chars_format::fixed, 6);
}

std::wstring formatGeneral(double value) {
    return formatWith(value, std::chars_format::general, 6);
}

// ---- time, random, images --------------------------------------------------------------------------

int randomInt(int min, int max) {
    // uniform_int_distribution is undefined for an empty range; a script may give the bounds reversed.
    if (min > max) {
        std::swap(min, max);
    }
    std::random_device device;
    std::mt19937 generator(device());
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // Both bounds are included: 1 and 6 can give 1 as well as 6, and equal bounds give that
    // number.
    return std::uniform_int_distribution<int>(min, max)(generator);
}

void CalcTimePassed(std::chrono::steady_clock::time_point start, const std::wstring& label) {
    auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The label (it may quote an entity's name) is an argument: never a format, never an error word.
    LogMgr::GetInstance()->Print(L"CalcTimePassed: %s ms (%s)\n",
                                 formatFixed(static_cast<double>(elapsed.count())), label);
}

void resizeImageNearest(const sf::Image& source, sf::Image& destination) {
    auto from = source.getSize();
    auto to = destination.getSize();
    // An empty source has no pixel to read, so the destination keeps its content.
    if (from.x == 0 || from.y == 0) {
        return;
    }
    // In integers: y / to * from in floating point lands just below a whole number for sizes like 72 and
    // would take the pixel before the right one.
    auto sourceOf = [](unsigned at, unsigned toSize, unsigned fromSize) {
        // The product is formed in 64 bits so that large sizes do not overflow. Stretching 2
        // pixels to 4 takes the source pixels 0, 0, 1, 1.
        return static_cast<unsigned>(static_cast<unsigned long long>(at) * fromSize / toSize);
    };
    for (unsigned y = 0; y < to.y; ++y) {
        const unsigned sourceY = sourceOf(y, to.y, from.y);
        for (unsigned x = 0; x < to.x; ++x) {
            const unsigned sourceX = sourceOf(x, to.x, from.x);
            destination.setPixel(
                x, y, source.getPixel(std::min(sourceX, from.x - 1), std::min(sourceY, from.y - 1)));
        }
    }
}

// ---- platform wrappers -----------------------------------------------------------------------------

bool fileExistsExactCase(const std::wstring& path) {
    return platform::fileExistsExactCase(ws2s(path));
}

void debugOutputA(const std::string& text) {
    if (platform::debuggerAttached()) {
        platform::debuggerOutput(text);
    }
}

void debugOutputW(const std::wstring& text) {
    debugOutputA(ws2s(text));
}

std::wstring modulePath() {
    return s2ws(platform::modulePath());
}

namespace {
platform::WindowHandle renderWindowHandle() {
    // 0 stands for no render window; both message boxes test for it before they set an owner.
    return Core::pRenderWindow ? Core::pRenderWindow->getSystemHandle() : 0;
}

bool inEditorTestPlay() {
    const auto* vars = Core::CoreVars();
    return !vars->isApplication && vars->gameMode;
}

// The answer Yes to an error box during test play: the editor gets its scene back at once, and the
// return to the edited line happens in a later frame, outside the code that logged the error.
void endTestPlayFromErrorBox() {
    // From here on inEditorTestPlay is false, so a further error shows a plain box without the
    // question.
    Core::CoreVars()->gameMode = false;
    Core::CoreVars()->engineState = EngineState::ENGINE_TESTPLAY_EXIT;
    // Asked first, so that GetInstance is reached only when a parser manager exists; there may
    // also be no current parser to stop.
    if (ParserMgr::HasInstance()) {
        if (auto parser = ParserMgr::GetInstance()->CurParser()) {
            parser->setParserState(ParserState::PARSE_STOP);
        }
    }
    Core::AddLineFunction([] { DLL::GetInstance()->setGameMode(false); });
}
} // namespace

void SystemMessage(const std::string& text) {
    platform::MessageBoxRequest request;
    request.text = text;
    if (auto owner = renderWindowHandle()) {
        request.caption = "Kestrin System Message";
        request.owner = owner;
    }
    platform::messageBox(request);
}

void EngineErrorBox(const std::string& text) {
    platform::MessageBoxRequest request;
    request.text = text;
    auto owner = renderWindowHandle();
    // Without a window the box has no owner and keeps the request's default caption, and test play
    // is not looked at.
    if (!owner) {
        platform::messageBox(request);
        return;
    }
    request.owner = owner;
    request.caption = "Kestrin ERROR";
    if (!inEditorTestPlay()) {
        platform::messageBox(request);
        return;
    }
    request.text = ws2s(s2ws(text) + L"\n\nテストプレイを終了しますか?");
    request.buttons = platform::MessageBoxButtons::YesNo;
    request.topmost = true;
    // Any answer but Yes lets the test play go on.
    if (platform::messageBox(request) == platform::MessageBoxAnswer::Yes) {
        endTestPlayFromErrorBox();
    }
}

} // namespace NHelper
} // namespace kst
