#pragma once
// Whether a kind of media comes from loose files or from archive streams, decided by its first success
// and announced once. Files still come first after files won; streams alone after streams won.
#include <string>

#include "Resources/LoadMethod.h"

namespace kst {

class SoundLoadMethod {
public:
    SoundLoadMethod(std::wstring streamLine, std::wstring fileLine)
        : m_streamLine(std::move(streamLine)), m_fileLine(std::move(fileLine)) {}

    bool triesFiles() const { return m_method != LOAD_FROM_STREAM; }
    void decide(LoadMethod method);
    LoadMethod current() const { return m_method; }

private:
    std::wstring m_streamLine;
    std::wstring m_fileLine;
    LoadMethod m_method = LOAD_UNDECIDED;
};

} // namespace kst
