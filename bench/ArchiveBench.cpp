// Reading one 32 MiB entry out of an encrypted archive, against 7zz extracting the same entry in the same
// run. Each iteration times both; the counters give both throughputs and ours divided by 7zz's (the
// goal is at least 0.9: one decrypting and decompressing pass, no extra copies).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../tests/support/TempFolder.h"
#include "../tests/unit/ArchiveMaker.h"
#include "BenchGame.h"
#include "Resources/NStream.h"

using namespace kst;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kEntrySize = 32u * 1024u * 1024u;
const std::string kEntryName = "Images/large.bin";

// One game folder per method, packed once per process (LZMA packing alone takes half a minute).
struct PackedGame {
    test::TempFolder folder{"kestrin-archive-bench"};
    fs::path archive = folder / "game" / "Data" / "data003.qvdat";
    std::string content;
    bool ready = false;
};

PackedGame& packedGame(test::ZipMethod method) {
    static std::map<test::ZipMethod, std::unique_ptr<PackedGame>> games;
    auto& game = games[method];
    if (!game) {
        game = std::make_unique<PackedGame>();
        game->content = test::compressibleBytes(kEntrySize, 11);
        game->ready = test::makeArchive(game->archive, game->folder / "staging",
                                        {{kEntryName, game->content}}, method, test::archiveKey());
    }
    return *game;
}

// `7zz e -so`: the entry to standard output, which goes to /dev/null.
bool extractWith7zz(const fs::path& archive, const std::string& entry) {
    std::string password = "-p" + test::archiveKey();
    std::string archivePath = archive.string();
    pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0) {
            _exit(126);
        }
        execlp("7zz", "7zz", "e", "-so", "-bd", password.c_str(), archivePath.c_str(), entry.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double secondsOf(const std::function<bool()>& work, bool& ok) {
    auto start = std::chrono::steady_clock::now();
    ok = work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReadEncryptedEntryAgainst7zz(benchmark::State& state, test::ZipMethod method) {
    PackedGame& game = packedGame(method);
    if (!game.ready) {
        state.SkipWithError("could not pack the archive with 7zz");
        return;
    }
    const bench::ScopedBaseDirectory base(game.folder / "game");
    std::string bytes;
    if (!NStream::readArchiveEntry(bytes, L"data003.qvdat", NHelper::s2ws(kEntryName), false) ||
        bytes != game.content) {
        state.SkipWithError("the engine did not read the entry back byte for byte");
        return;
    }
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        bool ok = false;
        double seconds = secondsOf(
            [&] {
                bytes.clear();
                bytes.shrink_to_fit(); // every read starts from nothing, as NStream::open does
                return NStream::readArchiveEntry(bytes, L"data003.qvdat", NHelper::s2ws(kEntryName), false);
            },
            ok);
        benchmark::DoNotOptimize(bytes.data());
        state.SetIterationTime(seconds);
        ours += seconds;
        bool extracted = false;
        theirs += secondsOf([&] { return extractWith7zz(game.archive, kEntryName); }, extracted);
        if (!ok || !extracted) {
            state.SkipWithError("a read failed");
            return;
        }
    }
    const double mebibytes = static_cast<double>(kEntrySize) / (1024.0 * 1024.0) * state.iterations();
    state.counters["engine_MiB/s"] = mebibytes / ours;
    state.counters["7zz_MiB/s"] = mebibytes / theirs;
    state.counters["ratio"] = theirs / ours;
    state.SetLabel("goal: ratio >= 0.9");
    state.SetBytesProcessed(static_cast<int64_t>(kEntrySize) * state.iterations());
}

BENCHMARK_CAPTURE(BM_ReadEncryptedEntryAgainst7zz, Deflate, test::ZipMethod::Deflate)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ReadEncryptedEntryAgainst7zz, LZMA, test::ZipMethod::LZMA)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

} // namespace
