// SPDX-License-Identifier: MIT
// Writes the documents of testkit/page_documents.h into a folder, for the checks of tarn pdf's
// pages read back with poppler (tests/cli/pdf_*.sh).
//   build/bin/tarn_make_page_documents DIRECTORY
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "testkit/page_documents.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarn_make_page_documents DIRECTORY\n");
        return 2;
    }
    try {
        const std::filesystem::path directory = argv[1];
        std::filesystem::create_directories(directory);
        for (const auto& [name, document] : tarn::testing::pageDocuments()) {
            const auto bytes = document.compoundFile();
            std::ofstream out(directory / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                std::fprintf(stderr, "tarn_make_page_documents: cannot write %s\n", (directory / name).string().c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarn_make_page_documents: %s\n", e.what());
        return 1;
    }
    return 0;
}
