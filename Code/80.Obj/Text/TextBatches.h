#pragma once
// The letters of a text box as a few vertex arrays instead of one draw call per letter and pass. Each
// pass (the shadow at its eight offsets, then the body) is cut into runs of letters on the same glyph
// page, one vertex array per run, filled in the order the letters were drawn one by one: blending then
// gives the same pixels. Letters keep their own transforms and colours, baked into the vertices.
#include <array>
#include <cstdint>
#include <vector>

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/RenderStates.hpp>
#include <SFML/Graphics/Transform.hpp>
#include <SFML/Graphics/VertexArray.hpp>
#include <SFML/System/Vector2.hpp>

namespace sf {
class RenderTarget;
class Texture;
} // namespace sf

namespace kst {

class Face;
class Font;
class sTextbox;

class TextBatches {
public:
    static const std::array<sf::Vector2f, 8>& shadowOffsets();

    // Brings the batches up to the letters with index 0 up to and including count (all for -1) and
    // sets those letters to the state's alpha, as drawing them always has. The vertices are rebuilt only
    // when a letter, its look or the passes changed since the last call.
    void update(const sTextbox& state, int count);
    // Returns the number of draw calls made.
    int draw(sf::RenderTarget& target, const sf::RenderStates& states) const;

private:
    // What the vertices of one drawn letter are made from.
    struct LetterLook {
        const Face* face = nullptr;
        const Font* font = nullptr;
        wchar_t character = 0;
        unsigned size = 0;
        unsigned style = 0;
        sf::Color colour;
        std::array<float, 16> matrix{};

        bool operator==(const LetterLook& other) const;
    };
    struct Batch {
        const sf::Texture* texture = nullptr;
        sf::VertexArray vertices{sf::Triangles};
    };

    static std::vector<const Face*> drawnLetters(const sTextbox& state, int count);
    void rebuild(const std::vector<const Face*>& letters);
    Batch& batchFor(const sf::Texture* texture, std::size_t passStart);
    static void appendLetter(Batch& batch, const Face& letter, const sf::Transform& transform,
                             const sf::Color* colour);

    std::vector<LetterLook> m_looks;
    bool m_withShadow = false;
    sf::Color m_shadowColour;
    std::vector<Batch> m_batches;
};

} // namespace kst
