/*
 * Compiles fragment shaders by name and keeps them in a map, from which the draw path fetches
 * shared pointers. A load takes a built-in source if the path has one; otherwise it tries loose
 * files and then the archives. Which of the two is tried depends on one load method that the whole
 * process shares: it starts undecided and is settled by a custom shader that compiles. Once it
 * says stream, loose files are no longer looked at.
 */
#include "Resources/ShaderMgr.h"

#include <SFML/Graphics/Shader.hpp>

#include "98.Managers/LogMgr/LogMgr.h"
#include "Resources/BuiltinShaders.h"
#include "Resources/HeaderConstants.h"
#include "Resources/NStream.h"
#include "Resources/StreamLoadMgr.h"
#include "Utility/Singleton.h"

namespace kst {

CShaderMgr* CShaderMgr::GetInstance() {
    return Singleton<CShaderMgr>::get();
}
void CShaderMgr::CloseInstance() {
    Singleton<CShaderMgr>::close();
}

CShaderMgr::~CShaderMgr() = default;

bool CShaderMgr::loadShader(const std::wstring& name) {
    auto shader = std::make_shared<sf::Shader>();
    const std::wstring path = NHelper::normalizeSlashes(RES_SHADERS.first + name);

    const std::string builtinSource = getBuiltinShaderSource(path);
    bool compiled = false;
    // A built-in name has no fallback: if its source does not compile, the load fails without
    // trying files or archives.
    if (!builtinSource.empty()) {
        compiled = compileBuiltin(*shader, path, builtinSource);
    } else if (processLoadMethod() != LOAD_FROM_STREAM && compileFromLooseFiles(*shader, path)) {
        if (processLoadMethod() == LOAD_UNDECIDED) {
            LogMgr::GetInstance()->Print(L"\n[CShaderMgr::loadShader] LOAD METHOD SET: LOAD_FROM_FILE \n\n");
            processLoadMethod() = LOAD_FROM_FILE;
        }
        compiled = true;
    } else {
        // Also reached when the method is already LOAD_FROM_FILE but no loose file compiled, so
        // the archives remain a fallback there.
        compiled = compileFromArchive(*shader, name, path);
    }
    // A failed reload leaves the older shader under this name. After a successful one, holders of
    // the old pointer keep their shader alive.
    if (compiled) {
        m_shaders[name] = std::move(shader);
    }
    return compiled;
}

std::shared_ptr<sf::Shader> CShaderMgr::getShader(const std::wstring& name) const {
    auto found = m_shaders.find(name);
    return found == m_shaders.end() ? nullptr : found->second;
}

std::string CShaderMgr::getBuiltinShaderSource(const std::wstring& path) {
    const std::wstring folder = RES_SHADERS.first;
    // A path shorter than the folder compares unequal as well, so the substr below cannot start
    // past the end.
    if (path.compare(0, folder.size(), folder) != 0) {
        return {};
    }
    const char* source = BuiltinShaders::sourceOf(path.substr(folder.size()));
    return source ? source : std::string();
}

bool CShaderMgr::isBuiltinShader(const std::wstring& name) {
    return BuiltinShaders::sourceOf(name) != nullptr;
}

LoadMethod CShaderMgr::loadMethod() {
    return processLoadMethod();
}

LoadMethod& CShaderMgr::processLoadMethod() {
    // Lives outside the singleton, so closing the instance does not reset the decision.
    static LoadMethod method = LOAD_UNDECIDED;
    return method;
}

bool CShaderMgr::compileBuiltin(sf::Shader& shader, const std::wstring& path, const std::string& source) {
    NStream stream = NStream::makeMemoryStream(source, path);
    if (!shader.loadFromStream(stream, sf::Shader::Fragment)) {
        LogMgr::GetInstance()->Print(
            L"\n[CShaderMgr::loadShader] ERROR. loadFromStream FAILED. filepath:%s \n", path);
        return false;
    }
    return true;
}

// The patch file before the plain one; a file that exists but does not compile falls through.
bool CShaderMgr::compileFromLooseFiles(sf::Shader& shader, const std::wstring& path) {
    const std::wstring base = NHelper::normalizeSlashes(NHelper::getBaseDirectory());
    const std::wstring patchFile = NHelper::normalizeSlashes(base + RES_PATCH.first + path);
    const std::wstring looseFile = NHelper::normalizeSlashes(base + path);
    for (const std::wstring* candidate : {&patchFile, &looseFile}) {
        // The existence test comes first, so SFML is never asked to open a path that is absent.
        if (NHelper::fileExistsExactCase(*candidate) &&
            shader.loadFromFile(NHelper::ws2s(*candidate), sf::Shader::Fragment)) {
            return true;
        }
    }
    return false;
}

bool CShaderMgr::compileFromArchive(sf::Shader& shader, const std::wstring& name, const std::wstring& path) {
    auto& log = *LogMgr::GetInstance();
    const std::wstring looseFile = NHelper::normalizeSlashes(NHelper::getBaseDirectory() + path);
    // A preloaded entry comes from the cache here; otherwise this call reads the archives on the
    // spot.
    auto stream = CStreamLoadMgr::GetInstance()->getStream(looseFile);
    if (!stream) {
        log.Print(L"\n[CShaderMgr::loadShader] ERROR. NStream::open FAILED. filepath:%s \n", path);
        return false;
    }
    if (!shader.loadFromStream(*stream, sf::Shader::Fragment)) {
        log.Print(L"\n[CShaderMgr::loadShader] ERROR. loadFromStream FAILED. filepath:%s \n", path);
        return false;
    }
    // A custom shader named like a built-in one says nothing about how the game ships its shaders.
    if (processLoadMethod() == LOAD_UNDECIDED && !NHelper::startsWith(name, L"qv_")) {
        log.Print(L"\n[CShaderMgr::loadShader] LOAD METHOD SET: LOAD_FROM_STREAM (%s) \n\n", name);
        processLoadMethod() = LOAD_FROM_STREAM;
    }
    return true;
}

} // namespace kst
