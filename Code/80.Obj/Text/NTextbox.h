#pragma once
#include "80.Obj/Entity/NEntity.h"

namespace kst {

// A text box that types its text out letter by letter.
class NTextbox : public NEntity {
public:
    explicit NTextbox(std::wstring name) : NEntity(NType::TEXTBOX, std::move(name)) {}

    // True while letters are still being typed out.
    bool isFlowing() const { return m_flowing; }
    void setFlowing(bool flowing) { m_flowing = flowing; }

private:
    bool m_flowing = false;
};

} // namespace kst
