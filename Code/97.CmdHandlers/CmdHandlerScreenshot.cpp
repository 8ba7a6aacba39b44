// `screenshot`: one frame drawn as a screenshot shows it (without the message box), read back before it
// is presented, since the back buffer is undefined after display().

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Texture.hpp>

#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Utility/PngFile.h"

namespace kst::CmdHandlers {

bool drawScreenshotFrame(sf::Image& image) {
    auto* vars = Core::CoreVars();
    const EngineState previous = vars->engineState;
    vars->engineState = EngineState::ENGINE_SCREENSHOT;
    Core::UpdateEngine(true, false);
    vars->engineState = previous;
    auto& window = Core::pRenderWindow;
    if (!window || !window->isOpen()) {
        return false;
    }
    sf::Texture copy;
    if (!copy.create(window->getSize().x, window->getSize().y)) {
        return false;
    }
    copy.update(*window);
    image = copy.copyToImage();
    return true;
}

std::wstring screenshotPath() {
    return Core::SysVars()->writeDirectory + L"Screenshots/ss" +
           NHelper::formatCurrentTime(L"%y%m%d_%H%M%S") + L".png";
}

void ExecuteScreenshot(const TokenList& /*tokens*/) {
    if (!Core::isGameMode() || !Core::SysVars() || !Core::pRenderWindow) {
        return;
    }
    const std::wstring path = screenshotPath();
    sf::Image image;
    if (!drawScreenshotFrame(image) || !NHelper::writePngInPlace(image, NHelper::ws2s(path))) {
        LogMgr::GetInstance()->Print(
            L"WARNING. [ExecuteScreenshot] the screenshot could not be written: %s \n", path);
    }
}

} // namespace kst::CmdHandlers
