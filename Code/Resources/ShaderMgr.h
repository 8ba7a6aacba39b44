#pragma once
// The GLSL shaders by name, the built-in transition shaders among them.
namespace kst {

template <class T> class Singleton;

class CShaderMgr {
public:
    static CShaderMgr* GetInstance();
    static void CloseInstance();

private:
    friend class Singleton<CShaderMgr>;
    CShaderMgr() = default;
};

} // namespace kst
