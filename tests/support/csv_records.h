// A CSV file read back by Python's csv module (strict RFC 4180 quoting, UTF-8), so
// that what the program writes is read by a parser it does not share.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace zider::test {

using CsvRecord = std::vector<std::string>;

// The file's records, each its fields; empty, with a failure added, when Python
// cannot read it as strict CSV.
inline std::vector<CsvRecord> ReadCsvRecords(const std::filesystem::path& file) {
    const std::filesystem::path json = file.string() + ".json";
    const std::string command =
        "python3 -c 'import csv, json, sys\n"
        "with open(sys.argv[1], newline=\"\", encoding=\"utf-8\", errors=\"strict\") as f:\n"
        "    rows = list(csv.reader(f, strict=True))\n"
        "with open(sys.argv[2], \"w\", encoding=\"utf-8\") as out:\n"
        "    json.dump(rows, out)\n' '" +
        file.string() + "' '" + json.string() + "'";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "Python's csv module cannot read " << file;
        return {};
    }
    const auto records = nlohmann::json::parse(ReadAll(json)).get<std::vector<CsvRecord>>();
    std::filesystem::remove(json);
    return records;
}

// The FilePaths of one field, as the collection's CSV joins them: a line feed
// between two.
inline std::vector<std::string> JoinedPaths(const std::string& field) {
    std::vector<std::string> paths;
    if (field.empty()) {
        return paths;
    }
    std::size_t start = 0;
    for (std::size_t end; (end = field.find('\n', start)) != std::string::npos; start = end + 1) {
        paths.push_back(field.substr(start, end - start));
    }
    paths.push_back(field.substr(start));
    return paths;
}

}  // namespace zider::test
