#pragma once
// Text scripts run through the real parser and handlers in a game folder whose Fonts/ holds IPA Gothic,
// with a backlog to record the lines.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "80.Obj/Text/NBacklog.h"
#include "80.Obj/Text/NTextbox.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/Font.h"
#include "Resources/ResourcePool.h"
#include "unit/ScriptGameFolder.h"

namespace kst::test {

// Copies IPA Gothic into the game folder's Fonts/ as "ipag.ttf"; false when the system has none.
inline bool installIpaGothic(const std::filesystem::path& game) {
    const std::filesystem::path font = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    if (!std::filesystem::exists(font)) {
        return false;
    }
    std::filesystem::create_directories(game / "Fonts");
    std::filesystem::copy_file(font, game / "Fonts/ipag.ttf");
    return true;
}

class TextScriptTest : public ScriptGameTest {
protected:
    void SetUp() override {
        ScriptGameTest::SetUp();
        if (!installIpaGothic(path(""))) {
            GTEST_SKIP() << "IPA Gothic is not installed";
        }
        Core::fontPool = std::make_unique<ResourcePool<Font>>();
        Core::Entities()->pBacklog = std::make_shared<NBacklog>();
    }
    void TearDown() override {
        Core::fontPool.reset();
        ScriptGameTest::TearDown();
    }
    Localisation localisation() const override {
        Localisation words;
        words.options["noCamera"] = "nocam";
        words.options["left"] = "left";
        words.options["right"] = "right";
        words.options["middle"] = "middle";
        words.options["vertical"] = "vertical";
        return words;
    }

    static std::shared_ptr<NTextbox> textbox(const std::wstring& name) {
        auto entity = CmdHandlers::getEntityWithName(name);
        if (!entity || entity->getType() != NType::TEXTBOX) {
            return nullptr;
        }
        return std::static_pointer_cast<NTextbox>(entity);
    }
    static std::wstring textOf(const std::wstring& name) {
        auto box = textbox(name);
        return box ? box->getCurActiveSText()->getText() : L"(no box)";
    }
    // The backlog's box: wide and tall enough that no entry wraps, so that the log holds the entries as
    // written, each after an empty line.
    void configureBacklog() {
        run(L"textbox log 0 0 0 4000 4000 ipag.ttf 24\nbacklogConfig log ball.png 0 0 100\n");
    }
    static std::vector<std::wstring> backlogLines() {
        std::vector<std::wstring> entries;
        const std::wstring& log = Core::Entities()->pBacklog->getLog();
        for (std::size_t at = 0; at < log.size();) {
            const std::size_t end = std::min(log.find(L"\n\n", at), log.size());
            entries.push_back(log.substr(at, end - at));
            at = end + 2;
        }
        return entries;
    }
};

// The lines that make a box named msg the current text area.
inline const wchar_t* const kMessageBox = L"textbox msg 10 20 0 600 200 ipag.ttf 24";
inline const wchar_t* const kUseMessageBox = L"useTextbox msg";

} // namespace kst::test
