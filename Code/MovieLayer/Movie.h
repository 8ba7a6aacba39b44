#pragma once
// A movie player for the scene: opens a video file or any input stream, decodes it on a thread of its
// own and shows the picture that is due, in step with its sound. Only this folder knows FFmpeg.
#include <memory>
#include <string>

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Drawable.hpp>
#include <SFML/Graphics/Transformable.hpp>
#include <SFML/System/InputStream.hpp>
#include <SFML/System/Time.hpp>
#include <SFML/System/Vector2.hpp>

namespace sfe {

enum Status { Stopped, Playing };

class Movie : public sf::Drawable, public sf::Transformable {
public:
    Movie();
    ~Movie() override;
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    bool openFromFile(const std::string& path);
    // The stream must outlive the movie; it is only ever read through the movie's own I/O.
    bool openFromStream(sf::InputStream& stream);

    void play();
    // Stops the sound and the decoding and rewinds; the last picture stays.
    void stop();
    // Main thread, every frame: shows the newest picture that is due. True when a new picture shows.
    bool update();
    Status getStatus() const;
    // Only the start is supported: the movie rewinds and plays on if it played.
    void setPlayingOffset(sf::Time offset);
    void setVolume(float volume);
    float getVolume() const;
    // The native size; (0, 0) without video.
    sf::Vector2f getSize() const;
    // Stretches the picture over the rectangle without keeping its ratio.
    void fit(float x, float y, float width, float height);
    // Tints the picture, alpha included.
    void setColor(const sf::Color& colour);
    sf::Color getColor() const;

private:
    void draw(sf::RenderTarget& target, sf::RenderStates states) const override;

    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sfe
