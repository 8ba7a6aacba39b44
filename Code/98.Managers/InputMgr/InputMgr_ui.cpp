// The buttons and trackbars under the pointer: hover, press and the trackbar grab.
#include <vector>

#include "80.Obj/Button/NButton.h"
#include "80.Obj/Trackbar/NTrackbar.h"
#include "98.Managers/InputMgr/InputMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"

namespace kst {

namespace {

// UpdateUIEntitiesAt casts by these types: SYS_TRACKBAR to NTrackbar, the others to NButton. A
// type added here needs a matching branch there.
bool isUIType(NType type) {
    return type == NType::BUTTON || type == NType::SYS_BUTTON || type == NType::SYS_TRACKBAR;
}

// In layer order, taken before any reaction, so that whatever a reaction changes cannot disturb the walk.
std::vector<std::shared_ptr<NEntity>> uiEntities() {
    std::vector<std::shared_ptr<NEntity>> found;
    auto* entities = Core::SysVars() ? Core::Entities() : nullptr;
    if (!entities) {
        return found;
    }
    for (auto& [layer, list] : entities->entityLayers) {
        for (auto& entity : list) {
            // Requiring an active entity here lets the trackbar hit test use it without a null
            // test of its own.
            if (entity && isUIType(entity->getType()) && entity->getCurActiveEntity() && !entity->isDead()) {
                found.push_back(entity);
            }
        }
    }
    return found;
}

// An empty prefix leaves every button active. Otherwise the name must begin with it: "menu"
// accepts "menu_save" but not "main" or the shorter "men".
bool isActive(const NEntity& entity, const std::wstring& prefix) {
    return prefix.empty() || entity.getName().compare(0, prefix.size(), prefix) == 0;
}

bool backlogShown() {
    auto* sysVars = Core::SysVars();
    return sysVars && sysVars->backlogShown.getCurrent();
}

// Runs as a line function after the click, so the parser is looked up afresh and changed only if
// it still waits for a button; any other state is left as it is.
void releaseButtonSelectWait() {
    auto* parsers = ParserMgr::GetInstance();
    if (parsers->getParserCount() == 0) {
        return;
    }
    auto parser = parsers->CurParser();
    if (parser && parser->getParserState() == ParserState::WAIT_BTNSEL) {
        LogMgr::GetInstance()->Print(L"BUTTON CLICK: RELEASING WAIT_BTNSEL \n");
        parser->setParserState(ParserState::PARSE_CONT);
    }
}

} // namespace

bool InputMgr::UpdateUIEntities(int kind) {
    return UpdateUIEntitiesAt(kind, getMouseWorldPosition());
}

// The walk does not stop at the first hit: the remaining buttons must still be reset to untouched,
// and overlapping buttons can all react. Grabbing a trackbar does not count towards the result.
bool InputMgr::UpdateUIEntitiesAt(int kind, sf::Vector2f mouse) {
    if (!Core::WindowHasFocus() || !Core::SysVars()) {
        return false;
    }
    const std::wstring prefix = Core::SysVars()->activeButtons.getCurrent();
    bool handled = false;
    for (auto& entity : uiEntities()) {
        const bool removing = entity->hasRemovingTween();
        if (entity->getType() == NType::SYS_TRACKBAR) {
            // Trackbars are drawn without the camera, so they are hit without it too.
            auto trackbar = std::static_pointer_cast<NTrackbar>(entity);
            if (!removing && trackbar->getCurActiveEntity()->getGlobalBounds().contains(mouse)) {
                grabTrackbar(kind, trackbar);
            }
            continue;
        }
        auto button = std::static_pointer_cast<NButton>(entity);
        // A button that is missed, being removed or outside the active prefix loses its hover look
        // on any kind of event, presses included.
        if (!button->isUnder(mouse) || removing || !isActive(*button, prefix)) {
            button->setState(BTN_UNTOUCHED);
        } else if (handleButtonMouseAt(kind, button, mouse)) {
            handled = true;
        }
    }
    return handled;
}

// Only a left press grabs, and it merely records which trackbar is dragged. The backlog's
// scrollbar cannot be grabbed while the backlog is hidden.
void InputMgr::grabTrackbar(int kind, const std::shared_ptr<NTrackbar>& trackbar) {
    if (trackbar->isBacklogScrollbar() && !backlogShown()) {
        return;
    }
    if (kind == UI_LEFT_PRESS) {
        LogMgr::GetInstance()->Print(L"clicked trackbar \n");
        auto* sysVars = Core::SysVars();
        sysVars->trackbarDragging = true;
        sysVars->draggedTrackbar = trackbar;
    }
}

bool InputMgr::handleButtonMouse(int kind, const std::shared_ptr<NButton>& button) {
    return handleButtonMouseAt(kind, button, getMouseWorldPosition());
}

// A see-through pixel counts as a miss if the button ignores transparency. A button being removed
// swallows the event without reacting; UpdateUIEntitiesAt filters those out beforehand, so that
// case matters for handleButtonMouse.
bool InputMgr::handleButtonMouseAt(int kind, const std::shared_ptr<NButton>& button, sf::Vector2f pointer) {
    if (button->ignoresTransparent() && button->isTransparentAt(pointer)) {
        button->setState(BTN_UNTOUCHED);
        return false;
    }
    if (button->hasRemovingTween()) {
        return true;
    }
    if (kind == UI_MOVE) {
        button->setState(BTN_TOUCHED);
        return true;
    }
    if (kind != UI_LEFT_PRESS && kind != UI_RIGHT_PRESS) {
        return false;
    }
    LogMgr::GetInstance()->Print(L"button click. name:%s \n", button->getName());
    // The kind is passed on as a number, so the press values of ButtonState have to agree with
    // UI_LEFT_PRESS (2) and UI_RIGHT_PRESS (3).
    const bool changed = button->setState(static_cast<ButtonState>(kind));
    // Only a left click chooses: a right press is the player's menu key, not an answer.
    if (changed && !button->isSystem() && kind == UI_LEFT_PRESS) {
        // Queued so that the script's wait ends outside event handling, and only if setState
        // reported a change.
        Core::AddLineFunction(releaseButtonSelectWait);
    }
    return changed;
}

} // namespace kst
