#pragma once
// The GLSL fragment shaders by name: the four built-in transition shaders, and a game's own shaders
// from "Shaders/", loose or in the archives.
#include <map>
#include <memory>
#include <string>

#include "Resources/LoadMethod.h"

namespace sf {
class Shader;
}

namespace kst {

template <class T> class Singleton;
class NStream;

class CShaderMgr {
public:
    static CShaderMgr* GetInstance();
    static void CloseInstance();

    ~CShaderMgr();
    CShaderMgr(const CShaderMgr&) = delete;
    CShaderMgr& operator=(const CShaderMgr&) = delete;

    // Compiles the named shader and stores it under the name, replacing an older one.
    bool loadShader(const std::wstring& name);
    // The stored shader, or null when the name was never loaded. It never logs: the draw path asks every
    // frame, and an entity whose shader is missing is simply drawn without it.
    std::shared_ptr<sf::Shader> getShader(const std::wstring& name) const;

    // The source of a built-in shader, for exactly "Shaders/" + one of the four names; else empty.
    static std::string getBuiltinShaderSource(const std::wstring& path);
    static bool isBuiltinShader(const std::wstring& name);
    // Fixed for the process by the first custom shader that loads; built-in shaders never touch it.
    static LoadMethod loadMethod();

private:
    friend class Singleton<CShaderMgr>;
    CShaderMgr() = default;

    static LoadMethod& processLoadMethod();
    static bool compileBuiltin(sf::Shader& shader, const std::wstring& path, const std::string& source);
    static bool compileFromLooseFiles(sf::Shader& shader, const std::wstring& path);
    static bool compileFromArchive(sf::Shader& shader, const std::wstring& name, const std::wstring& path);

    std::map<std::wstring, std::shared_ptr<sf::Shader>> m_shaders;
};

} // namespace kst
