/*
 * Prepares a scene in game mode for text box tests and supplies them with fonts, boxes and script
 * variables. A test takes a font from one of the loaders, hands it to the box builder and then
 * works on the box's current text state. The font loaders give null when the file is absent or
 * unreadable, so a test can check for that before it builds a box.
 */
#pragma once
// Text boxes on a scene in game mode, with DejaVu for Latin text and IPA Gothic for Japanese.
#include <filesystem>
#include <memory>
#include <string>

#include "80.Obj/Text/NTextbox.h"
#include "Resources/Font.h"
#include "unit/EntityFixture.h"

namespace kst::test {

class TextboxFixture : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        gameWithStartLine(0);
    }

    static std::shared_ptr<Font> loadFont(const std::string& path) {
        auto font = std::make_shared<Font>();
        // The existence check comes first, so a missing file is not handed to the loader at all.
        if (!std::filesystem::exists(path) || !font->loadFromFile(path)) {
            return nullptr;
        }
        return font;
    }
    static std::shared_ptr<Font> latinFont() {
        static const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        return loadFont(path);
    }
    static std::shared_ptr<Font> japaneseFont() {
        static const std::string path = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
        return loadFont(path);
    }

    std::shared_ptr<NTextbox> box(std::shared_ptr<Font> font, int width, int height, unsigned size = 30,
                                  NType type = NType::TEXTBOX) {
        auto textbox = std::make_shared<NTextbox>(type, L"msg", width, height, 0);
        sTextbox& state = *textbox->getCurActiveSText();
        state.setFont(std::move(font));
        state.getFace().setCharacterSize(size);
        state.setPosition(10.f, 20.f);
        return textbox;
    }

    void setVariable(const std::wstring& name, const std::wstring& value) {
        // Works on a copy of the current table and pushes it back whole, so variables set earlier
        // stay visible next to the new one.
        VariableTable table = Core::SysVars()->variables.getCurrent();
        table[name] = VarRecord{3, 0, value};
        Core::SysVars()->variables.push(table);
    }
};

} // namespace kst::test
