#pragma once
// Command handlers: one free function per script command.
#include <memory>
#include <string>
#include <vector>

#include "80.Obj/Entity/NType.h"
#include "Utility/NHelper.h"

namespace kst {

class NEntity;

namespace CmdHandlers {

std::shared_ptr<NEntity> getEntityWithName(const std::wstring& name);
std::vector<std::shared_ptr<NEntity>> getEntitiesWithType(NType type);
// Whether any of these entities is a sound that is playing now.
bool isAnySoundPlaying(const std::vector<std::shared_ptr<NEntity>>& entities);
void ExecuteCameraReset(const TokenList& tokens);

} // namespace CmdHandlers
} // namespace kst
