// What the editor reads back from the engine every frame, and the preview picture it asks to show.
#include <algorithm>

#include <SFML/Graphics/RenderWindow.hpp>

#include "80.Obj/Sprite/NSprite.h"
#include "98.Managers/InputMgr/InputMgr.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "98.Managers/TweenMgr/TweenMgr.h"
#include "Core.h"
#include "Interface/DLL.h"
#include "Resources/HeaderConstants.h"
#include "Resources/ResourcePool.h"
#include "Resources/Texture.h"

namespace kst {

namespace {

// The editor's buffer for the image name holds this many characters with the zero.
constexpr std::size_t kImageNameCapacity = 260;

constexpr int kChosen = 2;

void copyImageName(const std::wstring& name, wchar_t* buffer) {
    if (!buffer) {
        return;
    }
    const std::size_t length = std::min(name.size(), kImageNameCapacity - 1);
    name.copy(buffer, length);
    buffer[length] = L'\0';
}

std::shared_ptr<Texture> loadChosenImage(const std::wstring& name) {
    std::shared_ptr<Texture> texture;
    if (Core::texturePool) {
        Core::texturePool->getNewResource(texture, RES_IMAGES.first + name, false);
    }
    return texture;
}

} // namespace

KstInformation DLL::getDLLInformation(int* parserState, wchar_t* nameBuffer, KstSelection* selection,
                                      bool wantSelection) {
    static KstInformation stored{};
    if (!Core::pRenderWindow) {
        return stored;
    }
    auto* vars = Core::CoreVars();
    // Saving, loading or leaving test play: the figures would be of a state in passing.
    if (vars->engineState != EngineState::ENGINE_NORMAL) {
        return KstInformation{};
    }
    const sf::Vector2f mouse = InputMgr::getMouseWorldPosition();
    stored.mouseX = static_cast<int>(mouse.x);
    stored.mouseY = static_cast<int>(mouse.y);
    auto main = ParserMgr::GetInstance()->MainParser();
    if (parserState && main) {
        *parserState = static_cast<int>(main->getParserState());
    }
    stored.updatesPerSecond = vars->updateFps;
    stored.rendersPerSecond = vars->renderFps;
    if (wantSelection && selection) {
        reportSelection(nameBuffer, *selection);
    }
    return stored;
}

// A chosen image is reported once, with its size; a moved one on every call until it is chosen.
void DLL::reportSelection(wchar_t* nameBuffer, KstSelection& selection) {
    auto& kept = Core::CoreVars()->selection;
    if (kept.status == 0) {
        selection.status = 0;
        return;
    }
    selection.status = kept.status;
    copyImageName(kept.imageName, nameBuffer);
    selection.kind = kept.kind;
    if (kept.kind != kChosen) {
        return;
    }
    auto texture = loadChosenImage(kept.imageName);
    if (!texture) {
        selection.status = 0;
        return;
    }
    selection.width = static_cast<int>(texture->getSize().x);
    selection.height = static_cast<int>(texture->getSize().y);
    selection.zoom = kept.zoom;
    kept = EditorSelection{};
}

void DLL::AddCG(const std::wstring& fileName) {
    if (Core::pRenderWindow) {
        Core::pRenderWindow->requestFocus();
    }
    LogMgr::GetInstance()->Print(L"\nAddCG. filename:%s \n", fileName);
    auto sprite = std::make_shared<NSprite>(NType::CHARACTER, L"EDITOR_INTERACTABLE", 0);
    if (!sprite->setCurTexture(fileName, false) || !sprite->getCurActiveEntity()) {
        return;
    }
    CTweenMgr::GetInstance()->centreOrigin(sprite.get());
    Core::CoreVars()->addCgEntity = sprite;
    Core::markFrameChanged();
}

} // namespace kst
