/*
 * Keeps the content and attributes of one text box state and the operations that hold them in
 * step. The same text lives in several shapes: the plain string, the wrapped string and the
 * letters sorted into lines, with ruby tied to it by letter index. pushFace() and
 * removeLastLetter() change these together, while appendUnlaidText() extends only the strings.
 * Loaders replace a font, skin or icon only after the new one has loaded, so a failure keeps the
 * old one.
 */
#include "80.Obj/Text/sTextbox.h"

#include <algorithm>

#include "80.Obj/Sprite/sSprite.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "Resources/Font.h"
#include "Resources/HeaderConstants.h"
#include "Resources/ResourcePool.h"
#include "Utility/NHelper.h"

namespace kst {

sTextbox::sTextbox() {
    m_face.setFillColor(sf::Color(255, 255, 255, 255));
    m_face.setOutlineColor(sf::Color(0, 0, 0, 255));
    m_face.setCharacterSize(30);
}

bool sTextbox::loadFont(const std::wstring& name) {
    const std::wstring unquoted = NHelper::unquote(name);
    std::shared_ptr<Font> font;
    if (Core::fontPool &&
        Core::fontPool->getNewResource(font, std::wstring(RES_FONTS.first) + unquoted, false) && font) {
        setFont(std::move(font));
        return true;
    }
    LogMgr::GetInstance()->Print(L"\nERROR: failed to load font:'%s' \n", unquoted);
    return false;
}

// The template letter has to follow the font of the state. Letters already in the lines are not
// touched.
void sTextbox::setFont(std::shared_ptr<Font> font) {
    m_font = std::move(font);
    m_face.setFont(m_font);
}

std::wstring sTextbox::getFontFilename() const {
    return m_font ? m_font->getFilename() : L"";
}

int sTextbox::getTextLineSize() {
    // The result is stored, so a later change of the character size does not alter it until the
    // line size is set to -1 again. The fraction is cut off: size 30 gives 45 and size 25 gives
    // 37.
    if (m_lineSize == -1) {
        KST_CHECK(m_font);
        m_lineSize = static_cast<int>(static_cast<float>(m_face.getCharacterSize()) * 1.5f);
    }
    return m_lineSize;
}

namespace {

std::shared_ptr<sSprite> loadSprite(const std::wstring& name) {
    auto sprite = std::make_shared<sSprite>();
    return sprite->loadTextureFromFile(name, false) ? sprite : nullptr;
}

} // namespace

bool sTextbox::loadSkinFromFile(const std::wstring& name, float x, float y, sf::Vector2f scale) {
    auto skin = loadSprite(name);
    if (!skin) {
        LogMgr::GetInstance()->Print(L"\nERROR. NText. texture does not exist:%s \n", name);
        return false;
    }
    skin->setPosition(x, y);
    skin->setScale(scale);
    m_skin = std::move(skin);
    return true;
}

bool sTextbox::loadTextWaitIconFromFile(const std::wstring& name) {
    auto icon = loadSprite(name);
    if (!icon) {
        LogMgr::GetInstance()->Print(L"\nERROR. [loadTextWaitIconFromFile] texture does not exist:%s \n",
                                     name);
        return false;
    }
    m_waitIcon = std::move(icon);
    return true;
}

std::wstring sTextbox::getSkinFilename() const {
    return m_skin ? m_skin->getFilename() : L"";
}

std::wstring sTextbox::getWaitIconFilename() const {
    return m_waitIcon ? m_waitIcon->getFilename() : L"";
}

// Walks the lines and takes off the length of each one passed. With lines of 5 and 3 letters,
// index 6 leaves 1 after the first line and so finds the second letter of the second line; index 8
// finds nothing.
std::shared_ptr<Face> sTextbox::findLetter(int index) const {
    if (index < 0) {
        return nullptr;
    }
    auto remaining = static_cast<std::size_t>(index);
    for (const Line& line : m_lines) {
        if (remaining < line.size()) {
            return line[remaining];
        }
        remaining -= line.size();
    }
    return nullptr;
}

std::size_t sTextbox::letterCount() const {
    std::size_t count = 0;
    for (const Line& line : m_lines) {
        count += line.size();
    }
    return count;
}

std::shared_ptr<Face> sTextbox::pushFace(std::shared_ptr<Face> face) {
    if (!face) {
        return nullptr;
    }
    m_text.push_back(face->getCharacter());
    m_wrappedText.push_back(face->getCharacter());
    // back() needs a line to exist, so the first letter of an empty box opens one.
    if (m_lines.empty()) {
        m_lines.emplace_back();
    }
    m_lines.back().push_back(face);
    return face;
}

void sTextbox::appendUnlaidText(const std::wstring& letters) {
    m_text += letters;
    m_wrappedText += letters;
}

void sTextbox::removeLastLetter() {
    if (m_text.empty()) {
        return;
    }
    m_text.pop_back();
    if (!m_wrappedText.empty()) {
        m_wrappedText.pop_back();
    }
    // A base that lost a letter loses its ruby, so that letters added later never inherit it.
    const int length = static_cast<int>(m_text.length());
    // The length is taken after the letter is gone, so it equals the index of the removed letter.
    // With 4 letters left, boxes with key 4 or higher go, and so does a pair covering 3 to 4,
    // while one covering 0 to 3 stays.
    m_rubyBoxes.erase(m_rubyBoxes.lower_bound(length), m_rubyBoxes.end());
    m_rubyPairs.erase(
        std::remove_if(m_rubyPairs.begin(), m_rubyPairs.end(),
                       [length](const WordRubyPair& pair) { return pair.first.second >= length; }),
        m_rubyPairs.end());
    // Trailing empty lines hold no letter to remove, and pop_back() on an empty line would be
    // undefined.
    while (!m_lines.empty() && m_lines.back().empty()) {
        m_lines.pop_back();
    }
    if (!m_lines.empty()) {
        m_lines.back().pop_back();
    }
}

// Ruby boxes and ruby pairs stay, as do the font, size and other attributes.
void sTextbox::clearText() {
    m_text.clear();
    m_wrappedText.clear();
    m_lines.clear();
}

} // namespace kst
