// `createDummyCG`: a placeholder character picture, a round head over a body with lines of text, written
// as a PNG into the game's "Images/" folder so that a script can show it like any picture.
#include <algorithm>
#include <cmath>
#include <limits>

#include <SFML/Graphics/CircleShape.hpp>
#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/VertexArray.hpp>

#include "80.Obj/Text/FontBase.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/LogMgr/LogMgr.h"
#include "Core.h"
#include "Utility/PngFile.h"

namespace kst::CmdHandlers {

namespace {

const sf::Color kFigureColour(150, 50, 250, 255);
constexpr unsigned kTitleSize = 24;
constexpr unsigned kHeadingSize = 40;

// One line set as SFML sets a text: each glyph advances by its advance plus the horizontal kerning.
class TextLine {
public:
    // Walks the text once, with `pen` as the x position on a baseline at y 0, and collects one
    // quad for each visible glyph. The object keeps a pointer to the font's texture, so the font
    // must outlive it.
    TextLine(FontBase& font, const std::wstring& text, unsigned size) : m_size(size) {
        std::uint32_t previous = 0;
        float pen = 0.f;
        for (wchar_t c : text) {
            const auto codePoint = static_cast<std::uint32_t>(c);
            pen += font.getKerning(previous, codePoint, size).x;
            const Glyph& glyph = font.getGlyph(codePoint, size, true);
            addQuad(glyph, pen);
            pen += glyph.advance;
            previous = codePoint;
        }
        m_texture = &font.getTexture(size);
    }
    // Width of the visible ink, not of the advances: spaces at either end add nothing. Without a
    // quad the limits still hold their start values, so 0 is returned instead of their difference.
    float width() const { return m_vertices.getVertexCount() == 0 ? 0.f : m_right - m_left; }
    void draw(sf::RenderTarget& target, float centreWidth, float top) const {
        sf::RenderStates states(m_texture);
        // Subtracting m_left centres the ink rather than the pen origin. With a centre width of
        // 200, an ink width of 90 and m_left 2 the shift is 55 - 2 = 53, so the ink starts at x
        // 55, on a whole pixel.
        states.transform.translate(std::floor((centreWidth - width()) * 0.5f) - m_left,
                                   top + static_cast<float>(m_size));
        target.draw(m_vertices, states);
    }

private:
    void addQuad(const Glyph& glyph, float pen) {
        // A space has no texels: it makes no quad, while the caller still advances the pen.
        if (glyph.textureRect.width <= 0 || glyph.textureRect.height <= 0) {
            return;
        }
        const float left = pen + glyph.bounds.left;
        const float top = glyph.bounds.top;
        const float right = left + glyph.bounds.width;
        const float bottom = top + glyph.bounds.height;
        m_left = std::min(m_left, left);
        m_right = std::max(m_right, right);
        const auto& r = glyph.textureRect;
        const sf::Vector2f corners[] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
        const sf::Vector2f texels[] = {{float(r.left), float(r.top)},
                                       {float(r.left + r.width), float(r.top)},
                                       {float(r.left), float(r.top + r.height)},
                                       {float(r.left + r.width), float(r.top + r.height)}};
        // Two triangles, 0-1-2 and 2-1-3, share the diagonal from top right to bottom left.
        for (int index : {0, 1, 2, 2, 1, 3}) {
            m_vertices.append(sf::Vertex(corners[index], sf::Color::White, texels[index]));
        }
    }

    unsigned m_size;
    sf::VertexArray m_vertices{sf::Triangles};
    const sf::Texture* m_texture = nullptr;
    float m_left = std::numeric_limits<float>::max();
    float m_right = std::numeric_limits<float>::lowest();
};

// The name goes between "Images/" and ".png", so a sub-folder such as "a/b" passes, while a
// leading slash or ".." anywhere, even in "a..b", is refused. A null character could end the path
// early in a C file call.
bool acceptableImageName(const std::wstring& name) {
    return !name.empty() && name[0] != L'/' && name.find(L"..") == std::wstring::npos &&
           name.find(L'\0') == std::wstring::npos;
}

bool acceptableSize(int width, int height) {
    const int largest = static_cast<int>(sf::Texture::getMaximumSize());
    return width > 0 && height > 0 && width <= largest && height <= largest;
}

// The head touches the top edge and the body fills the rest at the same width. At 200 by 300 with
// a radius of 50, both start at x 50, the head covers y 0 to 100 and the body y 100 to 300.
void drawFigure(sf::RenderTexture& target, int width, int height, double radius) {
    const float diameter = static_cast<float>(2 * radius);
    const float x = std::floor((static_cast<float>(width) - diameter) * 0.5f);
    sf::CircleShape head(static_cast<float>(radius), 30);
    head.setPosition(x, 0.f);
    head.setFillColor(kFigureColour);
    sf::RectangleShape body(sf::Vector2f(diameter, static_cast<float>(height) - diameter));
    body.setPosition(x, diameter);
    body.setFillColor(kFigureColour);
    target.draw(head);
    target.draw(body);
}

} // namespace

void ExecuteCreateDummyCG(const TokenList& tokens) {
    int width = 0;
    int height = 0;
    double widthValue = 0.0;
    if (!Core::isGameMode() || tokens.size() < 6 || !NHelper::areNumbers(tokens[3]) ||
        !NHelper::areNumbers(tokens[4]) || !NHelper::parseInt(tokens[3], width) ||
        !NHelper::parseInt(tokens[4], height) || !NHelper::parseDouble(tokens[3], widthValue)) {
        return;
    }
    auto& log = *LogMgr::GetInstance();
    if (!acceptableImageName(tokens[1]) || !acceptableSize(width, height)) {
        log.Print(L"WARNING. [ExecuteCreateDummyCG] refused: image:%s width:%i height:%i \n", tokens[1],
                  width, height);
        return;
    }
    // A quarter of the width: 200 gives a radius of 50 and a diameter of 100, so the figure is
    // half as wide as the picture.
    const double radius = widthValue / 200.0 * 50.0;
    const float diameter = static_cast<float>(2 * radius);
    sf::RenderTexture target;
    if (!target.create(static_cast<unsigned>(width), static_cast<unsigned>(height))) {
        log.Print(L"\n[ExecuteCreateDummyCG] ERROR. Failed to save image \n\n");
        return;
    }
    target.clear(sf::Color::Transparent);
    drawFigure(target, width, height, radius);

    // Loose files of the game itself: neither pool nor archive holds a font for a placeholder.
    FontBase font;
    if (!font.loadFromFile(NHelper::ws2s(NHelper::baseDirectory() + L"Fonts/" + tokens[2]))) {
        log.Print(L"\n[ExecuteCreateDummyCG] ERROR. Font failed to load. \n\n");
    }
    const float w = static_cast<float>(width);
    // For a width of 200, token 5 is set at y 120 below the head and token 6 at y 20 inside it;
    // without token 6 an empty line draws nothing.
    TextLine(font, tokens[5], kTitleSize).draw(target, w, diameter + 20.f);
    TextLine(font, tokens.size() > 6 ? tokens[6] : L"", kHeadingSize).draw(target, w, 20.f);
    // Further tokens follow 35 pixels apart: with a diameter of 100, token 7 is at y 170 and token
    // 8 at y 205.
    for (std::size_t i = 7; i < tokens.size(); ++i) {
        TextLine(font, tokens[i], kTitleSize)
            .draw(target, w, diameter + 70.f + 35.f * static_cast<float>(i - 7));
    }
    // SFML needs display() before the texture is read, or the drawing may not be in it yet.
    target.display();
    const std::wstring path = NHelper::baseDirectory() + L"Images/" + tokens[1] + L".png";
    if (!NHelper::writePngInPlace(target.getTexture().copyToImage(), NHelper::ws2s(path))) {
        log.Print(L"\n[ExecuteCreateDummyCG] ERROR. Failed to save image \n\n");
    }
}

} // namespace kst::CmdHandlers
