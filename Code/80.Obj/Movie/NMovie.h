#pragma once
// A movie on the scene: stretched over a rectangle of the screen, optionally repeating, and keeping a
// script that waits for it waiting until it ends. Its colour's alpha is also its volume.
#include <memory>
#include <string>

#include <SFML/System/Vector2.hpp>

#include "80.Obj/Entity/NEntity.h"

namespace sfe {
class Movie;
}

namespace kst {

class NStream;

class NMovie : public NEntity {
public:
    NMovie();
    NMovie(std::wstring name, int layer);
    ~NMovie() override;

    void Update() override;
    void Draw(int mainLine) override;
    sf::Color getColor() override;
    void setColor(const sf::Color& colour) override;

    bool loadMovieFromFile(const std::wstring& name, int x, int y, int width, int height, bool repeat);
    std::wstring getStreamFilename();
    sf::Vector2f getSize() const;
    bool isRepeating() const { return m_repeat; }
    sfe::Movie* getMovie() { return m_movie.get(); }
    // Stops the movie and lets a script that waits for it go on.
    void stop();
    // How many new pictures the movie has shown since it was loaded.
    int picturesShown() const { return m_picturesShown; }

private:
    bool openFromFile(const std::wstring& path);
    bool openFromStream(const std::wstring& path, const std::wstring& name);
    void applyVolume();

    sf::Vector2f m_size{0.0f, 0.0f};
    bool m_repeat = false;
    std::shared_ptr<NStream> m_stream; // declared before the movie: the movie goes first
    std::shared_ptr<std::wstring> m_streamfilename;
    std::shared_ptr<sfe::Movie> m_movie;
    int m_picturesShown = 0;
};

} // namespace kst
