#pragma once
// The game folder the benchmarks run in, so that no figure depends on the folder the binary is started
// from: a temporary folder with the settings file and the command file that the command registry reads
// when it is made. A game file the engine misses is a modal box on a desktop, which would stop the run
// for good.
#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/support/TempFolder.h"
#include "Utility/NHelper.h"

namespace kst::bench {

// Makes a folder the engine's base directory for one scope, and leaves no base directory behind.
class ScopedBaseDirectory {
public:
    explicit ScopedBaseDirectory(const std::filesystem::path& folder) {
        NHelper::setBaseDirectory(folder.wstring() + L"/");
    }
    ~ScopedBaseDirectory() { NHelper::setBaseDirectory(L""); }
    ScopedBaseDirectory(const ScopedBaseDirectory&) = delete;
    ScopedBaseDirectory& operator=(const ScopedBaseDirectory&) = delete;
};

// The game a benchmark runs in, its base directory while the object lives. The folder is laid out once
// and shared by every benchmark of the process: the engine remembers the settings file it found first
// for the life of the process, as a player does with its one game.
class BenchGame {
public:
    BenchGame() : m_base(folder()) {}
    BenchGame(const BenchGame&) = delete;
    BenchGame& operator=(const BenchGame&) = delete;

    const std::filesystem::path& root() const { return folder(); }

private:
    struct LaidOutGame {
        LaidOutGame() { layOut(folder.path()); }
        test::TempFolder folder{"kestrin-bench-game"};
    };

    static const std::filesystem::path& folder() {
        static const LaidOutGame game;
        return game.folder.path();
    }

    static void layOut(const std::filesystem::path& game) {
        writeFile(game / "Config" / "settings.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<Marrowind>
	<Settings NovelTitle="Benchmark" InitialScript="main.txt" lang="eng" CommandFile="commands.xml" />
	<GameSettings />
</Marrowind>
)");
        writeFile(game / "Config" / "commands.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<ScriptStrings>
	<Keywords>
		<Types>
			<Type name="all" custom="all" />
			<Type name="cg" custom="cg" />
			<Type name="bg" custom="bg" />
			<Type name="textbox" custom="textbox" />
		</Types>
		<CmdOptions>
			<Option name="else" custom="else" />
		</CmdOptions>
	</Keywords>
</ScriptStrings>
)");
    }

    static void writeFile(const std::filesystem::path& path, const std::string& content) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    ScopedBaseDirectory m_base;
};

} // namespace kst::bench
