// `screenshot`: one frame drawn as a screenshot shows it (without the message box), read back before it
// is presented, since the back buffer is undefined after display().
#include <filesystem>
#include <system_error>

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Texture.hpp>

#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "NovelState.h"

namespace kst::CmdHandlers {

namespace {

namespace fs = std::filesystem;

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

// Beside the final file and renamed over it, so that a failed write never leaves half a picture. The
// extension stays last: it names the format.
bool writePngInPlace(const sf::Image& image, const fs::path& path) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    fs::path temporary = path;
    temporary.replace_extension(".partial.png");
    if (!image.saveToFile(temporary.string())) {
        fs::remove(temporary, error);
        return false;
    }
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace

std::wstring screenshotPath() {
    return Core::SysVars()->writeDirectory + L"Screenshots/ss" + NHelper::formatCurrentTime(L"%y%m%d_%H%M%S") +
           L".png";
}

void ExecuteScreenshot(const TokenList& /*tokens*/) {
    if (!Core::isGameMode() || !Core::SysVars() || !Core::pRenderWindow) {
        return;
    }
    const std::wstring path = screenshotPath();
    sf::Image image;
    if (!drawScreenshotFrame(image) || !writePngInPlace(image, NHelper::ws2s(path))) {
        LogMgr::GetInstance()->Print(L"WARNING. [ExecuteScreenshot] the screenshot could not be written: %s \n",
                                     path);
    }
}

} // namespace kst::CmdHandlers
