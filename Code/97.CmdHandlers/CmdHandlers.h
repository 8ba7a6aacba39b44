#pragma once
// Command handlers: one free function per script command, and the entity registry they find entities
// through.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "80.Obj/Entity/NType.h"
#include "97.CmdHandlers/SaveSlots.h"
#include "98.Managers/TweenMgr/Tween.h"
#include "98.Managers/VarParser/VarRecord.h"
#include "Script/ParserState.h"
#include "Utility/NHelper.h"

namespace kst {

class NButton;
class NEntity;
class NTextbox;
class sSprite;
class sTextbox;

namespace CmdHandlers {

// ---- the entity registry (the newest novel state's entity maps) ----
// Lookups walk the layers in ascending order, each layer in insertion order. An empty name names no
// entity: unnamed entities are legal and are never found by name or pattern.

// A script variable of the name shadows an entity: the result is then the shared placeholder of type
// NType::VARIABLE, which handlers refuse by its type. Null when nothing has the name.
std::shared_ptr<NEntity> getEntityWithName(const std::wstring& name);
// The first entity of the type (logged); the camera is not found this way.
std::shared_ptr<NEntity> getEntityWithNType(NType type);
// Every entity whose whole name the regular expression (ECMAScript) matches, or whose name is the
// pattern itself; a bad pattern finds only the literal name.
std::vector<std::shared_ptr<NEntity>> getEntitiesWithNameRegex(const std::wstring& pattern);
// NType::SYS_CAMERA gives the camera; NType::ALL every entity a script may address at once (no
// trackbars, no backlog voice-replay buttons); NType::SYS_BUTTON includes the trackbars. The backlog's
// own entities ("_*backlog_" names) are never part of the result.
std::vector<std::shared_ptr<NEntity>> getEntitiesWithNType(NType type);
// Refuses (logged) a name that a registered entity already has; the empty name is never refused.
void InsNovelEntity(std::shared_ptr<NEntity>& entity, int layer, const std::wstring& name);
// The layer the entity of the name is registered under; -1 (a failed check) when none is.
int getEntityLayer(const std::wstring& name);
// The same for one entity by identity, so that unnamed entities are told apart.
int getEntityLayer(const NEntity& entity);

// The placeholder that names of script variables resolve to.
const std::shared_ptr<NEntity>& variablePlaceholder();

// ---- commands ----
// `clear`: game mode fades every entity out at once; the editor gives every entity a transparent state
// at the current line, so that going back shows them again.
void ExecuteClear(const TokenList& tokens);
// `remove`: accepted and without effect.
void ExecuteRemove(const TokenList& tokens);
// `layer`: moves the targets to another drawing layer, on top within it. `registeredLayer` names the layer
// the registry holds them under when the caller knows it (-1: ask the registry).
void ExecuteLayer(const TokenList& tokens, int registeredLayer = -1);

// ---- tweens ----
// Each returns -1, or its duration when the line is synchronous and names at least one entity. Bad
// values return -1 and change nothing. The "2" words (move2 ...) make the values relative.
int ExecuteMove(const TokenList& tokens, bool sync);
int ExecuteRotate(const TokenList& tokens, bool sync);
int ExecuteZoom(const TokenList& tokens, bool sync);
int ExecuteAlpha(const TokenList& tokens, bool sync);
int ExecuteRgb(const TokenList& tokens, bool sync);
int ExecuteFadein(const TokenList& tokens, bool sync);
// `hsl targets h s l [duration]`: through the colour wheel; the alpha stays as it is.
int ExecuteHSL(const TokenList& tokens, bool sync);
int ExecuteFadeout(const TokenList& tokens, bool sync);
// `loop type [xCount] command...`: the command's tweens repeat (1 restart, 2 back and forth).
void ExecuteLoop(const TokenList& tokens);
// Stops every tween of the targets where it stands.
void ExecuteLoopEnd(const TokenList& tokens);
// The body of the colour commands: start and destination hold red, green, blue, alpha, where -1 is the
// entity's current channel and -2 leaves the channel alone.
void HandleColour(const TokenList& tokens, bool relative,
                  const std::vector<std::shared_ptr<NEntity>>& targets, const Tween::Values& start,
                  const Tween::Values& destination, double duration, bool sync, bool removeAtZeroAlpha);
// The "2" form of a command word (move2, alpha2 ...).
bool isRelativeWord(const TokenList& tokens);
// "aN" as the last token picks easing kind N; without one the kind is linear (1).
bool isEasingToken(const std::wstring& token);
int easingFromLastToken(const TokenList& tokens);
// 20 (turned into linear) for a token that is no easing token.
int getTweenMethodFromToken(const std::wstring& token);
// Records a tween with a duration; one without is applied and finished at once.
void recordOrApply(NEntity& entity, Tween& tween, int line);
int syncDuration(const std::vector<std::shared_ptr<NEntity>>& targets, double duration, bool sync);

// ---- pictures ----
// Creates the picture entity of the name, or gives the picture entity of that name a new state for the
// line. Only token 0 is read (its "0" form starts the picture transparent). A background is fitted to
// the window; (x, y) is where the picture's top-left corner goes, and its origin is then centred
// without moving it.
void HandleCG_InsRm(const TokenList& tokens, NType type, const std::wstring& name, const std::wstring& file,
                    double x, double y, int layer, const std::wstring& option);
void ExecuteBg(const TokenList& tokens);
void ExecuteCg(const TokenList& tokens);

void ExecuteCameraReset(const TokenList& tokens);

// ---- music, sounds, voices and movies ----
// Music, sound effects, voices and background voices: the kinds whose colour alpha is their volume.
bool isSoundEntity(NType type);
// Whether any of these entities is a sound that is playing now.
bool isAnySoundPlaying(const std::vector<std::shared_ptr<NEntity>>& entities);
void stopVoices(const std::vector<std::shared_ptr<NEntity>>& voices);
void ExecuteBgm(const TokenList& tokens);
void ExecuteSoundEffect(const TokenList& tokens);
// `recordInBacklog`: a script's voice line; replays pass false.
void ExecuteVoice(const TokenList& tokens, bool recordInBacklog);
void execVoiceReplay(const TokenList& tokens);
void ExecuteBgVoice(const TokenList& tokens);
// Milliseconds to wait for a synchronous line that found a target, else -1.
int ExecuteVolume(const TokenList& tokens, bool sync);
void ExecutePause(const TokenList& tokens);
void ExecutePlay(const TokenList& tokens);
void ExecuteMovie(const TokenList& tokens);

// ---- composing the scene ----
// A new picture state of the line for every live target that has pictures (sprites, buttons,
// trackbars); text boxes, sounds, movies, particles and the camera are passed by. `change` returns
// false to leave the remaining targets alone.
void forEachPictureState(const std::vector<std::shared_ptr<NEntity>>& targets,
                         const std::function<bool(NEntity&, sSprite&)>& change);
// `parentChild parent children...`: the children's pictures follow the parent and die with it.
void ExecuteParentChild(const TokenList& tokens);
// `animation name mode [xCount] frame ms ...`: a definition that image lines may name; its frames start
// loading in the background. Bad tokens are ignored silently.
void ExecuteAnimation(const TokenList& tokens);
// A named mode (BlendAdd ...) or factors and equations; unknown factors are Zero, equations Add.
void ExecuteBlendMode(const TokenList& tokens);
// Mirrors the pictures up-down or left-right; the same line twice restores them.
void ExecuteInverse(const TokenList& tokens);
// `shaderEffect targets shader [ms] [variables...]`; "none" switches the effect off.
int ExecuteShaderEffect(const TokenList& tokens, bool sync);
// `image targets picture [ms [mask]]`: at once, or through a cross-fade (along a mask) of that length.
// -1 when the picture cannot be loaded.
int ExecuteImage(const TokenList& tokens, bool sync);
// `screenIn`/`screenOut [ms [mask]]`: fades every entity; with a mask the scene is shown or hidden
// along the mask's grey levels while the main script stands still.
int ExecuteScreenInOut(const TokenList& tokens, bool sync, bool fadeIn);

// ---- the reading itself: continuing, waits, sub-scripts, bindings, macros ----
// True when it finished a typing text, met a wait that prevents continuing, or queued the reading.
bool ExecuteContinueRead(const TokenList& tokens);
void ExecuteWait(const TokenList& tokens);
void ExecuteScript(const TokenList& tokens, ScriptType type);
void ExecuteScriptFin(const TokenList& tokens);
void ExecuteScriptFinReturnToMain(const TokenList& tokens);
void ExecuteLua(const TokenList& tokens, const std::wstring& line);
void ExecuteKeyTrigger(const TokenList& tokens);
void ExecuteKeyTriggerReset(const TokenList& tokens);
void ExecuteMacro(const TokenList& tokens);

// ---- variables ----
// The value's text of any name a script may use: literals, numbers, save-slot information, the time
// keywords, parameters of the current script, entities and variables; "undefined" when nothing fits.
std::wstring getVariableValue(const std::wstring& name);
// Tokens: word, name, operator, value tokens.
void ExecuteVarSet(const TokenList& tokens, VarRange range);
void ExecuteVar(const TokenList& tokens);
void ExecuteDataVar(const TokenList& tokens);
void ExecuteGlobalVar(const TokenList& tokens);
void ExecuteSaveGlobalVars(const TokenList& tokens);
void ExecuteIf(const TokenList& tokens);

// ---- jumps ----
// The line to read on from, 0 for no jump, -1 while a save slot is being loaded.
int ExecuteJump(const TokenList& tokens, bool final);
int ExecuteJumpCmd(const TokenList& tokens);
int ExecuteFinalJump(const TokenList& tokens);
void ExecuteCheckParserIndex(const TokenList& tokens);

// ---- system commands ----
// Game mode only: the text (token 1, unquoted) and the parser-stack report in a box that waits for the
// player; the error box also offers to end the editor's test play.
void ExecuteSystemMessage(const TokenList& tokens);
void ExecuteSystemError(const TokenList& tokens);
// Unused pooled textures and cached streams, each pool listed before and after; not with memory type 1.
void ReleaseUnusedMemory(const TokenList& tokens);
// The player only: the game ends and the current parser stops.
void ExecuteEndGame(const TokenList& tokens);
void ExecutePreLoad(const TokenList& tokens);
// Written to the settings file only when it changes.
void ExecuteVoicePlayType(const TokenList& tokens);
// `timer name ms [repeat] line`: replaces the timer of that name; an entity's name is refused.
void ExecuteTimer(const TokenList& tokens);
void ExecuteTimerEnd(const TokenList& tokens);
void ExecuteClearRGB(const TokenList& tokens);
void ExecuteImageDefaultQuality(const TokenList& tokens);
void ExecuteMouseCursor(const TokenList& tokens);
// Web addresses, and regular files inside the game folder, opened by the desktop; anything else refused.
void ExecuteOpen(const TokenList& tokens);
// ---- save slots ----
// An existing slot is asked about first; loading runs between frames, since it replaces every parser.
void ExecuteSave(const TokenList& tokens);
void ExecuteLoad(const TokenList& tokens);
void ExecuteSaveDelete(const TokenList& tokens);
void ExecuteQuickSave(const TokenList& tokens);
void ExecuteQuickLoad(const TokenList& tokens);
// The write directory's "Screenshots/ss<yymmdd_HHMMSS>.png" of this second.
std::wstring screenshotPath();
// Draws one frame in the screenshot state (without the entities screenshots leave out), reads it back
// before it is presented, and returns to the engine state from before; false without a usable window.
bool drawScreenshotFrame(sf::Image& image);
void ExecuteScreenshot(const TokenList& tokens);
// `createDummyCG image font W H title [heading [lines...]]`: a placeholder figure as "Images/<image>.png".
void ExecuteCreateDummyCG(const TokenList& tokens);

// ---- message boxes ----
// The script side of a question: refused without a message-box script (the question and its action are
// dropped) and from inside the message-box script itself.
void ExecuteMessageBox(const std::wstring& text, std::function<void()> callback);
// `dialog question command...`: asks in a later frame; yes runs the command line on the current parser.
void ExecuteDialog(const TokenList& tokens);
// `dialogResult answer`: exactly "yes" is yes.
void ExecuteDialogResult(const TokenList& tokens);

// ---- text boxes and text lines ----
void ExecuteTextbox(const TokenList& tokens);
// Creates or reuses a text box from a full description of exactly 15 tokens (the `text` command, loading).
void InitTextarea(const TokenList& tokens, bool inCamera);
void ExecuteText(const TokenList& tokens);
void ExecuteUseTextbox(const TokenList& tokens);
void ExecuteTextAutoWait(const TokenList& tokens);
void ExecuteTextAutoNewline(const TokenList& tokens);
// A text line: line is the whole line with its leading mark; isNew for a line that begins with a double
// quote.
void ExecuteLine(const TokenList& tokens, const std::wstring& line, bool isNew);
void ExecuteTildeLine(const std::wstring& line);
// ---- the attributes of a box's current text ----
// The text box of the name (a button's text box for a button); empty, and a warning, for anything else.
std::shared_ptr<NTextbox> getTextboxWithName(const std::wstring& name);
std::shared_ptr<NTextbox> getTextboxOrCurrent(const std::wstring& name);
// A new current text state of the box for the main parser's line, or null.
sTextbox* pushAndGetSTextWithName(const std::wstring& name, std::shared_ptr<NTextbox>& box);
// Token 1 may name the box (named) or already be the value for the current text area.
sTextbox* findTextTarget(const std::wstring& token, bool& named, std::shared_ptr<NTextbox>& box);
void reformatWholeString(sTextbox* state, const std::shared_ptr<NTextbox>& box);
void ExecuteTextClear(const TokenList& tokens);
void ExecuteTextPop(const TokenList& tokens);
void ExecuteTextFont(const TokenList& tokens);
void ExecuteTextSize(const TokenList& tokens);
void ExecuteTextLineSize(const TokenList& tokens);
void ExecuteTextColour(const TokenList& tokens);
void ExecuteTextSpeed(const TokenList& tokens);
void ExecuteTextBold(const TokenList& tokens);
void ExecuteTextItalic(const TokenList& tokens);
void ExecuteTextUnderline(const TokenList& tokens);
void ExecuteTextStrike(const TokenList& tokens);
void ExecuteTextShadow(const TokenList& tokens);
void ExecuteTextWordWrap(const TokenList& tokens);
void ExecuteTextDir(const TokenList& tokens);
void ExecuteTextAlignment(const TokenList& tokens);
void ExecuteTextboxSkin(const TokenList& tokens);
void ExecuteTextWaitIcon(const TokenList& tokens);
void ExecuteTextProgress(const TokenList& tokens);
// Also kept in the settings file, so that the choice outlives the game.
void ExecuteTextSkipMode(const TokenList& tokens);
void ExecuteBacklogReset(const TokenList& tokens);
// Game mode: "true" records text lines in the backlog, anything else stops it.
void ExecuteBacklogAddLines(const TokenList& tokens);
// `backlogConfig box image x y height [normal [touched]]`: the box becomes the backlog's, renamed
// "_*backlog_" + its name, with a scrollbar ball and voice-replay buttons.
void ExecuteBacklogConfig(const TokenList& tokens);

// ---- buttons and trackbars ----
// `button` and `sysButton`; loading passes the script name the button was saved with.
void ExecuteButton(const TokenList& tokens, bool system, const std::wstring& scriptName = L"");
// The button's built-in type from the token at the index (none when there is no token); false when the
// type's argument is missing.
bool setButtonType(NButton& button, const TokenList& tokens, std::size_t index);
// The button of the name (type 5 or 11); null, logged, otherwise.
std::shared_ptr<NButton> getButtonWithName(const std::wstring& name);
// A label of its own text box, centred on the button; an unquoted text attaches none.
void ExecuteBtnText(const TokenList& tokens);
void ExecuteButtonBasicRes(const TokenList& tokens);
void ExecuteOnBtnTouch(const TokenList& tokens);
void ExecuteOnBtnNotTouch(const TokenList& tokens);
void ExecuteBtnTouchArea(const TokenList& tokens);
void ExecuteBtnsOnlyActive(const TokenList& tokens);
void ExecuteBtnsAllActive(const TokenList& tokens);
void ExecuteTrackbar(const TokenList& tokens);

} // namespace CmdHandlers
} // namespace kst
