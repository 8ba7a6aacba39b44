// The editor's choice of how much of the game's world its render window shows.
#include <SFML/Graphics/RenderWindow.hpp>

#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"

namespace kst {

void Core::SetEngineResolution(int width, int height) {
    if (CoreVars()->isApplication) {
        NHelper::debugOutputA(
            "\nERROR: (Core::SetEngineResolution) BEING CALLED BY APPLICATION (should only be "
            "called by editor) \n");
        return;
    }
    if (!pRenderWindow) {
        return;
    }
    auto& log = *LogMgr::GetInstance();
    // A view of no size has no projection: every coordinate would become infinite.
    if (width <= 0 || height <= 0) {
        log.Print(L"[Core::SetEngineResolution] refused: invalid resolution width:%i height:%i \n", width,
                  height);
        return;
    }
    log.Print(L"[Core::SetEngineResolution] changing resolution to width:%i height:%i \n", width, height);
    ActivateRenderWindow();
    sf::View view(sf::FloatRect(0.f, 0.f, static_cast<float>(width), static_cast<float>(height)));
    view.setViewport(sf::FloatRect(0.f, 0.f, 1.f, 1.f));
    pRenderWindow->setView(view);
    ActivateRenderWindow();
    markFrameChanged();
}

} // namespace kst
