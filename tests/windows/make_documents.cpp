// SPDX-License-Identifier: MIT
// Writes the documents on which the Windows differential test compares tarn.exe with the native
// tarn besides the fixtures: those whose header and footer once read differently depending on
// when a host opened them, one that gathers what the walk through the text once lost, those
// whose runs start at 0x80000000 or above, and those that carry what the editable outputs (RTF,
// Markdown, DOCX, ODT) must keep; with
// --damaged-formatting, instead, those whose formatting the reader cannot load, whose text the
// tool gives without it (and one whose text is damaged too, which fails: kept apart, since the
// other tests take every document written without the option for one that converts); with
// --neighbours, instead, the compound files of Works' neighbours (a Works spreadsheet and
// database, Publisher files), which tarn names and refuses, each with the line tarn says of it
// in DIRECTORY/reasons.tsv (NAME<TAB>CODE<TAB>REASON).
//   build/bin/tarn_make_test_documents [--damaged-formatting | --neighbours] DIRECTORY
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "testkit/damaged_formatting_documents.h"
#include "testkit/format_documents.h"
#include "testkit/host_timing_documents.h"
#include "testkit/negative_run_start_documents.h"
#include "testkit/neighbour_files.h"

int main(int argc, char** argv) {
    const bool damagedFormatting = argc == 3 && std::string(argv[1]) == "--damaged-formatting";
    const bool neighbours = argc == 3 && std::string(argv[1]) == "--neighbours";
    if (argc != 2 && !damagedFormatting && !neighbours) {
        std::fprintf(stderr, "usage: tarn_make_test_documents [--damaged-formatting | --neighbours] DIRECTORY\n");
        return 2;
    }
    try {
        const std::filesystem::path directory = argv[argc - 1];
        std::filesystem::create_directories(directory);
        std::vector<std::pair<std::string, std::vector<uint8_t>>> documents;
        if (damagedFormatting) {
            for (auto& document : tarn::testing::damagedFormattingDocuments())
                documents.emplace_back("damaged-formatting-" + document.name, std::move(document.damaged));
        } else if (neighbours) {
            std::string reasons;
            for (auto& file : tarn::testing::neighbourFiles()) {
                reasons += file.name + "\t" + file.code + "\t" + file.reason + "\n";
                documents.emplace_back(file.name, std::move(file.bytes));
            }
            documents.emplace_back("reasons.tsv", std::vector<uint8_t>(reasons.begin(), reasons.end()));
        } else {
            for (const auto& [name, document] : tarn::testing::hostTimingDocuments())
                documents.emplace_back(name, document.compoundFile());
            for (const auto& [name, document] : tarn::testing::negativeRunStartDocuments())
                documents.emplace_back(name, document.compoundFile());
            for (const auto& [name, document] : tarn::testing::formatDocuments())
                documents.emplace_back(name, document.compoundFile());
        }
        for (const auto& [name, bytes] : documents) {
            std::ofstream out(directory / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                std::fprintf(stderr, "tarn_make_test_documents: cannot write %s\n", (directory / name).string().c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarn_make_test_documents: %s\n", e.what());
        return 1;
    }
    return 0;
}
