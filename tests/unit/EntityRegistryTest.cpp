// Finding entities by name, type and pattern, registering them, and the clear and remove commands.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "80.Obj/Entity/NEntity.h"
#include "97.CmdHandlers/CmdHandlers.h"
#include "98.Managers/CommandMgr/CommandMgr.h"
#include "98.Managers/ParserMgr/ParserMgr.h"
#include "Core.h"
#include "NovelState.h"
#include "unit/SceneTestSupport.h"
#include "unit/ScriptTestSupport.h"

using namespace kst;
using namespace kst::test;
using Names = std::vector<std::wstring>;

namespace {

// Runs each test on a fresh registry in the player's mode; the tests about the editor switch both
// mode flags off themselves. Entities enter through registerProp, and the checks read them back
// through the CmdHandlers lookups or straight from the layer and line maps.
class EntityRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        *Core::CoreVars() = CoreVarsRecord{};
        // These two flags together select the player. With both false the registry also files
        // entities by script line.
        Core::CoreVars()->gameMode = true;
        Core::CoreVars()->isApplication = true;
        Core::InitPreviewNovelState();
        ParserMgr::GetInstance()->CreateMainParser(L"main.txt", L"");
    }
    // The parser manager is a singleton, so a main parser left behind would carry its line into
    // the next test.
    void TearDown() override { ParserMgr::CloseInstance(); }

    static Entities& entities() { return *Core::Entities(); }
    // Places the main script at a line, which the editor's registry uses as the line that made an
    // entity. It needs the main parser from SetUp.
    static void mainLine(int line) { ParserMgr::GetInstance()->MainParser()->setCurLine(line); }

    // Layers in the order of registration differ from the walk order: 5, 2, 3.
    void buildScene() {
        // The walk goes up through the layers and keeps registration order inside each one:
        // cg_face, bgcg, ^menu, then layer 3, then cg1, cg, menu. The names overlap on purpose: cg
        // is the start of cg1 and the end of bgcg.
        registerProp(NType::CHARACTER, L"cg1", 5);
        registerProp(NType::CHARACTER, L"cg", 5);
        registerProp(NType::BUTTON, L"menu", 5);
        registerProp(NType::CHARACTER, L"cg_face", 2);
        registerProp(NType::BACKGROUND, L"bgcg", 2);
        registerProp(NType::SYS_BUTTON, L"^menu", 2);
        registerProp(NType::SYS_TRACKBAR, L"volume", 3);
        // A system button that the type queries leave out, although ^menu of the same type is
        // listed.
        registerProp(NType::SYS_BUTTON, L"_*backlog_scrollbarBall", 3);
        unnamedA = registerProp(NType::SOUND_EFFECT, L"", 3);
        unnamedB = registerProp(NType::SOUND_EFFECT, L"", 3);
        // The camera has its own slot outside the layers, so a walk over the layers does not meet
        // it.
        entities().pCamera = std::make_shared<NEntity>(NType::SYS_CAMERA, L"qv_sys_camera");
    }

    // Kept as pointers because an empty name finds nothing; identity is the only way to tell these
    // two apart.
    std::shared_ptr<Prop> unnamedA;
    std::shared_ptr<Prop> unnamedB;
};

struct NameCase {
    std::wstring name;
    std::wstring found; // "<null>" when nothing is
};

TEST_F(EntityRegistryTest, NamesAreComparedWholeAndExactly) {
    buildScene();
    const std::vector<NameCase> cases = {
        {L"cg1", L"cg1"},   {L"cg_face", L"cg_face"}, {L"^menu", L"^menu"},
        {L"menu", L"menu"}, {L"CG1", L"<null>"},      {L"cg1 ", L"<null>"},
        {L"c", L"<null>"},  {L"", L"<null>"},         {L"nothing", L"<null>"}};
    // The misses differ from a real name by case, by a trailing blank or by being only its
    // beginning. The empty name misses too, although two unnamed entities are registered.
    for (const auto& c : cases) {
        EXPECT_EQ(namesOf({CmdHandlers::getEntityWithName(c.name)}), Names{c.found}) << NHelper::ws2s(c.name);
    }
}

TEST_F(EntityRegistryTest, AVariableShadowsTheEntityOfItsName) {
    buildScene();
    VariableTable variables;
    // A background in layer 2 already has this name, so the lookup has two candidates and the
    // variable must win.
    variables[L"bgcg"] = VarRecord{static_cast<std::uint8_t>(VarType::NUMBER), 0, L"1"};
    Core::SysVars()->variables.push(variables);

    auto found = CmdHandlers::getEntityWithName(L"bgcg");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->getType(), NType::VARIABLE);
    EXPECT_EQ(found, CmdHandlers::variablePlaceholder());
    EXPECT_EQ(CmdHandlers::getEntityWithName(L"cg1")->getName(), L"cg1");
    // The placeholder is never registered.
    EXPECT_EQ(CmdHandlers::getEntitiesWithNType(NType::VARIABLE).size(), 0u);
}

struct PatternCase {
    std::wstring pattern;
    Names found; // in walk order
};

// The expression has to cover the whole name: "cg." wants exactly one more character, so it takes
// cg1 but neither cg nor cg_face. Results follow the walk and not the pattern, so "volume|bgcg"
// gives bgcg from layer 2 before volume from layer 3. Expressions that do not compile give an
// empty list instead of an exception.
TEST_F(EntityRegistryTest, PatternsMatchWholeNamesOrTheLiteralName) {
    buildScene();
    const std::vector<PatternCase> cases = {
        {L"^cg.*", {L"cg_face", L"cg1", L"cg"}},
        {L"cg", {L"cg"}},
        {L"cg.", {L"cg1"}},
        {L".*cg", {L"bgcg", L"cg"}},
        // A name that only the literal text reaches, and one that the expression reaches as well.
        {L"^menu", {L"^menu", L"menu"}},
        {L"[", {}},
        {L"[menu", {}},
        {L"(a", {}},
        {L"", {}},
        {L"volume|bgcg", {L"bgcg", L"volume"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(namesOf(CmdHandlers::getEntitiesWithNameRegex(c.pattern)), c.found)
            << NHelper::ws2s(c.pattern);
    }
}

// "[boss" is not a valid expression, so only the comparison with the literal name can find it.
TEST_F(EntityRegistryTest, ABadPatternStillFindsTheEntityNamedByIt) {
    registerProp(NType::CHARACTER, L"[boss", 1);
    EXPECT_EQ(namesOf(CmdHandlers::getEntitiesWithNameRegex(L"[boss")), Names{L"[boss"});
}

struct TypeCase {
    NType type;
    Names found;
};

// ALL leaves out the trackbar, the scrollbar ball and the camera but keeps ^menu. Asking for
// SYS_BUTTON brings in the trackbar as well, and SYS_CAMERA is answered from the camera's own
// slot.
TEST_F(EntityRegistryTest, TypeQueriesFollowTheWalkAndTheirOwnRules) {
    buildScene();
    const std::vector<TypeCase> cases = {
        {NType::ALL, {L"cg_face", L"bgcg", L"^menu", L"", L"", L"cg1", L"cg", L"menu"}},
        {NType::SYS_BUTTON, {L"^menu", L"volume"}},
        {NType::CHARACTER, {L"cg_face", L"cg1", L"cg"}},
        {NType::SYS_CAMERA, {L"qv_sys_camera"}},
        {NType::MOVIE, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(namesOf(CmdHandlers::getEntitiesWithNType(c.type)), c.found) << static_cast<int>(c.type);
    }
}

TEST_F(EntityRegistryTest, TheFirstEntityOfATypeIsTheOneInTheLowestLayerAndIsLogged) {
    LogFile log;
    // Registered first but in the higher layer, so the result shows that the layer decides and not
    // the age.
    registerProp(NType::CHARACTER, L"upper", 5);
    registerProp(NType::CHARACTER, L"lower", 2);
    entities().pCamera = std::make_shared<NEntity>(NType::SYS_CAMERA, L"qv_sys_camera");

    EXPECT_EQ(CmdHandlers::getEntityWithNType(NType::CHARACTER)->getName(), L"lower");
    // Unlike the list query, the single lookup does not return the camera even when there is one.
    EXPECT_EQ(CmdHandlers::getEntityWithNType(NType::SYS_CAMERA), nullptr);
    EXPECT_EQ(CmdHandlers::getEntityWithNType(NType::MOVIE), nullptr);
    const std::string text = log.contents();
    EXPECT_NE(text.find("[Execute] same NType reference found. name:lower, current-line:0, "
                        "original(mainscript)-line:1 \n"),
              std::string::npos);
    // Three lookups were made and one found something, so one line is expected: misses are not
    // logged this way.
    EXPECT_EQ(occurrences(text, "same NType reference found"), 1u);
}

TEST_F(EntityRegistryTest, LayersAreReportedByNameAndByIdentity) {
    buildScene();
    EXPECT_EQ(CmdHandlers::getEntityLayer(L"cg1"), 5);
    EXPECT_EQ(CmdHandlers::getEntityLayer(L"^menu"), 2);
    // Both unnamed entities share layer 3, and only the overload that takes the entity itself can
    // reach them.
    EXPECT_EQ(CmdHandlers::getEntityLayer(*unnamedB), 3);
    EXPECT_EQ(CmdHandlers::getEntityLayer(L""), -1);
}

// The caller gets -1 and carries on; the failed check is seen only in the log, under the name of
// the function.
TEST_F(EntityRegistryTest, AnUnregisteredNameHasNoLayerAndIsAFailedCheck) {
    LogFile log;
    EXPECT_EQ(CmdHandlers::getEntityLayer(L"ghost"), -1);
    const std::string text = log.contents();
    EXPECT_NE(text.find("FAILED CHECK: false"), std::string::npos);
    EXPECT_NE(text.find("FUNCTION: getEntityLayer"), std::string::npos);
}

// Code outside the registry may change the maps directly (the layer command moves entities, loading
// rebuilds them): lookups must follow.
TEST_F(EntityRegistryTest, LookupsFollowChangesMadeDirectlyToTheMaps) {
    auto a = registerProp(NType::CHARACTER, L"a", 1);
    auto b = registerProp(NType::CHARACTER, L"b", 1);
    // Looking up before the change matters: an answer remembered from here would be wrong after
    // the maps are edited below.
    ASSERT_EQ(CmdHandlers::getEntityLayer(L"a"), 1);

    auto& layers = entities().entityLayers;
    // Layer 1 holds a and then b, so this takes out a. Nothing tells the entity about its move to
    // layer 3, so the lookups have to read the maps.
    layers[1].erase(layers[1].begin());
    layers[3].push_back(a);
    EXPECT_EQ(CmdHandlers::getEntityLayer(L"a"), 3);
    EXPECT_EQ(CmdHandlers::getEntityLayer(*a), 3);

    std::shared_ptr<NEntity> c = std::make_shared<Prop>(NType::CHARACTER, L"c", 1, nullptr);
    // Replaces the whole layer and so drops b, which the test still holds: being alive is not
    // enough to be found.
    layers[1] = {c};
    EXPECT_EQ(CmdHandlers::getEntityWithName(L"c"), c);
    EXPECT_EQ(CmdHandlers::getEntityWithName(L"b"), nullptr);
    b.reset();
    // The test still owns a and c, so the null results come from the empty maps and not from
    // expired entities.
    layers.clear();
    EXPECT_EQ(CmdHandlers::getEntityWithName(L"a"), nullptr);
    EXPECT_EQ(CmdHandlers::getEntityWithName(L"c"), nullptr);
}

TEST_F(EntityRegistryTest, ADuplicateNameIsRefusedWithTheLineOfTheFirst) {
    LogFile log;
    mainLine(4);
    Core::CoreVars()->gameMode = false;
    Core::CoreVars()->isApplication = false;
    auto first = registerProp(NType::CHARACTER, L"hero", 2);
    mainLine(9);
    auto second = registerProp(NType::BACKGROUND, L"hero", 7);

    EXPECT_EQ(CmdHandlers::getEntityWithName(L"hero"), first);
    EXPECT_EQ(entities().entityLayers.count(7), 0u);
    EXPECT_EQ(entities().entityLines.count(9), 0u);
    EXPECT_NE(log.contents().find("\nERROR. (InsNovelEntity) name:hero already exists at line:4 \n"),
              std::string::npos);
}

TEST_F(EntityRegistryTest, UnnamedEntitiesNeverClash) {
    auto a = registerProp(NType::SOUND_EFFECT, L"", 1);
    auto b = registerProp(NType::SOUND_EFFECT, L"", 1);
    const auto& layer = entities().entityLayers.at(1);
    ASSERT_EQ(layer.size(), 2u);
    EXPECT_EQ(layer[0], a);
    EXPECT_EQ(layer[1], b);
}

TEST_F(EntityRegistryTest, TheEditorAlsoFilesEntitiesUnderTheLineThatMadeThem) {
    Core::CoreVars()->gameMode = false;
    Core::CoreVars()->isApplication = false;
    mainLine(3);
    auto early = registerProp(NType::CHARACTER, L"early", 2);
    mainLine(8);
    auto late = registerProp(NType::CHARACTER, L"late", 2);

    // Both entities share layer 2 but stand under separate lines, so the line map is an addition
    // to the layers and does not replace them.
    EXPECT_EQ(entities().entityLines.at(3), std::vector<std::shared_ptr<NEntity>>{early});
    EXPECT_EQ(entities().entityLines.at(8), std::vector<std::shared_ptr<NEntity>>{late});
    EXPECT_EQ(late->getLayer(), 2);
}

TEST_F(EntityRegistryTest, ThePlayerKeepsNoLinesOfEntities) {
    registerProp(NType::CHARACTER, L"hero", 2);
    EXPECT_TRUE(entities().entityLines.empty());
    EXPECT_EQ(entities().entityLayers.at(2).size(), 1u);
}

TEST_F(EntityRegistryTest, ClearInTheEditorHidesEveryEntityAtTheCurrentLineOnly) {
    Core::CoreVars()->gameMode = false;
    Core::CoreVars()->isApplication = false;
    mainLine(2);
    auto hero = registerProp(NType::CHARACTER, L"hero", 1);
    auto scene = registerProp(NType::BACKGROUND, L"scene", 0);
    hero->pushGetNewActiveEntity(2)->setColor(sf::Color(10, 20, 30, 255));
    scene->pushGetNewActiveEntity(2)->setColor(sf::Color(40, 50, 60, 200));

    mainLine(6);
    CmdHandlers::ExecuteClear({L"clear", L"ignored"});
    EXPECT_EQ(hero->getColor(), sf::Color(10, 20, 30, 0));
    EXPECT_EQ(scene->getColor(), sf::Color(40, 50, 60, 0));
    EXPECT_EQ(entities().entityLayers.size(), 2u);

    mainLine(5);
    EXPECT_EQ(hero->getColor(), sf::Color(10, 20, 30, 255));
    EXPECT_EQ(scene->getColor(), sf::Color(40, 50, 60, 200));
}

TEST_F(EntityRegistryTest, ClearInGameModeFadesEverythingOutAtOnce) {
    std::vector<TokenList> fadeouts;
    // Takes the place of the real command and records its tokens, so the test sees what clear asks
    // for without anything fading.
    CCommandMgr::GetInstance()->bindHandler(L"fadeout", [&](const CommandCall& call) {
        fadeouts.push_back(call.tokens);
        EXPECT_FALSE(call.synchronous);
        return CommandResult::None();
    });
    LogFile log;
    CmdHandlers::ExecuteClear({L"clear"});

    const TokenList expected = {L"fadeout", CCommandMgr::GetInstance()->getTypeKeyword(NType::ALL), L"0"};
    // One command for the type ALL is expected, not one for each entity, and it is issued even
    // though this scene is empty.
    EXPECT_EQ(fadeouts, std::vector<TokenList>{expected});
    EXPECT_NE(log.contents().find("\n[ExecuteClear] RemoveEntities - START \n"), std::string::npos);
}

TEST_F(EntityRegistryTest, RemoveChangesNothing) {
    buildScene();
    // A copy of the map holding the same pointers, so the comparison covers layers, order and
    // identity. Both names given to the command exist in the scene.
    const auto before = entities().entityLayers;
    CmdHandlers::ExecuteRemove({L"remove", L"cg1", L"bgcg"});
    EXPECT_EQ(entities().entityLayers, before);
}

} // namespace
