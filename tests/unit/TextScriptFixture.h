#pragma once
// Text scripts run through the real parser and handlers in a game folder whose Fonts/ holds IPA Gothic,
// with a backlog to record the lines.
#include <filesystem>
#include <memory>
#include <string>

#include "80.Obj/Text/NBacklog.h"
#include "80.Obj/Text/NTextbox.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "Core.h"
#include "NovelState.h"
#include "Resources/Font.h"
#include "Resources/ResourcePool.h"
#include "unit/ScriptGameFolder.h"

namespace kst::test {

class TextScriptTest : public ScriptGameTest {
protected:
    void SetUp() override {
        ScriptGameTest::SetUp();
        const std::filesystem::path font = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
        if (!std::filesystem::exists(font)) {
            GTEST_SKIP() << "IPA Gothic is not installed";
        }
        std::filesystem::create_directories(path("Fonts"));
        std::filesystem::copy_file(font, path("Fonts/ipag.ttf"));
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
    static const std::vector<std::wstring>& backlogLines() { return Core::Entities()->pBacklog->lines(); }
};

// The lines that make a box named msg the current text area.
inline const wchar_t* const kMessageBox = L"textbox msg 10 20 0 600 200 ipag.ttf 24";
inline const wchar_t* const kUseMessageBox = L"useTextbox msg";

} // namespace kst::test
