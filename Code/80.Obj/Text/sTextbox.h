#pragma once
// One per-line state of a text box: the text area, the text attributes and the laid-out letters.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <SFML/Graphics/Transformable.hpp>
#include <SFML/System/Vector2.hpp>

#include "80.Obj/Text/Face.h"
#include "80.Obj/Text/RubyMarkup.h"

namespace kst {

class Font;
class NTextbox;
class sSprite;

enum TextAlign : int { TEXT_ALIGN_LEFT = 0, TEXT_ALIGN_RIGHT = 1, TEXT_ALIGN_MIDDLE = 2 };

class sTextbox : public sf::Transformable {
public:
    using Line = std::vector<std::shared_ptr<Face>>;
    using Lines = std::vector<Line>;
    using RubyBoxes = std::map<int, std::shared_ptr<NTextbox>>;

    // The template letter: opaque white on an opaque black shadow, 30 pixels.
    sTextbox();
    // Copies share letters, ruby boxes, skin, icon and font; strings and the template are copied.
    sTextbox(const sTextbox&) = default;
    sTextbox& operator=(const sTextbox&) = default;
    ~sTextbox() override = default;

    bool isShown() const { return m_show; }
    void setShown(bool show) { m_show = show; }

    const std::wstring& getText() const { return m_text; }
    const std::wstring& getWrappedText() const { return m_wrappedText; }
    std::wstring& wrappedText() { return m_wrappedText; }

    // "Fonts/" + the unquoted name from the font pool; the template letter takes it too.
    bool loadFont(const std::wstring& name);
    void setFont(std::shared_ptr<Font> font);
    const std::shared_ptr<Font>& getFont() const { return m_font; }
    std::wstring getFontFilename() const;

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    void setSize(int width, int height) {
        m_width = width;
        m_height = height;
    }
    // -1 becomes the template size x 1.5 on first use and stays.
    int getTextLineSize();
    void setTextLineSize(int size) { m_lineSize = size; }
    int getAlignment() const { return m_alignment; }
    void setAlignment(int alignment) { m_alignment = alignment; }
    int getMsPerLetter() const { return m_msPerLetter; }
    void setMsPerLetter(int ms) { m_msPerLetter = ms; }
    Face& getFace() { return m_face; }
    const Face& getFace() const { return m_face; }
    void setShadow(int shadow, const sf::Color& colour) {
        m_shadow = shadow;
        m_face.setOutlineColor(colour);
    }
    int getTextShadow() const { return m_shadow; }
    void setWordWrap(bool wordWrap) { m_wordWrap = wordWrap; }
    bool isWordWrap() const { return m_wordWrap; }
    void setVertical(bool vertical) { m_vertical = vertical; }
    bool isVertical() const { return m_vertical; }

    bool loadSkinFromFile(const std::wstring& name, float x, float y, sf::Vector2f scale);
    bool loadTextWaitIconFromFile(const std::wstring& name);
    void clearSkin() { m_skin.reset(); }
    void setSkin(std::shared_ptr<sSprite> skin) { m_skin = std::move(skin); }
    const std::shared_ptr<sSprite>& getSkin() const { return m_skin; }
    const std::shared_ptr<sSprite>& getWaitIcon() const { return m_waitIcon; }
    std::wstring getSkinFilename() const;
    std::wstring getWaitIconFilename() const;

    Lines& getLines() { return m_lines; }
    const Lines& getLines() const { return m_lines; }
    RubyBoxes& getRubyBoxes() { return m_rubyBoxes; }
    const RubyBoxes& getRubyBoxes() const { return m_rubyBoxes; }
    // The ruby of the text as it was written, so that a new layout of the text can set it again.
    WordRubyPairs& getRubyPairs() { return m_rubyPairs; }
    const WordRubyPairs& getRubyPairs() const { return m_rubyPairs; }

    // The letter with that index over all lines, or null.
    std::shared_ptr<Face> findLetter(int index) const;
    std::size_t letterCount() const;
    // Appends the letter to the text, the wrapped text and the last line; null changes nothing.
    std::shared_ptr<Face> pushFace(std::shared_ptr<Face> face);
    // Letters without a font to lay them out with: the text grows, no letter is made.
    void appendUnlaidText(const std::wstring& letters);
    void removeLastLetter();
    void clearText();

private:
    bool m_show = true;
    std::shared_ptr<sSprite> m_skin;
    std::shared_ptr<sSprite> m_waitIcon;
    std::wstring m_text;
    std::wstring m_wrappedText;
    std::shared_ptr<Font> m_font;
    int m_width = 0;
    int m_height = 0;
    int m_lineSize = -1;
    int m_alignment = TEXT_ALIGN_LEFT;
    int m_msPerLetter = -1;
    Face m_face;
    int m_shadow = 1;
    bool m_wordWrap = false;
    bool m_vertical = false;
    RubyBoxes m_rubyBoxes;
    WordRubyPairs m_rubyPairs;
    Lines m_lines;
};

} // namespace kst
