#pragma once
// A background voice: loops, and falls silent while a voice it is filtered by speaks.
#include <string>

#include "80.Obj/Sound/NSound.h"

namespace kst {

class NBGVoice : public NSound {
public:
    explicit NBGVoice(std::wstring name);

    void Update() override;
    void setVolumeVariable(const std::wstring& name) { m_volumeVariable = name; }
    const std::wstring& getVolumeVariable() const { return m_volumeVariable; }
    // Voices whose names begin with the filter silence it; an empty filter lets every voice do so.
    void setVoiceFilter(const std::wstring& filter) { m_voiceFilter = filter; }
    const std::wstring& getVoiceFilter() const { return m_voiceFilter; }

protected:
    float playingVolume() override;

private:
    bool silencedByVoice() const;

    std::wstring m_volumeVariable;
    std::wstring m_voiceFilter;
};

} // namespace kst
