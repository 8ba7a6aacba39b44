// `screenshot`: one frame drawn as a screenshot shows it (without the message box), read back before it
// is presented, since the back buffer is undefined after display(). Encoding the PNG takes many frames'
// time, so it is done in the background; the file's name is fixed by the moment of the command.

#include <memory>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Texture.hpp>

#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "Utility/BackgroundWork.h"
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

namespace {

// Shared with the background writer: an sf::Image cannot be moved, and a copy is a whole frame of pixels.
struct Screenshot {
    sf::Image image;
};

void reportUnwritten(const std::wstring& path) {
    LogMgr::GetInstance()->Print(L"WARNING. [ExecuteScreenshot] the screenshot could not be written: %s \n",
                                 path);
}

} // namespace

std::wstring screenshotPath() {
    return Core::SysVars()->writeDirectory + L"Screenshots/ss" +
           NHelper::formatCurrentTime(L"%y%m%d_%H%M%S") + L".png";
}

void ExecuteScreenshot(const TokenList& /*tokens*/) {
    if (!Core::isGameMode() || !Core::SysVars() || !Core::pRenderWindow) {
        return;
    }
    const std::wstring path = screenshotPath();
    auto shot = std::make_shared<Screenshot>();
    if (!drawScreenshotFrame(shot->image)) {
        reportUnwritten(path);
        return;
    }
    BackgroundWork::GetInstance()->push([shot, path] {
        if (!NHelper::writePngInPlace(shot->image, NHelper::ws2s(path))) {
            reportUnwritten(path);
        }
    });
}

} // namespace kst::CmdHandlers
