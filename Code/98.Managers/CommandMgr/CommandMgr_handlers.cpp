/*
 * Connects the script commands to the functions that carry them out. Those functions differ in
 * what they take and return, while the registry stores one handler form: a CommandCall goes in and
 * a CommandResult comes out. The small adapters bridge the usual differences, and lambdas cover
 * functions that need a fixed argument, the raw line or another call shape. bindCommandHandlers
 * runs once per registry, after the commands are registered and before their words are localised,
 * which works because binding goes by the English word.
 */
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "Core.h"

namespace kst {

namespace {

// Gives a command a handler that has no effect. This differs from leaving it unbound: the line is
// accepted quietly instead of being reported.
CommandResult doNothing(const CommandCall&) {
    return CommandResult::None();
}

// Adapts a handler that returns nothing.
template <class Function> CommandHandler withoutResult(Function function) {
    // The function is captured by copy because the returned handler is stored in the command and
    // outlives this call. Only the tokens are passed on, so a function that needs the raw line or
    // the synchronous flag cannot use this adapter. Whatever the function returns is dropped.
    return [function](const CommandCall& call) {
        function(call.tokens);
        return CommandResult::None();
    };
}

// Adapts a handler that returns the line to read on from (0: stay).
template <class Function> CommandHandler withLine(Function function) {
    // The returned number is passed through unchanged: a result of 12 becomes Line(12), and 0
    // becomes Line(0), which leaves reading where it is. A function whose number means something
    // else must not be bound this way, or the script would jump.
    return [function](const CommandCall& call) {
        return CommandResult::Line(function(call.tokens));
    };
}

// Adapts a tween handler: it returns the duration the line may wait for.
template <class Function> CommandHandler withDuration(Function function) {
    // The synchronous flag goes to the function, which decides with it what duration to report.
    // The adapter itself does not wait; it only hands the duration back in the result, so a
    // handler bound with withoutResult instead would lose it.
    return [function](const CommandCall& call) {
        return CommandResult::Duration(function(call.tokens, call.synchronous));
    };
}

} // namespace

// The one table from command to handler. Commands whose handler is still to come stay unbound and are
// reported when a line reaches them.
void CCommandMgr::bindCommandHandlers() {
    // The words here must equal the English words of the command table exactly, including case and
    // punctuation. bindHandler answers false for an unknown word and the result is not looked at
    // here, so a misspelt word would leave its command without a handler. The order of these lines
    // has no influence on which command a script line matches; that is decided by the dispatch
    // positions in the table.
    bindHandler(L"bookmark", doNothing); // a label line: jumps look for it, reading passes it
    // Accepted so that scripts containing it run on, but without any effect.
    bindHandler(L"imageQuality", doNothing);
    bindHandler(L"cameraReset", withoutResult(CmdHandlers::ExecuteCameraReset));
    bindHandler(L"clear", withoutResult(CmdHandlers::ExecuteClear));
    bindHandler(L"remove", withoutResult(CmdHandlers::ExecuteRemove));
    bindHandler(L"bg", withoutResult(CmdHandlers::ExecuteBg));
    bindHandler(L"bgm", withoutResult(CmdHandlers::ExecuteBgm));
    bindHandler(L"soundEffect", withoutResult(CmdHandlers::ExecuteSoundEffect));
    // The function takes a second argument that the adapter cannot supply, so the lambda fixes it
    // to true for lines that come from a script.
    bindHandler(L"voice",
                withoutResult([](const TokenList& tokens) { CmdHandlers::ExecuteVoice(tokens, true); }));
    bindHandler(L"voiceReplay", withoutResult(CmdHandlers::execVoiceReplay));
    bindHandler(L"bgvoice", withoutResult(CmdHandlers::ExecuteBgVoice));
    // Passes the same two arguments as withDuration and wraps the result in the same way, so a
    // volume change can hold the line just as a tween can.
    bindHandler(L"volume", [](const CommandCall& call) {
        return CommandResult::Duration(CmdHandlers::ExecuteVolume(call.tokens, call.synchronous));
    });
    bindHandler(L"pause", withoutResult(CmdHandlers::ExecutePause));
    bindHandler(L"play", withoutResult(CmdHandlers::ExecutePlay));
    bindHandler(L"movie", withoutResult(CmdHandlers::ExecuteMovie));
    bindHandler(L"cg", withoutResult(CmdHandlers::ExecuteCg));
    // The lambda makes the call with the tokens alone, the one argument withoutResult has to give,
    // and drops any result.
    bindHandler(L"layer", withoutResult([](const TokenList& tokens) { CmdHandlers::ExecuteLayer(tokens); }));
    // The commands bound with withDuration report a time back to the caller. Their functions must
    // accept the tokens and the synchronous flag, in that order.
    bindHandler(L"move", withDuration(CmdHandlers::ExecuteMove));
    bindHandler(L"rotate", withDuration(CmdHandlers::ExecuteRotate));
    bindHandler(L"zoom", withDuration(CmdHandlers::ExecuteZoom));
    bindHandler(L"alpha", withDuration(CmdHandlers::ExecuteAlpha));
    bindHandler(L"rgb", withDuration(CmdHandlers::ExecuteRgb));
    bindHandler(L"fadein", withDuration(CmdHandlers::ExecuteFadein));
    bindHandler(L"hsl", withDuration(CmdHandlers::ExecuteHSL));
    bindHandler(L"fadeout", withDuration(CmdHandlers::ExecuteFadeout));
    bindHandler(L"parentChild", withoutResult(CmdHandlers::ExecuteParentChild));
    bindHandler(L"animation", withoutResult(CmdHandlers::ExecuteAnimation));
    bindHandler(L"blendMode", withoutResult(CmdHandlers::ExecuteBlendMode));
    bindHandler(L"inverse", withoutResult(CmdHandlers::ExecuteInverse));
    bindHandler(L"shaderEffect", withDuration(CmdHandlers::ExecuteShaderEffect));
    bindHandler(L"image", withDuration(CmdHandlers::ExecuteImage));
    // Always synchronous: a fade of the whole screen holds the script.
    bindHandler(L"screenIn", [](const CommandCall& call) {
        return CommandResult::Duration(CmdHandlers::ExecuteScreenInOut(call.tokens, true, true));
    });
    bindHandler(L"screenOut", [](const CommandCall& call) {
        return CommandResult::Duration(CmdHandlers::ExecuteScreenInOut(call.tokens, true, false));
    });
    bindHandler(L"loop", withoutResult(CmdHandlers::ExecuteLoop));
    bindHandler(L"loopEnd", withoutResult(CmdHandlers::ExecuteLoopEnd));
    // The two jump commands are the ones that move the reading position through their result.
    // Binding them with withoutResult would still run them, but the target line would be lost and
    // reading would go on below.
    bindHandler(L"jump", withLine(CmdHandlers::ExecuteJumpCmd));
    bindHandler(L"finaljump", withLine(CmdHandlers::ExecuteFinalJump));
    bindHandler(L"checkScriptIndex", withoutResult(CmdHandlers::ExecuteCheckParserIndex));
    bindHandler(L"var", withoutResult(CmdHandlers::ExecuteVar));
    bindHandler(L"datavar", withoutResult(CmdHandlers::ExecuteDataVar));
    bindHandler(L"globalvar", withoutResult(CmdHandlers::ExecuteGlobalVar));
    bindHandler(L"saveGlobalVars", withoutResult(CmdHandlers::ExecuteSaveGlobalVars));
    // No line number comes back from this one: unlike a jump, its outcome does not reach the
    // caller through the result.
    bindHandler(L"if", withoutResult(CmdHandlers::ExecuteIf));
    bindHandler(L"continueRead", withoutResult(CmdHandlers::ExecuteContinueRead));
    bindHandler(L"wait", withoutResult(CmdHandlers::ExecuteWait));
    // A script started by this command is passed as ScriptType::SUB; the type is fixed here and
    // cannot be chosen by the line.
    bindHandler(L"script", [](const CommandCall& call) {
        CmdHandlers::ExecuteScript(call.tokens, ScriptType::SUB);
        return CommandResult::None();
    });
    bindHandler(L"script_fin", withoutResult(CmdHandlers::ExecuteScriptFin));
    bindHandler(L"script_fin_return_to_main", withoutResult(CmdHandlers::ExecuteScriptFinReturnToMain));
    // Gets the raw line besides the tokens, which withoutResult would not hand over.
    bindHandler(L"lua", [](const CommandCall& call) {
        CmdHandlers::ExecuteLua(call.tokens, call.line);
        return CommandResult::None();
    });
    bindHandler(L"keyTrigger", withoutResult(CmdHandlers::ExecuteKeyTrigger));
    bindHandler(L"keyTriggerReset", withoutResult(CmdHandlers::ExecuteKeyTriggerReset));
    bindHandler(L"macro", withoutResult(CmdHandlers::ExecuteMacro));
    bindHandler(L"textbox", withoutResult(CmdHandlers::ExecuteTextbox));
    bindHandler(L"text", withoutResult(CmdHandlers::ExecuteText));
    bindHandler(L"useTextbox", withoutResult(CmdHandlers::ExecuteUseTextbox));
    bindHandler(L"textAutoWait", withoutResult(CmdHandlers::ExecuteTextAutoWait));
    bindHandler(L"textAutoNewline", withoutResult(CmdHandlers::ExecuteTextAutoNewline));
    bindHandler(L"textClear", withoutResult(CmdHandlers::ExecuteTextClear));
    bindHandler(L"textPop", withoutResult(CmdHandlers::ExecuteTextPop));
    bindHandler(L"textFont", withoutResult(CmdHandlers::ExecuteTextFont));
    bindHandler(L"textSize", withoutResult(CmdHandlers::ExecuteTextSize));
    bindHandler(L"textLineSize", withoutResult(CmdHandlers::ExecuteTextLineSize));
    bindHandler(L"textColour", withoutResult(CmdHandlers::ExecuteTextColour));
    bindHandler(L"textSpeed", withoutResult(CmdHandlers::ExecuteTextSpeed));
    bindHandler(L"textBold", withoutResult(CmdHandlers::ExecuteTextBold));
    bindHandler(L"textItalic", withoutResult(CmdHandlers::ExecuteTextItalic));
    bindHandler(L"textUnderline", withoutResult(CmdHandlers::ExecuteTextUnderline));
    bindHandler(L"textStrike", withoutResult(CmdHandlers::ExecuteTextStrike));
    bindHandler(L"textShadow", withoutResult(CmdHandlers::ExecuteTextShadow));
    bindHandler(L"textWordWrap", withoutResult(CmdHandlers::ExecuteTextWordWrap));
    bindHandler(L"textDir", withoutResult(CmdHandlers::ExecuteTextDir));
    bindHandler(L"textAlignment", withoutResult(CmdHandlers::ExecuteTextAlignment));
    bindHandler(L"textboxSkin", withoutResult(CmdHandlers::ExecuteTextboxSkin));
    bindHandler(L"textWaitIcon", withoutResult(CmdHandlers::ExecuteTextWaitIcon));
    bindHandler(L"textProgress", withoutResult(CmdHandlers::ExecuteTextProgress));
    bindHandler(L"textSkipMode", withoutResult(CmdHandlers::ExecuteTextSkipMode));
    bindHandler(L"backlogReset", withoutResult(CmdHandlers::ExecuteBacklogReset));
    bindHandler(L"backlogAddLines", withoutResult(CmdHandlers::ExecuteBacklogAddLines));
    bindHandler(L"backlogConfig", withoutResult(CmdHandlers::ExecuteBacklogConfig));
    // The two quote commands share one function and differ only in the last argument, true here
    // and false for the form with a leading minus. Both need the raw line as well as the tokens.
    bindHandler(L"\"", [](const CommandCall& call) {
        CmdHandlers::ExecuteLine(call.tokens, call.line, true);
        return CommandResult::None();
    });
    bindHandler(L"-\"", [](const CommandCall& call) {
        CmdHandlers::ExecuteLine(call.tokens, call.line, false);
        return CommandResult::None();
    });
    // Works from the raw line alone; the tokens are not passed on.
    bindHandler(L"~", [](const CommandCall& call) {
        CmdHandlers::ExecuteTildeLine(call.line);
        return CommandResult::None();
    });
    // Both button commands run the same function, and the flag tells it which one was written:
    // false for button, true for sysButton. They also share their token limits in the command
    // table, so a change to the accepted arguments concerns both.
    bindHandler(L"button", withoutResult([](const TokenList& tokens) { CmdHandlers::ExecuteButton(tokens, false); }));
    bindHandler(L"sysButton", withoutResult([](const TokenList& tokens) { CmdHandlers::ExecuteButton(tokens, true); }));
    bindHandler(L"btnText", withoutResult(CmdHandlers::ExecuteBtnText));
    bindHandler(L"btnBasicRes", withoutResult(CmdHandlers::ExecuteButtonBasicRes));
    bindHandler(L"onBtnTouch", withoutResult(CmdHandlers::ExecuteOnBtnTouch));
    bindHandler(L"onBtnNotTouch", withoutResult(CmdHandlers::ExecuteOnBtnNotTouch));
    bindHandler(L"btnTouchArea", withoutResult(CmdHandlers::ExecuteBtnTouchArea));
    bindHandler(L"btnsOnlyActive", withoutResult(CmdHandlers::ExecuteBtnsOnlyActive));
    bindHandler(L"btnsAllActive", withoutResult(CmdHandlers::ExecuteBtnsAllActive));
    bindHandler(L"trackbar", withoutResult(CmdHandlers::ExecuteTrackbar));
    bindHandler(L"SystemMessage", withoutResult(CmdHandlers::ExecuteSystemMessage));
    bindHandler(L"SystemError", withoutResult(CmdHandlers::ExecuteSystemError));
    bindHandler(L"dialog", withoutResult(CmdHandlers::ExecuteDialog));
    bindHandler(L"dialogResult", withoutResult(CmdHandlers::ExecuteDialogResult));
    bindHandler(L"releaseUnusedMemory", withoutResult(CmdHandlers::ReleaseUnusedMemory));
    bindHandler(L"endGame", withoutResult(CmdHandlers::ExecuteEndGame));
    bindHandler(L"preLoad", withoutResult(CmdHandlers::ExecutePreLoad));
    bindHandler(L"voicePlayType", withoutResult(CmdHandlers::ExecuteVoicePlayType));
    bindHandler(L"open", withoutResult(CmdHandlers::ExecuteOpen));
    bindHandler(L"timer", withoutResult(CmdHandlers::ExecuteTimer));
    bindHandler(L"timerEnd", withoutResult(CmdHandlers::ExecuteTimerEnd));
    bindHandler(L"clearRGB", withoutResult(CmdHandlers::ExecuteClearRGB));
    bindHandler(L"imageDefaultQuality", withoutResult(CmdHandlers::ExecuteImageDefaultQuality));
    bindHandler(L"mouseCursor", withoutResult(CmdHandlers::ExecuteMouseCursor));
    bindHandler(L"save", withoutResult(CmdHandlers::ExecuteSave));
    bindHandler(L"load", withoutResult(CmdHandlers::ExecuteLoad));
    bindHandler(L"savedelete", withoutResult(CmdHandlers::ExecuteSaveDelete));
    bindHandler(L"quickSave", withoutResult(CmdHandlers::ExecuteQuickSave));
    bindHandler(L"quickLoad", withoutResult(CmdHandlers::ExecuteQuickLoad));
    bindHandler(L"screenshot", withoutResult(CmdHandlers::ExecuteScreenshot));
    bindHandler(L"createDummyCG", withoutResult(CmdHandlers::ExecuteCreateDummyCG));
    // A script's screen command keeps the window size of the settings.
    bindHandler(L"screen", withoutResult([](const TokenList& tokens) { Core::SetWindowMode(tokens, 0, 0); }));
}

} // namespace kst
