// Message boxes: a small SFML window as the modal dialog, or a line on stderr where nobody could answer
// one (tests, CI, a session without a display).
#include <kestrin/platform/Platform.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <SFML/Graphics.hpp>

// X11 comes after SFML: its macros (None, Bool, Status) would break SFML's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kst::platform {

namespace {

// ---- answers without a dialog ---------------------------------------------------------------------

MessageBoxAnswer refusingAnswer(MessageBoxButtons buttons) {
    return buttons == MessageBoxButtons::YesNo ? MessageBoxAnswer::No : MessageBoxAnswer::Ok;
}

MessageBoxAnswer acceptingAnswer(MessageBoxButtons buttons) {
    return buttons == MessageBoxButtons::YesNo ? MessageBoxAnswer::Yes : MessageBoxAnswer::Ok;
}

std::optional<MessageBoxAnswer> answerFromEnvironment(MessageBoxButtons buttons) {
    const char* value = std::getenv("KESTRIN_DIALOGS");
    if (value == nullptr) {
        return std::nullopt;
    }
    if (std::strcmp(value, "yes") == 0) {
        return acceptingAnswer(buttons);
    }
    if (std::strcmp(value, "no") == 0) {
        return refusingAnswer(buttons);
    }
    return std::nullopt;
}

void writeToStderr(const MessageBoxRequest& request) {
    std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
    std::fflush(stderr);
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayConnection = std::unique_ptr<Display, DisplayCloser>;

DisplayConnection openDisplay() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return nullptr;
    }
    return DisplayConnection(XOpenDisplay(name));
}

// ---- text -----------------------------------------------------------------------------------------

constexpr unsigned int textSize = 16;

// The first one covers Japanese; DejaVu at least covers Latin text.
constexpr std::array<const char*, 3> fontCandidates = {
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

bool loadDialogFont(sf::Font& font) {
    for (const char* path : fontCandidates) {
        if (isRegularFile(path) && font.loadFromFile(path)) {
            return true;
        }
    }
    return false;
}

bool isWrapSpace(sf::Uint32 c) {
    return c == ' ' || c == 0x3000;
}

// Japanese and Chinese text has no spaces: a line may break between any two of its letters.
bool breaksAroundLetter(sf::Uint32 c) {
    return c >= 0x2E80 && c != 0x3000;
}

// Closing marks never start a line: the letter before them moves down with them.
bool mayStartLine(sf::Uint32 c) {
    constexpr std::u32string_view closingMarks = U"、。，．）」』】〕！？ー";
    return closingMarks.find(static_cast<char32_t>(c)) == std::u32string_view::npos;
}

sf::String trimmedRight(const sf::String& line) {
    std::size_t end = line.getSize();
    while (end > 0 && isWrapSpace(line[end - 1])) {
        --end;
    }
    return line.substring(0, end);
}

// Greedy wrapping at spaces and around CJK letters; a word longer than a whole line is cut where it
// overflows.
class LineWrapper {
public:
    LineWrapper(const sf::Font& font, float maxWidth) : m_font(font), m_maxWidth(maxWidth) {}

    std::vector<sf::String> wrap(const sf::String& text) {
        for (sf::Uint32 c : text) {
            if (c == '\n') {
                finishLine();
            } else if (c != '\r') {
                addLetter(c == '\t' ? sf::Uint32(' ') : c);
            }
        }
        finishLine();
        while (!m_lines.empty() && m_lines.back().isEmpty()) {
            m_lines.pop_back();
        }
        return std::move(m_lines);
    }

private:
    float advance(sf::Uint32 c) const { return m_font.getGlyph(c, textSize, false).advance; }

    float measure(const sf::String& text) const {
        float width = 0;
        for (sf::Uint32 c : text) {
            width += advance(c);
        }
        return width;
    }

    bool mayBreakBefore(sf::Uint32 c) const {
        if (m_line.isEmpty() || !mayStartLine(c)) {
            return false;
        }
        sf::Uint32 previous = m_line[m_line.getSize() - 1];
        return isWrapSpace(previous) || breaksAroundLetter(previous) || breaksAroundLetter(c);
    }

    void addLetter(sf::Uint32 c) {
        if (mayBreakBefore(c)) {
            m_breakAt = m_line.getSize();
        }
        float width = advance(c);
        // Spaces may hang past the edge: they are invisible and the break goes after them.
        if (!isWrapSpace(c) && !m_line.isEmpty() && m_width + width > m_maxWidth) {
            breakLine();
        }
        m_line += c;
        m_width += width;
    }

    void breakLine() {
        if (m_breakAt == noBreak) {
            finishLine();
            return;
        }
        sf::String tail = m_line.substring(m_breakAt);
        m_line = m_line.substring(0, m_breakAt);
        finishLine();
        m_line = tail;
        m_width = measure(tail);
    }

    void finishLine() {
        m_lines.push_back(trimmedRight(m_line));
        m_line.clear();
        m_width = 0;
        m_breakAt = noBreak;
    }

    static constexpr std::size_t noBreak = static_cast<std::size_t>(-1);

    const sf::Font& m_font;
    float m_maxWidth;
    std::vector<sf::String> m_lines;
    sf::String m_line;
    float m_width = 0;
    std::size_t m_breakAt = noBreak;
};

sf::String joinedLines(const std::vector<sf::String>& lines) {
    sf::String joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            joined += '\n';
        }
        joined += lines[i];
    }
    return joined;
}

// ---- the dialog window ----------------------------------------------------------------------------

constexpr float margin = 20.f;
constexpr float maxTextWidth = 520.f;
constexpr float minContentWidth = 240.f;
constexpr float buttonWidth = 96.f;
constexpr float buttonHeight = 30.f;
constexpr float buttonGap = 12.f;
// Room kept free on screen around a very long text, which is cut rather than scrolled.
constexpr float screenReserve = 160.f;

const sf::Color background(240, 240, 240);
const sf::Color ink(20, 20, 20);
const sf::Color buttonFace(225, 225, 225);
const sf::Color buttonHover(205, 220, 240);
const sf::Color buttonEdge(150, 150, 150);
const sf::Color defaultEdge(60, 110, 200);

struct DialogButton {
    sf::String label;
    MessageBoxAnswer answer;
    sf::FloatRect area;
};

std::vector<DialogButton> buttonsFor(MessageBoxButtons buttons) {
    if (buttons == MessageBoxButtons::YesNo) {
        return {{"Yes", MessageBoxAnswer::Yes, {}}, {"No", MessageBoxAnswer::No, {}}};
    }
    return {{"OK", MessageBoxAnswer::Ok, {}}};
}

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

// SFML writes WM_NAME in Latin-1 only, which drops a Japanese caption for tools and window managers
// that read WM_NAME rather than _NET_WM_NAME.
void setLegacyWindowName(Display* display, Window window, const std::string& caption) {
    char* list[] = {const_cast<char*>(caption.c_str())};
    XTextProperty name;
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &name) < Success) {
        return;
    }
    XSetWMName(display, window, &name);
    XFree(name.value);
}

// Asks a running window manager to add states to a mapped window (EWMH); without one nobody reads it.
void addWindowStates(Display* display, Window window, Atom first, Atom second) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = atom(display, "_NET_WM_STATE");
    message.xclient.format = 32;
    message.xclient.data.l[0] = 1; // _NET_WM_STATE_ADD
    message.xclient.data.l[1] = static_cast<long>(first);
    message.xclient.data.l[2] = static_cast<long>(second);
    message.xclient.data.l[3] = 1; // from an ordinary application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &message);
}

// Hints for the window manager, given to the window that SFML has already mapped (SFML 2.5 maps in its
// constructor; unmapping it again to set them beforehand would make it flicker). The owner becomes
// WM_TRANSIENT_FOR (kept above its owner, modal to it); topmost asks for _NET_WM_STATE_ABOVE.
void setWindowManagerHints(Display* display, Window window, const MessageBoxRequest& request) {
    Atom dialogType = atom(display, "_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(display, window, atom(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dialogType), 1);
    Atom modal = 0;
    if (request.owner != 0) {
        XSetTransientForHint(display, window, request.owner);
        modal = atom(display, "_NET_WM_STATE_MODAL");
    }
    Atom above = request.topmost ? atom(display, "_NET_WM_STATE_ABOVE") : 0;
    if (modal != 0 || above != 0) {
        addWindowStates(display, window, modal, above);
    }
    setLegacyWindowName(display, window, request.caption);
    // Waits until the server has applied all of it: SFML's own connection may destroy the window as
    // soon as the first key arrives, and a property change that reached the server after that would be
    // a BadWindow error, which by Xlib's default ends the process.
    XSync(display, False);
}

class Dialog {
public:
    Dialog(const MessageBoxRequest& request, const sf::Font& font)
        : m_request(request), m_font(font), m_buttons(buttonsFor(request.buttons)) {
        layOut();
    }

    MessageBoxAnswer run(Display* display) {
        open(display);
        while (m_window.isOpen()) {
            sf::Event event;
            while (m_window.pollEvent(event)) {
                if (auto answer = answerFor(event)) {
                    m_window.close();
                    return *answer;
                }
            }
            draw();
        }
        return refusingAnswer(m_request.buttons);
    }

private:
    void layOut() {
        auto lines = LineWrapper(m_font, maxTextWidth)
                         .wrap(sf::String::fromUtf8(m_request.text.begin(), m_request.text.end()));
        float lineSpacing = m_font.getLineSpacing(textSize);
        float desktopHeight = static_cast<float>(sf::VideoMode::getDesktopMode().height);
        auto visibleLines = static_cast<std::size_t>(
            std::max(1.f, (desktopHeight - screenReserve - buttonHeight) / lineSpacing));
        m_text.setFont(m_font);
        m_text.setCharacterSize(textSize);
        m_text.setFillColor(ink);
        if (lines.size() > visibleLines) {
            lines.resize(visibleLines);
            lines.back() = sf::String(U'\u2026');
        }
        m_text.setString(joinedLines(lines));
        m_text.setPosition(margin, margin);

        float buttonsWidth = m_buttons.size() * buttonWidth + (m_buttons.size() - 1) * buttonGap;
        float textWidth = m_text.getLocalBounds().left + m_text.getLocalBounds().width;
        float contentWidth = std::max({textWidth, buttonsWidth, minContentWidth});
        float textHeight = lineSpacing * static_cast<float>(lines.size());
        m_size = {static_cast<unsigned int>(contentWidth + 2 * margin),
                  static_cast<unsigned int>(textHeight + buttonHeight + 3 * margin)};

        // Right-aligned in a row under the text, the accepting button first.
        float x = margin + contentWidth - buttonsWidth;
        float y = static_cast<float>(m_size.y) - margin - buttonHeight;
        for (auto& button : m_buttons) {
            button.area = {x, y, buttonWidth, buttonHeight};
            x += buttonWidth + buttonGap;
        }
    }

    void open(Display* display) {
        m_window.create(sf::VideoMode(m_size.x, m_size.y),
                        sf::String::fromUtf8(m_request.caption.begin(), m_request.caption.end()),
                        sf::Style::Titlebar | sf::Style::Close);
        m_window.setFramerateLimit(30);
        // SFML 2.5 places a new window off centre vertically.
        auto desktop = sf::VideoMode::getDesktopMode();
        m_window.setPosition({(static_cast<int>(desktop.width) - static_cast<int>(m_size.x)) / 2,
                              (static_cast<int>(desktop.height) - static_cast<int>(m_size.y)) / 2});
        // Focus is the window manager's to give: without one, X keeps the keyboard on the window under
        // the pointer, and forcing it here would take it from whatever else is being typed into.
        setWindowManagerHints(display, m_window.getSystemHandle(), m_request);
    }

    std::optional<std::size_t> buttonAt(int x, int y) const {
        for (std::size_t i = 0; i < m_buttons.size(); ++i) {
            if (m_buttons[i].area.contains(static_cast<float>(x), static_cast<float>(y))) {
                return i;
            }
        }
        return std::nullopt;
    }

    std::optional<MessageBoxAnswer> answerFor(const sf::Event& event) {
        switch (event.type) {
        case sf::Event::Closed:
            return refusingAnswer(m_request.buttons);
        case sf::Event::KeyPressed:
            if (event.key.code == sf::Keyboard::Return) {
                return acceptingAnswer(m_request.buttons);
            }
            if (event.key.code == sf::Keyboard::Escape) {
                return refusingAnswer(m_request.buttons);
            }
            break;
        case sf::Event::MouseMoved:
            m_hovered = buttonAt(event.mouseMove.x, event.mouseMove.y);
            break;
        case sf::Event::MouseLeft:
            m_hovered.reset();
            break;
        case sf::Event::MouseButtonPressed:
            if (event.mouseButton.button == sf::Mouse::Left) {
                m_pressed = buttonAt(event.mouseButton.x, event.mouseButton.y);
            }
            break;
        case sf::Event::MouseButtonReleased:
            // As with any push button, the press and the release must both be on it.
            if (event.mouseButton.button == sf::Mouse::Left) {
                auto released = buttonAt(event.mouseButton.x, event.mouseButton.y);
                bool clicked = released && released == m_pressed;
                m_pressed.reset();
                if (clicked) {
                    return m_buttons[*released].answer;
                }
            }
            break;
        default:
            break;
        }
        return std::nullopt;
    }

    void draw() {
        m_window.clear(background);
        m_window.draw(m_text);
        for (std::size_t i = 0; i < m_buttons.size(); ++i) {
            drawButton(m_buttons[i], m_hovered == i, i == 0);
        }
        m_window.display();
    }

    void drawButton(const DialogButton& button, bool hovered, bool isDefault) {
        sf::RectangleShape face({button.area.width, button.area.height});
        face.setPosition(button.area.left, button.area.top);
        face.setFillColor(hovered ? buttonHover : buttonFace);
        face.setOutlineColor(isDefault ? defaultEdge : buttonEdge);
        face.setOutlineThickness(isDefault ? -2.f : -1.f);
        m_window.draw(face);

        sf::Text label(button.label, m_font, textSize);
        label.setFillColor(ink);
        sf::FloatRect bounds = label.getLocalBounds();
        label.setOrigin(bounds.left + bounds.width / 2, bounds.top + bounds.height / 2);
        label.setPosition(button.area.left + button.area.width / 2, button.area.top + button.area.height / 2);
        m_window.draw(label);
    }

    const MessageBoxRequest& m_request;
    const sf::Font& m_font;
    std::vector<DialogButton> m_buttons;
    sf::Text m_text;
    sf::Vector2u m_size;
    sf::RenderWindow m_window;
    std::optional<std::size_t> m_hovered;
    std::optional<std::size_t> m_pressed;
};

} // namespace

MessageBoxAnswer messageBox(const MessageBoxRequest& request) {
    if (auto answer = answerFromEnvironment(request.buttons)) {
        writeToStderr(request);
        return *answer;
    }
    DisplayConnection display = openDisplay();
    sf::Font font;
    // Without a font the dialog could show no text at all: the question goes to stderr instead.
    if (!display || !loadDialogFont(font)) {
        writeToStderr(request);
        return refusingAnswer(request.buttons);
    }
    return Dialog(request, font).run(display.get());
}

} // namespace kst::platform
