#pragma once
// Updates, draws and buries the scene's entities every frame.
namespace kst {

template <class T> class Singleton;

class CObjMgr {
public:
    static CObjMgr* GetInstance();
    static void CloseInstance();

    void CheckEntitiesAreSane();
    void UpdateEntities();
    void DrawEntities();
    void DrawScreenTransition();
    void RemoveDead();
    // Every entity of the scene goes.
    void RemoveEntities();

private:
    friend class Singleton<CObjMgr>;
    CObjMgr() = default;
};

} // namespace kst
