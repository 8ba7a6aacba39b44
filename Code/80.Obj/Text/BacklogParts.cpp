#include "80.Obj/Text/BacklogParts.h"

#include "80.Obj/Entity/NEntity.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "Resources/HeaderConstants.h"
#include "Utility/NHelper.h"

namespace kst::BacklogParts {

// STAND-IN until the trackbar class is merged: it builds the ball from the image, sets its vertical
// range (y, y + height) and binds it to BACKLOG_SCROLLBAR_BALL. Until then the backlog has no scrollbar
// and scrolls by the wheel alone.
std::shared_ptr<NEntity> makeScrollbar(const std::wstring& /*image*/, float /*x*/, float /*y*/,
                                       int /*height*/, int /*layer*/) {
    return nullptr;
}

// STAND-IN until the button handlers are merged: the call goes to the `sysButton` command through the
// registry, which makes the buttons as soon as that command has its handler; without one no button is
// made and nothing is reported. The merged version calls the button handler directly.
void makeVoiceButton(int index, const VoiceButtonImages& images, int layer) {
    auto* commands = CCommandMgr::GetInstance();
    auto command = commands->getCommand(L"sysButton");
    if (!command || !command->hasHandler()) {
        return;
    }
    const TokenList tokens = {L"button",
                              std::wstring(BACKLOG_PREFIX) + L"btn" + std::to_wstring(index),
                              images[0],
                              images[1],
                              images[2],
                              L"-1",
                              L"-1",
                              std::to_wstring(layer),
                              commands->getDisplayString(L"CmdOptions_noCamera"),
                              L"backlogVoiceReplay",
                              std::to_wstring(index)};
    command->Execute(CommandCall{tokens, NHelper::joinTokens(tokens), false});
}

} // namespace kst::BacklogParts
