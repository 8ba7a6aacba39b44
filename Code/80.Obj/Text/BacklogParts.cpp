/*
 * Both functions work under a fixed name, which is how a later call finds the same object again
 * instead of adding a second one. The scrollbar is built directly as a trackbar and registered by
 * hand, while a voice button is made by running the button command on a token list. No state is
 * kept here.
 */
#include "80.Obj/Text/BacklogParts.h"

#include "80.Obj/Button/NButton.h"
#include "80.Obj/Entity/NEntity.h"
#include "80.Obj/Trackbar/NTrackbar.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "Resources/HeaderConstants.h"

namespace kst::BacklogParts {

std::shared_ptr<NEntity> makeScrollbar(const std::wstring& image, float x, float y, int height, int layer) {
    std::shared_ptr<NEntity> existing = CmdHandlers::getEntityWithName(BACKLOG_SCROLLBAR_BALL);
    // The name may already belong to another kind of entity; this test is also what makes the
    // static cast below valid.
    if (existing && existing->getType() != NType::SYS_TRACKBAR) {
        LogMgr::GetInstance()->Print(
            L"ERROR. (backlogConfig) name:'%s' is being used by a non-trackbar. is type:%s \n",
            std::wstring(BACKLOG_SCROLLBAR_BALL), existing->getNTypeString());
        return nullptr;
    }
    auto ball = existing ? std::static_pointer_cast<NTrackbar>(existing)
                         : std::make_shared<NTrackbar>(BACKLOG_SCROLLBAR_BALL, layer);
    sSprite* state = ball->pushGetNewActiveEntity(Core::getMainParserLine());
    state->loadTextureFromFile(image, false);
    state->setPosition(x, y);
    // The range is in whole pixels: y 40.7 with height 300 slides from 40 to 340.
    const int top = static_cast<int>(y);
    ball->setVerticalRange(top, top + height);
    ball->setTrackVarName(BACKLOG_SCROLLBAR_BALL);
    Core::markFrameChanged();
    std::shared_ptr<NEntity> made = ball;
    // A reused ball is already registered and keeps its layer; the layer argument counts only for
    // a new one.
    if (!existing) {
        CmdHandlers::InsNovelEntity(made, layer, BACKLOG_SCROLLBAR_BALL);
    }
    return made;
}

void makeVoiceButton(int index, const VoiceButtonImages& images, int layer) {
    const std::wstring name = std::wstring(BACKLOG_PREFIX) + L"btn" + std::to_wstring(index);
    // The order is the command's argument order, so the optional keyword has to go between the
    // layer and the action.
    TokenList tokens = {L"button", name, images[0], images[1], images[2], L"-1", L"-1", std::to_wstring(layer)};
    // A command file without the keyword has nothing to write here; an empty token would be read as the
    // button's type and turn it into a script button.
    const std::wstring noCamera = CCommandMgr::GetInstance()->getDisplayString(L"CmdOptions_noCamera");
    if (!noCamera.empty()) {
        tokens.push_back(noCamera);
    }
    tokens.push_back(L"backlogVoiceReplay");
    tokens.push_back(std::to_wstring(index));
    CmdHandlers::ExecuteButton(tokens, true);
    auto made = CmdHandlers::getEntityWithName(name);
    if (made && made->getType() == NType::SYS_BUTTON) {
        // Set directly as well, so the button stays out of the camera even when the keyword was
        // missing.
        made->setInCamera(false);
    }
}

} // namespace kst::BacklogParts
