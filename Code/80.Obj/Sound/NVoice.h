#pragma once
// A spoken voice line. It stays registered after it has finished, so that it can be replayed.
#include <string>

#include "80.Obj/Sound/NSound.h"

namespace kst {

class NVoice : public NSound {
public:
    explicit NVoice(std::wstring name);

    void Update() override;
    // A script variable that holds the voice's volume instead of its own (empty: none).
    void setVolumeVariable(const std::wstring& name) { m_volumeVariable = name; }

protected:
    float playingVolume() override;

private:
    std::wstring m_volumeVariable;
};

} // namespace kst
