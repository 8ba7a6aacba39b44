// The commands that steer the reading itself: continuing, waiting, sub-scripts and their end, Lua, key
// and mouse bindings, and macros.
#include <climits>

#include "80.Obj/Text/NTextbox.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/ExternScriptMgr/ExternScriptMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/HeaderConstants.h"
#include "Resources/NStream.h"

namespace kst::CmdHandlers {

namespace {

// A script that calls itself would otherwise nest reads until the process runs out of stack.
constexpr int kMaxParserDepth = 64;

// Null while no script is on the stack, so that CurParser is not asked of an empty one.
std::shared_ptr<Parser> currentParser() {
    auto* parsers = ParserMgr::GetInstance();
    return parsers->getParserCount() > 0 ? parsers->CurParser() : nullptr;
}

std::wstring optionKeyword(const wchar_t* name) {
    return CCommandMgr::GetInstance()->getDisplayString(std::wstring(L"CmdOptions_") + name);
}

// A keyword the command file does not define is empty and never matches a token.
bool isOption(const std::wstring& token, const wchar_t* name) {
    auto keyword = optionKeyword(name);
    return !keyword.empty() && token == keyword;
}

bool contains(const std::wstring& text, const wchar_t* part) {
    return text.find(part) != std::wstring::npos;
}

bool movieExists() {
    return !getEntitiesWithNType(NType::MOVIE).empty();
}

// A number token as milliseconds; a number beyond the int range saturates instead of failing.
int saturatedMilliseconds(const std::wstring& token) {
    int value = 0;
    if (NHelper::parseInt(token, value)) {
        return value;
    }
    // The caller has already checked that the token is a number, so a failed parse is taken as too
    // large: "99999999999" gives INT_MAX and "-99999999999" gives INT_MIN.
    return !token.empty() && token[0] == L'-' ? INT_MIN : INT_MAX;
}

// ---- parts that are not built yet ----

// ---- Lua ----

// The line as written from token 1 on. Token 1 is looked for behind the command word, which may contain
// it: in "lua a = 1" the first "a" is the command word's own.
std::wstring inlineLuaCode(const TokenList& tokens, const std::wstring& line) {
    const std::wstring& first = tokens[1];
    const auto word = line.find(tokens[0]);
    const auto from = word == std::wstring::npos ? 0 : word + tokens[0].size();
    const auto at = line.find(first, from);
    // Cutting from the written line keeps the spacing that the tokens have lost. If token 1 does
    // not appear there as written, that token alone is the code.
    return at == std::wstring::npos ? first : line.substr(at);
}

// ---- sub-scripts ----

std::wstring readScriptText(const std::wstring& name) {
    // A failed read is logged and gives an empty text, so ExecuteScript still goes on with a
    // parser that has nothing to read. Clearing drops whatever a broken read may have left.
    std::wstring text;
    if (!NStream::ReadTxtFile(NHelper::baseDirectory() + RES_SCRIPTS.first + name, text)) {
        LogMgr::GetInstance()->Print(L"ERROR [Parser::ExecuteScript] FAILED! dest-script:%s \n", name);
        text.clear();
    }
    return text;
}

// A script is over when it said so through its state or when its text ran out. A script that waits
// is neither, and so it stays on the stack.
bool subScriptEnded(Parser& parser) {
    return parser.getParserState() == ParserState::PARSE_SCRIPT_FIN || parser.isTextAtEnd();
}

} // namespace

// ---- continueRead ------------------------------------------------------------------------------------

bool ExecuteContinueRead(const TokenList& /*tokens*/) {
    // False is returned outside game mode, while the backlog is shown and while the text box is
    // transparent. The other paths return true, even those on which nothing is read, such as a
    // wait that prevents continuing.
    if (!Core::isGameMode()) {
        return false;
    }
    auto& log = *LogMgr::GetInstance();
    const std::wstring areaName = SysVars::CurTextareaName();
    auto area = getEntityWithName(areaName);
    if (area && area->getType() != NType::TEXTBOX) {
        ReportFailedCheck("nType == NType::textbox", "CmdHandlerScript", __LINE__, "ExecuteContinueRead");
    } else if (auto textbox = std::dynamic_pointer_cast<NTextbox>(area); textbox && textbox->isFlowing()) {
        // A click while the text types shows all of it instead of going on.
        textbox->setFlowing(false);
        return true;
    }

    // These two waits are settled before anything is read: one swallows the request, the other
    // ends here and puts the parser back to PARSE_CONT.
    auto parser = currentParser();
    if (parser && parser->getParserState() == ParserState::WAIT_PREVENT_CONTINUE) {
        return true;
    }
    if (parser && parser->getParserState() == ParserState::WAIT_MOVIEFIN_USERCANEND) {
        log.Print(L"UpdateKeyboard::END MOVIE \n");
        parser->setParserState(ParserState::PARSE_CONT);
    }
    auto* sysVars = Core::SysVars();
    if (sysVars && sysVars->backlogShown.getCurrent()) {
        return false;
    }
    // A missing text box, or an entity of another type under its name, is only logged and reading
    // goes on. Only a real text box with alpha 0 stops it.
    if (!area || area->getType() != NType::TEXTBOX) {
        log.Print(L"\nWARNING. (ExecuteContinueGame) entity:'%s' does not exist or not a textarea  \n",
                  areaName);
    } else if (area->getColor().a == 0) {
        // A hidden text box blocks continuing.
        log.Print(L"(ExecuteContinueGame) main-textbox:'%s' currently transparent. preventing continue  \n",
                  areaName);
        return false;
    }
    log.Print(L"ExecuteContinueGame::TRIGGER READSCRIPT:-1 \n");
    if (sysVars && sysVars->voicePlayType == 0) {
        stopVoices(getEntitiesWithNType(NType::SOUND_VOICE));
    }
    if (!parser) {
        return true;
    }
    // The read is queued and runs later, when the parser may be gone or off the stack. The weak
    // pointer does not keep it alive, and the second test catches a parser that something else
    // still holds.
    std::weak_ptr<Parser> reader = parser;
    Core::AddLineFunction([reader] {
        auto parser = reader.lock();
        if (parser && !parser->isRemovedFromStack()) {
            parser->ReadScript(-1);
        }
    });
    return true;
}

// ---- wait --------------------------------------------------------------------------------------------

void ExecuteWait(const TokenList& tokens) {
    // Picks the parser state by the number of tokens and the option. The command word alone ends
    // the current reading step with PARSE_FIN, while an option that fits no branch is logged and
    // leaves the state as it was.
    if (!Core::isGameMode() || Core::CoreVars()->engineState == EngineState::ENGINE_LOADING) {
        return;
    }
    auto parser = currentParser();
    if (!parser || tokens.empty()) {
        return;
    }
    if (tokens.size() == 1) {
        parser->setParserStateDirect(ParserState::PARSE_FIN);
        return;
    }
    const std::wstring& option = tokens[1];
    const bool twoTokens = tokens.size() == 2;
    auto waitFor = [&](ParserState state) {
        parser->setParserStateDirect(state);
        LogMgr::GetInstance()->Print(L"[ExecuteWait] WAIT for: %s \n", option);
    };

    if (twoTokens && isOption(option, L"buttonSelect")) {
        waitFor(ParserState::WAIT_BTNSEL);
    } else if (twoTokens && isOption(option, L"msgboxSelect")) {
        waitFor(ParserState::WAIT_MSGBOXSEL);
    } else if (twoTokens && isOption(option, L"movieFin")) {
        // Without a movie there is no end to wait for, so the state is left alone and the script
        // reads on.
        if (movieExists()) {
            waitFor(ParserState::WAIT_MOVIEFIN);
        }
    } else if (tokens.size() == 3 && isOption(option, L"movieFin") && isOption(tokens[2], L"userCanEnd")) {
        if (movieExists()) {
            waitFor(ParserState::WAIT_MOVIEFIN_USERCANEND);
        }
    } else if (twoTokens && option == L"textInput") {
        // This option is compared with a fixed word, not with a keyword from the command file.
        waitFor(ParserState::WAIT_TEXTINPUT);
    } else if (twoTokens && isOption(option, L"preventContinueRead")) {
        // Tested before the number so that a keyword is not first reported as a bad number.
        waitFor(ParserState::WAIT_PREVENT_CONTINUE);
    } else if (twoTokens && NHelper::areNumbers(option)) {
        parser->StartTimedWait(saturatedMilliseconds(option));
    } else {
        LogMgr::GetInstance()->Print(L"[ExecuteWait] ERROR! invalid wait option: %s \n", option);
    }
}

// ---- sub-scripts and their end -------------------------------------------------------------------------

void ExecuteScript(const TokenList& tokens, ScriptType type) {
    if (tokens.size() < 2) {
        return;
    }
    auto& log = *LogMgr::GetInstance();
    const std::wstring& file = tokens[1];
    // Lua files are handed to the script manager and take no place on the parser stack. The test
    // looks for ".lua" anywhere in the name, not only at its end.
    if (contains(file, L".lua")) {
        CExternScriptMgr::GetInstance()->LoadFile(file);
        return;
    }
    auto* parsers = ParserMgr::GetInstance();
    // Tested before the file is read: with 64 scripts on the stack the next one is refused, and
    // the calling script carries on after this command.
    if (parsers->getParserCount() >= kMaxParserDepth) {
        log.Print(L"ERROR. [ExecuteScript] script:%s refused: the parser stack is full (%i scripts) \n", file,
                  parsers->getParserCount());
        return;
    }
    auto parser = std::make_shared<Parser>(file, readScriptText(file), type);
    parser->setRefLine(parsers->MainParserLineNo());
    parsers->PushNewParser(parser);
    log.Print(L"[ExecuteScript] LOADING NEW SCRIPT:%s \n", file);

    // Script variable names are taken only together with a bookmark. In {script, a.txt, start, x,
    // y} reading begins at "start" and the names are x and y; an empty third token starts at the
    // top and passes none.
    if (tokens.size() >= 3 && !tokens[2].empty()) {
        if (parser->GotoBookmark(tokens[2]) < 0) {
            log.Print(L"\nERROR: (ExecuteScript) TRIED TO JUMP TO INVALID BOOKMARK \n");
            // The parser is already on the stack but has not read anything, so it is taken off
            // again before the command gives up.
            parsers->PopBackParser();
            return;
        }
        parser->PushScriptVarNames(TokenList(tokens.begin() + 3, tokens.end()));
    }

    // The sub-script runs inside this command until it ends or waits.
    parser->setParserState(ParserState::PARSE_CONT);
    // This call nests: a script command inside the sub-script comes back to ExecuteScript before
    // ReadScript returns, which is why the stack depth is limited.
    parser->ReadScript(-1);
    // By now the script may have been removed by a command it ran, or may lie under another script
    // that waits. PopBackParser takes whatever is on top, so it is called only when that is this
    // parser and it has ended. The local pointer keeps the parser alive for these tests.
    if (!parser->isRemovedFromStack() && parsers->CurParser() == parser && subScriptEnded(*parser)) {
        parsers->PopBackParser();
    }
}

void ExecuteScriptFin(const TokenList& /*tokens*/) {
    auto parser = currentParser();
    if (!parser) {
        return;
    }
    // A sub-script is only marked as ended here; ExecuteScript takes it off the stack once its
    // ReadScript call has returned. The main script is not removed, its reading just stops, and
    // only in game mode.
    if (parser->getScriptType() != ScriptType::MAIN) {
        parser->setParserState(ParserState::PARSE_SCRIPT_FIN);
    } else if (Core::isGameMode()) {
        parser->setParserState(ParserState::PARSE_FIN);
    }
}

void ExecuteScriptFinReturnToMain(const TokenList& /*tokens*/) {
    if (Core::isGameMode()) {
        ParserMgr::GetInstance()->FinishSubParsers();
    }
}

// ---- Lua ---------------------------------------------------------------------------------------------

void ExecuteLua(const TokenList& tokens, const std::wstring& line) {
    if (tokens.size() < 2) {
        return;
    }
    // Only the first token decides between file and code, so a ".lua" later in inline code does
    // not turn the line into a file name.
    const std::wstring& first = tokens[1];
    if (contains(first, L".lua")) {
        CExternScriptMgr::GetInstance()->LoadFile(first);
    } else if (!contains(first, L".txt")) {
        CExternScriptMgr::GetInstance()->Load(inlineLuaCode(tokens, line), L"");
    }
}

// ---- key and mouse bindings ------------------------------------------------------------------------------

void ExecuteKeyTrigger(const TokenList& tokens) {
    auto* sysVars = Core::SysVars();
    if (!sysVars || tokens.size() < 2) {
        return;
    }
    const std::wstring& key = tokens[1];
    InputTrigger trigger;
    trigger.triggerLine = Core::getMainParserLine();
    // All tokens from the third on become the command line to run. With none the line is empty,
    // and `bind` then removes the binding instead of storing it.
    trigger.trigger_function = NHelper::joinTokens(TokenList(tokens.begin() + 2, tokens.end()));

    // A key holds one trigger: binding it again replaces the old one, and removing one that was
    // not bound does nothing.
    auto bind = [&](std::unordered_map<int, InputTrigger>& triggers, int code) {
        if (trigger.trigger_function.empty()) {
            triggers.erase(code);
        } else {
            triggers[code] = trigger;
        }
    };
    // Key names are tried before mouse names, so a name found in both tables is bound as a key.
    if (auto found = sysVars->keyNames.find(key); found != sysVars->keyNames.end()) {
        bind(sysVars->keyTriggers, found->second);
    } else if (auto mouse = sysVars->mouseNames.find(key); mouse != sysVars->mouseNames.end()) {
        bind(sysVars->mouseTriggers, mouse->second);
    } else {
        LogMgr::GetInstance()->Print(L"\nERROR: (ExecuteKeyTrigger) INVALID TRIGGER KEY:%s \n", key);
        return;
    }
    LogMgr::GetInstance()->Print(L"[ExecuteKeyTrigger] TRIGGER SAVED. key:%s trigger_func:%s \n", key,
                                 trigger.trigger_function);
}

void ExecuteKeyTriggerReset(const TokenList& /*tokens*/) {
    auto* sysVars = Core::SysVars();
    if (sysVars && Core::isGameMode()) {
        sysVars->keyTriggers.clear();
        sysVars->mouseTriggers.clear();
    }
}

// ---- macros ------------------------------------------------------------------------------------------

void ExecuteMacro(const TokenList& tokens) {
    auto* sysVars = Core::SysVars();
    if (!sysVars || tokens.size() < 3) {
        return;
    }
    // Works on a copy and pushes it as a new state, so the table of the earlier state stays as it
    // was. Setting the current table in place would change that state too.
    MacroTable table = sysVars->macros.getCurrent();
    table.set(NHelper::unquote(tokens[1]), NHelper::unquote(tokens[2]));
    sysVars->macros.push(std::move(table));
}

} // namespace kst::CmdHandlers
