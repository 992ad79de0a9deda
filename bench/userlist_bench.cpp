// The rename pass of a drop (title and checksum key of each new row looked up in
// the user list), the reading of a large "gb.dat" and the memory its records take.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/checksum.h"
#include "core/codepage.h"
#include "list/rom_list.h"
#include "support/counting_heap.h"
#include "userlist/user_list.h"

namespace {

constexpr int kUserListRecords = 5000;

std::string Key(int i) {
    std::string digits = std::to_string(i % 65536);
    return std::string(5 - digits.size(), '0') + digits;
}

// Lines as the lines window writes them; half the names are Japanese, so the
// file is read through the code page as a real one would be.
std::string UserListFile(int records) {
    std::string text;
    for (int i = 0; i < records; ++i) {
        const std::string name =
            i % 2 == 0 ? "ゲーム " + std::to_string(i) : "Game " + std::to_string(i);
        text += name + ",TITLE" + std::to_string(i) + "," + Key(i) + ",game" + std::to_string(i) +
                ".gb\r\n";
    }
    return zider::codepage::Encode(text);
}

// Every second row matches a record; the others fall through the whole index.
zider::RomList Rows(int rows) {
    zider::RomList list;
    for (int i = 0; i < rows; ++i) {
        zider::RomRecord record;
        record.FileSize = 1 << 20;
        record.CartName = "TITLE" + std::to_string(i % 2 == 0 ? i % kUserListRecords : i + 100000);
        record.CGB = "Yes";
        record.CheckSum = i % 3 == 0 ? "BAD(" + std::to_string(i) + ".CALC=1(-1))"
                                     : "OK(" + Key(i % kUserListRecords) + ")";
        record.FilePath = "/roms/game" + std::to_string(i) + ".gb";
        list.InsertTop("game" + std::to_string(i) + ".gb", record);
    }
    return list;
}

void BM_FindDisplayName(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    zider::UserList userList;
    userList.LoadFromBytes(UserListFile(kUserListRecords));
    const zider::RomList list = Rows(rows);
    for (auto _ : state) {
        int named = 0;
        for (int j = 1; j <= rows; ++j) {
            const auto name =
                userList.FindDisplayName(list.Text(j, zider::Column::CartName),
                                         zider::ChecksumKey(list.Text(j, zider::Column::CheckSum)));
            named += name.has_value();
        }
        benchmark::DoNotOptimize(named);
    }
    state.SetComplexityN(rows);
}
BENCHMARK(BM_FindDisplayName)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The look-ups alone, the titles and keys cut beforehand: what the index costs.
void BM_FindDisplayNameOnly(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    zider::UserList userList;
    userList.LoadFromBytes(UserListFile(kUserListRecords));
    const zider::RomList list = Rows(rows);
    std::vector<std::pair<std::string, std::string>> queries;
    for (int j = 1; j <= rows; ++j) {
        queries.emplace_back(list.Text(j, zider::Column::CartName),
                             zider::ChecksumKey(list.Text(j, zider::Column::CheckSum)));
    }
    for (auto _ : state) {
        int named = 0;
        for (const auto& [cart, key] : queries) {
            named += userList.FindDisplayName(cart, key).has_value();
        }
        benchmark::DoNotOptimize(named);
    }
    state.SetComplexityN(rows);
}
BENCHMARK(BM_FindDisplayNameOnly)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_LoadUserList(benchmark::State& state) {
    const std::string file = UserListFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        zider::UserList userList;
        userList.LoadFromBytes(file);
        benchmark::DoNotOptimize(userList.InputCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_LoadUserList)->Arg(5000)->Unit(benchmark::kMillisecond);

// What a loaded list holds, and what its load takes at the peak, beyond the
// file's bytes, each per byte of the file. Lines as in a real list: half of the
// names Japanese, read through the code page.
void BM_UserListMemory(benchmark::State& state) {
    const std::string file = UserListFile(static_cast<int>(state.range(0)));
    double held = 0;
    double peak = 0;
    for (auto _ : state) {
        const std::size_t before = heap::current.load();
        heap::peak.store(before);
        {
            zider::UserList userList;
            userList.LoadFromBytes(file);
            benchmark::DoNotOptimize(userList.InputCount());
            held = static_cast<double>(heap::current.load() - before);
        }
        peak = static_cast<double>(heap::peak.load() - before);
    }
    const auto size = static_cast<double>(file.size());
    state.counters["held_per_byte"] = held / size;
    state.counters["peak_per_byte"] = peak / size;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_UserListMemory)->Arg(500000)->Unit(benchmark::kMillisecond);

}  // namespace
