// Writes the documents on which the Windows differential test compares tarn.exe with the native
// tarn besides the fixtures: those whose header and footer once read differently depending on
// when a host opened them, one that gathers what the walk through the text once lost, those
// whose runs start at 0x80000000 or above, and those that carry what the editable outputs (RTF,
// Markdown, DOCX, ODT) must keep.
//   build/bin/tarn_make_test_documents DIRECTORY
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "testkit/format_documents.h"
#include "testkit/host_timing_documents.h"
#include "testkit/negative_run_start_documents.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarn_make_test_documents DIRECTORY\n");
        return 2;
    }
    try {
        const std::filesystem::path directory = argv[1];
        std::filesystem::create_directories(directory);
        auto documents = tarn::testing::hostTimingDocuments();
        for (auto& named : tarn::testing::negativeRunStartDocuments()) documents.push_back(std::move(named));
        for (auto& named : tarn::testing::formatDocuments()) documents.push_back(std::move(named));
        for (const auto& [name, document] : documents) {
            const std::vector<uint8_t> bytes = document.compoundFile();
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
