#pragma once
// Command handlers: one free function per script command.
#include <memory>
#include <string>
#include <vector>

#include "80.Obj/Entity/NType.h"
#include "98.Managers/VarParser/VarRecord.h"
#include "Utility/NHelper.h"

namespace kst {

class NEntity;

namespace CmdHandlers {

std::shared_ptr<NEntity> getEntityWithName(const std::wstring& name);
std::vector<std::shared_ptr<NEntity>> getEntitiesWithType(NType type);
// Whether any of these entities is a sound that is playing now.
bool isAnySoundPlaying(const std::vector<std::shared_ptr<NEntity>>& entities);
void ExecuteCameraReset(const TokenList& tokens);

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

} // namespace CmdHandlers
} // namespace kst
