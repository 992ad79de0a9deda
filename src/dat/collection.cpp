#include "dat/collection.h"

#include <pugixml.hpp>

#include <cstdint>
#include <tuple>
#include <utility>

namespace zider {

namespace {

template <typename Has>
DatHolding Holding(const DatFile& dat, const Has& has) {
    DatHolding holding;
    holding.romHad.assign(dat.RomCount(), false);
    for (std::size_t g = 0; g < dat.GameCount(); ++g) {
        const auto [first, last] = dat.GameRoms(g);
        bool counted = false;
        bool had = true;
        for (std::size_t r = first; r < last; ++r) {
            const DatRomView rom = dat.Rom(r);
            if (!rom.Matchable()) {
                continue;
            }
            counted = true;
            holding.romHad[r] = has(rom);
            had = had && holding.romHad[r];
        }
        if (counted) {
            ++holding.games;
            if (had) {
                ++holding.had;
            } else {
                holding.missingGames.push_back(g);
            }
        }
    }
    return holding;
}

void SetIfGiven(pugi::xml_node& rom, const char* key, const std::string& value) {
    if (!value.empty()) {
        rom.append_attribute(key).set_value(value.c_str());
    }
}

// pugixml writes into a string through this.
struct TextWriter final : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

}  // namespace

void HeldFiles::Add(const DatQuery& row) {
    const std::optional<std::uint32_t>& crc = row.crc32;
    const std::optional<Sha1Digest>& sha1 = row.sha1;
    // Held under its size and under kAnySize, where an entry without a size looks.
    for (const std::uint64_t size : {row.size, kAnySize}) {
        if (crc) {
            crc_.emplace(size, *crc);
        }
        if (sha1) {
            sha1_.emplace(size, *sha1);
        }
        if (crc && sha1) {
            both_.emplace(size, *crc, *sha1);
        }
    }
}

bool HeldFiles::Has(const DatRomView& rom) const {
    const std::uint64_t size = rom.KeySize();
    if (rom.crc && rom.sha1) {
        return both_.contains(std::make_tuple(size, *rom.crc, *rom.sha1));
    }
    if (rom.crc) {
        return crc_.contains(std::make_pair(size, *rom.crc));
    }
    return sha1_.contains(std::make_pair(size, *rom.sha1));
}

std::vector<DatHolding> HeldFiles::HaveAndMiss(std::span<const LoadedDat> dats) const {
    std::vector<DatHolding> holdings;
    holdings.reserve(dats.size());
    for (const LoadedDat& dat : dats) {
        holdings.push_back(Holding(dat.file, [this](const DatRomView& rom) { return Has(rom); }));
    }
    return holdings;
}

std::vector<DatHolding> HaveAndMiss(std::span<const LoadedDat> dats,
                                    std::span<const DatQuery> rows) {
    HeldFiles held;
    for (const DatQuery& row : rows) {
        held.Add(row);
    }
    return held.HaveAndMiss(dats);
}

std::string FixDatText(std::span<const LoadedDat> dats, std::span<const DatHolding> holdings) {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = document.append_child("datafile");
    pugi::xml_node header = root.append_child("header");
    header.append_child("name").text().set("fixdat");
    header.append_child("description")
        .text()
        .set("The games of the DATs that the collection is missing, with their missing roms");
    for (std::size_t d = 0; d < dats.size() && d < holdings.size(); ++d) {
        const DatFile& dat = dats[d].file;
        for (const std::size_t g : holdings[d].missingGames) {
            const auto [first, last] = dat.GameRoms(g);
            const std::string name(dat.Rom(first).game);
            pugi::xml_node game = root.append_child("game");
            game.append_attribute("name").set_value(name.c_str());
            game.append_child("description").text().set(name.c_str());
            for (std::size_t r = first; r < last; ++r) {
                if (holdings[d].romHad[r] || !dat.Rom(r).Matchable()) {
                    continue;
                }
                const DatRomTexts texts = dat.RomTexts(r);
                pugi::xml_node rom = game.append_child("rom");
                rom.append_attribute("name").set_value(texts.name.c_str());
                SetIfGiven(rom, "size", texts.size);
                SetIfGiven(rom, "crc", texts.crc);
                SetIfGiven(rom, "md5", texts.md5);
                SetIfGiven(rom, "sha1", texts.sha1);
                SetIfGiven(rom, "status", texts.status);
            }
        }
    }
    TextWriter writer;
    document.save(writer, "\t", pugi::format_default | pugi::format_no_declaration,
                  pugi::encoding_utf8);
    return writer.text;
}

std::string HoldingLine(const LoadedDat& dat, const DatHolding& holding) {
    return std::string(DatDisplayName(dat)) + ": have " + std::to_string(holding.had) + " of " +
           std::to_string(holding.games) + " games, " +
           std::to_string(holding.games - holding.had) + " missing";
}

}  // namespace zider
