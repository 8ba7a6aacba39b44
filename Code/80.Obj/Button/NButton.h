#pragma once
// A picture that reacts to the pointer: untouched, touched and clicked images, a sound when touched and
// when clicked, and script lines run (as line functions, never inside event handling) when the pointer
// enters, leaves or clicks it. Type 5 buttons are the game's choices; type 11 (system) buttons never end
// a wait for a button selection.
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <SFML/Graphics/Image.hpp>
#include <SFML/System/Vector2.hpp>

#include "80.Obj/Button/sButton.h"
#include "80.Obj/Entity/NEntity.h"

namespace kst {

class Texture;

class NButton : public NEntity {
public:
    NButton(NType type, std::wstring name, int layer, int line, bool system);

    // The script a button belongs to: the one being read when it was made or re-imaged.
    static std::wstring currentParserScriptName();

    void Update() override;
    void Draw(int mainLine) override;
    sButton* getCurActiveEntity() override;
    sButton* pushGetNewActiveEntity(int line) override;
    void popNewestState() override { m_buttonStates.popLast(); }
    int getCreatedLineNo() override { return m_buttonStates.firstKey(); }
    std::wstring getScriptName() override { return m_scriptName; }
    void setColor(const sf::Color& colour) override;

    // True when the display state changed; a dead button never changes.
    bool setState(ButtonState requested);
    // Back to the (resolved) untouched look.
    void refreshState();
    bool loadImages(const std::wstring& untouched, const std::wstring& touched, const std::wstring& clicked);
    bool loadSounds(const std::wstring& touched, const std::wstring& clicked);

    // ---- hit testing, in the scene coordinates the pointer is given in ----
    // The pointer lies on the picture as it is drawn (camera and parent included).
    bool isUnder(sf::Vector2f point);
    // The shown image's pixel under the point is fully transparent; false outside the image.
    bool isTransparentAt(sf::Vector2f point);

    void setSaveSlotNo(int number) { m_saveSlotNo = number; }
    int getSaveSlotNo() const { return m_saveSlotNo; }
    void setBacklogLineIndex(int index) { m_backlogLineIndex = index; }
    int getBacklogLineIndex() const { return m_backlogLineIndex; }
    void setButtonType(ButtonType type) { m_buttonType = type; }
    ButtonType getButtonType() const { return m_buttonType; }
    void setScriptName(std::wstring name) { m_scriptName = std::move(name); }
    void setIgnoreTransparent(bool ignore) { m_ignoreTransparent = ignore; }
    bool ignoresTransparent() const { return m_ignoreTransparent; }
    bool isSystem() const { return m_system; }
    ButtonState getState() const { return m_state; }
    const Texture* getDisplayImage() const { return m_displayImage; }
    LineStateMap<sButton>& getButtonStates() { return m_buttonStates; }

    void setOnClick(const std::wstring& line);
    void setOnTouch(const std::wstring& line);
    void setOnNotTouch(const std::wstring& line);
    void setLabel(std::shared_ptr<NTextbox> label);
    // Centres the label on the button.
    void alignText();

private:
    ButtonState resolveState(ButtonState requested);
    void updateSaveSlotImage(ButtonState state);
    std::shared_ptr<Texture> chooseImage(sButton& state, ButtonState look);
    // Type 7 buttons belong to the backlog: they exist for the player only while it is shown, and only
    // beside a line of its window that has a voice.
    bool hiddenWithBacklog() const;
    // The row of the shown window and the voice of the button's backlog line, or (-1, "").
    std::pair<int, std::wstring> backlogVoice() const;
    void placeBesideBacklogLine();
    void queueBacklogVoiceReplay();
    const sf::Image& alphaCopyOf(const Texture& texture);
    void drawLabel(sButton& state, int mainLine);

    LineStateMap<sButton> m_buttonStates{sButton()};
    bool m_system = false;
    std::wstring m_scriptName;
    ButtonState m_state = BTN_NONE;
    int m_imageWidth = -1;
    int m_imageHeight = -1;
    bool m_ignoreTransparent = false;
    const Texture* m_displayImage = nullptr;
    ButtonType m_buttonType = BTN_TYPE_NONE;
    int m_saveSlotNo = -1;
    std::shared_ptr<Texture> m_thumbnail;
    int m_backlogLineIndex = -1;
    // CPU copies of the images for the transparency test, made once per image (a copy reads the GPU back).
    std::map<const Texture*, std::pair<std::shared_ptr<Texture>, sf::Image>> m_alphaCopies;
};

} // namespace kst
